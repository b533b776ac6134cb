// The floor of a command: the least file work that gives the same files,
// done with plain system calls and nothing else, for bench/run.py to measure
// each command against. The same steps, with no read of the program's own
// inputs, make the physical floor: the file work a result needs and the
// syncs that keep it durable, nothing else.
//
//   nodeward_floor                 starts and ends: the bare start of a
//                                  program linked statically
//   nodeward_floor STEP...         does the steps in order, on one current
//                                  file at a time
//
// Steps (N a byte count, paths as the command uses them):
//   read PATH          reads the whole file in 1 MiB blocks
//   head PATH N        reads the first N bytes of the file (N <= 1 MiB)
//   head-back N        reads the first N bytes (<= 1 MiB) of the current file
//   lock PATH          opens PATH (creating it when missing) and takes a write
//                      lock on it for the rest of the run
//   list DIR           reads every name in the directory
//   create PATH        creates or truncates PATH for writing
//   create-new PATH    creates PATH only when no such file exists
//   temp DIR           a file in DIR with no name yet (O_TMPFILE) or, where
//                      the file system has none, a file with a temporary name
//   temp-named DIR     a file in DIR with a temporary name
//   write N            writes N bytes
//   copy LIST PLAN     reads LIST in 1 MiB blocks and writes the bytes that
//                      PLAN keeps of it, up to 1 MiB in one writev: long runs
//                      from where they lie in the block read, the short
//                      pieces copied together; each piece is taken into the
//                      CRC-32 on its way out
//   stream LIST N      reads LIST in 1 MiB blocks and writes the first N bytes
//                      of what it read in the same sized writes, each taken
//                      into the CRC-32: the file work of an N-byte segment
//                      with no filtering at all (the physical floor)
//   early-writeback    from here on, stream flushes the file to the disk on a
//                      second thread while it writes, each 2 MiB written
//                      asked for at once, as send flushes its segment
//                      (platform/write_back.h), so that the file's fsync
//                      finds little left
//   fsync              flushes the current file to the disk
//   link PATH          gives the file made by temp the name PATH (a named one
//                      gives up its temporary name)
//   rename PATH        renames the file made by temp, or last linked, to PATH
//   patch PATH N       opens PATH and writes N bytes (<= 1 MiB) at its start;
//                      it is the current file then
//   close              closes the current file
//   dirsync DIR        flushes the directory's entries to the disk
//   unlink PATH        deletes PATH
//
// PLAN (made by bench/run.py from a segment that send wrote) is a series of
// records, each two little-endian 32-bit words: the offset in LIST and the
// length of a run of bytes kept as they are; an offset of 0xFFFFFFFF instead
// gives that many bytes that follow the record in PLAN (a line the filter
// changed). Records follow the order of the output; runs never go back.
//
// The CRC is the program's own, which folds with the widest carry-less
// multiply the processor has; it is printed, so that no step is skipped.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "platform/write_back.h"

namespace {

constexpr size_t kBlock = 1 << 20;
// How much of the file the early flush lets be written before it asks for
// a flush: send's span.
constexpr size_t kEarlyFlushSpan = 2 << 20;
constexpr uint32_t kLiteral = 0xFFFFFFFFu;
// A run of the list this long goes out from where it lies, not copied.
constexpr size_t kInPlace = 4096;

[[noreturn]] void die(const char* what, const std::string& name) {
  std::fprintf(stderr, "nodeward_floor: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
  std::exit(1);
}

void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = ::write(fd, data, size);
    if (put <= 0) die("write", "");
    data += put;
    size -= static_cast<size_t>(put);
  }
}

std::vector<char> readWhole(const std::string& path) {
  std::vector<char> bytes;
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) die("open", path);
  char block[65536];
  for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;)
    bytes.insert(bytes.end(), block, block + got);
  ::close(fd);
  return bytes;
}

uint32_t word(const char* p) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

struct Floor {
  int fd = -1;
  std::string tempPath;  // empty for a file with no name
  uint32_t crc = 0xFFFFFFFFu;
  // Taken on first use and left unfilled, so that the bare start takes
  // nothing and a small file touches only the pages it needs.
  std::unique_ptr<char[]> in;
  std::unique_ptr<char[]> out;
  size_t patterned = 0;  // bytes of out that write has filled

  void blocks() {
    if (!in) in.reset(new char[kBlock]);
    if (!out) out.reset(new char[kBlock]);
  }

  void read(const std::string& path) {
    blocks();
    int from = ::open(path.c_str(), O_RDONLY);
    if (from < 0) die("open", path);
    while (::read(from, in.get(), kBlock) > 0) {
    }
    ::close(from);
  }

  void head(const std::string& path, size_t count) {
    blocks();
    int from = ::open(path.c_str(), O_RDONLY);
    if (from < 0) die("open", path);
    if (::read(from, in.get(), count < kBlock ? count : kBlock) < 0) die("read", path);
    ::close(from);
  }

  void headBack(size_t count) {
    blocks();
    if (::pread(fd, in.get(), count < kBlock ? count : kBlock, 0) < 0) die("read", "");
  }

  void lock(const std::string& path) {
    int held = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (held < 0 || ::fcntl(held, F_OFD_SETLK, &whole) != 0) die("lock", path);
  }

  void list(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) die("opendir", dir);
    while (::readdir(d)) {
    }
    ::closedir(d);
  }

  void open(const std::string& path, int flags) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0644);
    if (fd < 0) die("create", path);
  }

  void temp(const std::string& dir, bool named) {
    tempPath.clear();
    fd = named ? -1 : ::open(dir.c_str(), O_TMPFILE | O_RDWR, 0644);
    if (fd >= 0) return;
    tempPath = dir + "/floor.tmp." + std::to_string(::getpid());
    open(tempPath, O_EXCL);
  }

  void write(size_t count) {
    blocks();
    size_t most = count < kBlock ? count : kBlock;
    if (patterned < most) {
      std::memset(out.get(), 'x', most);
      patterned = most;
    }
    for (size_t left = count; left > 0;) {
      size_t piece = left < kBlock ? left : kBlock;
      writeAll(fd, out.get(), piece);
      left -= piece;
    }
  }

  // The pieces of the segment gathered for one writev: long runs of the list
  // where they lie in the block read, short pieces (filtered lines, short
  // runs) copied together into out; each piece joins the one before it when
  // it follows it in memory.
  std::vector<iovec> pieces;
  size_t gathered = 0;  // bytes in pieces
  size_t copied = 0;    // bytes of out in use

  void flushPieces() {
    for (const iovec& piece : pieces)
      crc = nw::updateCrc(crc, nw::crcTable.data(), static_cast<const char*>(piece.iov_base),
                          static_cast<int32_t>(piece.iov_len));
    size_t first = 0;
    while (first < pieces.size()) {
      int count = static_cast<int>(pieces.size() - first);
      ssize_t put = ::writev(fd, &pieces[first], count < IOV_MAX ? count : IOV_MAX);
      if (put <= 0) die("write", "");
      for (size_t left = static_cast<size_t>(put); left > 0;) {
        iovec& piece = pieces[first];
        size_t taken = left < piece.iov_len ? left : piece.iov_len;
        piece.iov_base = static_cast<char*>(piece.iov_base) + taken;
        piece.iov_len -= taken;
        left -= taken;
        if (piece.iov_len == 0) ++first;
      }
    }
    pieces.clear();
    gathered = copied = 0;
  }

  void put(const char* bytes, size_t count) {
    patterned = 0;
    if (count >= kInPlace) {
      gather(bytes, count);
      return;
    }
    if (copied + count > kBlock) flushPieces();
    std::memcpy(out.get() + copied, bytes, count);
    gather(out.get() + copied, count);
    copied += count;
  }

  void gather(const char* bytes, size_t count) {
    if (!pieces.empty() &&
        static_cast<char*>(pieces.back().iov_base) + pieces.back().iov_len == bytes) {
      pieces.back().iov_len += count;
    } else {
      pieces.push_back({const_cast<char*>(bytes), count});
    }
    gathered += count;
    if (gathered >= kBlock) flushPieces();
  }

  void copy(const std::string& listPath, const std::string& planPath) {
    blocks();
    std::vector<char> plan = readWhole(planPath);
    int from = ::open(listPath.c_str(), O_RDONLY);
    if (from < 0) die("open", listPath);
    uint64_t base = 0;  // list offset of in[0]
    size_t got = 0;     // bytes in in
    for (size_t at = 0; at + 8 <= plan.size();) {
      uint32_t offset = word(&plan[at]);
      size_t length = word(&plan[at + 4]);
      at += 8;
      if (offset == kLiteral) {
        put(&plan[at], length);
        at += length;
        continue;
      }
      uint64_t next = offset;
      while (length > 0) {
        while (next >= base + got) {
          // The pieces that lie in the block go out before it is read over.
          flushPieces();
          base += got;
          ssize_t read = ::read(from, in.get(), kBlock);
          if (read <= 0) die("read", listPath);
          got = static_cast<size_t>(read);
        }
        size_t inBlock = static_cast<size_t>(base + got - next);
        size_t piece = length < inBlock ? length : inBlock;
        put(in.get() + (next - base), piece);
        next += piece;
        length -= piece;
      }
    }
    flushPieces();
    // The rest of the list is read as well, as the filter reads it all.
    while (::read(from, in.get(), kBlock) > 0) {
    }
    ::close(from);
  }

  bool earlyWriteback = false;

  void stream(const std::string& listPath, size_t count) {
    blocks();
    size_t written = 0;
    size_t flushAsked = 0;
    FILE* view = earlyWriteback ? ::fdopen(::dup(fd), "wb") : nullptr;
    if (earlyWriteback && !view) die("fdopen", listPath);
    nw::EarlyFlush flush(view);
    int from = ::open(listPath.c_str(), O_RDONLY);
    if (from < 0) die("open", listPath);
    for (ssize_t got; (got = ::read(from, in.get(), kBlock)) > 0;) {
      size_t piece = static_cast<size_t>(got) < count ? static_cast<size_t>(got) : count;
      if (piece == 0) continue;
      crc = nw::updateCrc(crc, nw::crcTable.data(), in.get(), static_cast<int32_t>(piece));
      writeAll(fd, in.get(), piece);
      written += piece;
      if (view && written - flushAsked >= kEarlyFlushSpan) {
        flush.request();
        flushAsked = written;
      }
      count -= piece;
    }
    if (count > 0) {
      errno = EINVAL;
      die("shorter than the segment:", listPath);
    }
    ::close(from);
    if (!flush.finish()) die("fdatasync", listPath);
    if (view) std::fclose(view);
  }

  void link(const std::string& path) {
    int done = tempPath.empty()
                   ? ::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str(), AT_FDCWD,
                              path.c_str(), AT_SYMLINK_FOLLOW)
                   : ::link(tempPath.c_str(), path.c_str());
    if (done != 0) die("link", path);
    if (!tempPath.empty()) ::unlink(tempPath.c_str());
    tempPath = path;
  }

  void rename(const std::string& path) {
    if (::rename(tempPath.c_str(), path.c_str()) != 0) die("rename", path);
    tempPath = path;
  }

  void patch(const std::string& path, size_t count) {
    blocks();
    fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) die("open", path);
    if (count > kBlock) count = kBlock;
    std::memset(out.get(), 0, count);
    patterned = 0;
    if (::pwrite(fd, out.get(), count, 0) != static_cast<ssize_t>(count)) die("write", path);
  }

  void dirsync(const std::string& dir) {
    int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (d < 0 || ::fsync(d) != 0) die("dirsync", dir);
    ::close(d);
  }
};

}  // namespace

int main(int argc, char** argv) {
  Floor floor;
  auto arg = [&](int& i) -> std::string {
    if (i + 1 >= argc) {
      std::fprintf(stderr, "nodeward_floor: %s needs a value\n", argv[i]);
      std::exit(2);
    }
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    std::string step = argv[i];
    if (step == "read") {
      floor.read(arg(i));
    } else if (step == "head") {
      std::string path = arg(i);
      floor.head(path, std::strtoul(arg(i).c_str(), nullptr, 10));
    } else if (step == "head-back") {
      floor.headBack(std::strtoul(arg(i).c_str(), nullptr, 10));
    } else if (step == "lock") {
      floor.lock(arg(i));
    } else if (step == "list") {
      floor.list(arg(i));
    } else if (step == "create") {
      floor.open(arg(i), O_TRUNC);
    } else if (step == "create-new") {
      floor.open(arg(i), O_EXCL);
    } else if (step == "temp") {
      floor.temp(arg(i), false);
    } else if (step == "temp-named") {
      floor.temp(arg(i), true);
    } else if (step == "write") {
      floor.write(std::strtoul(arg(i).c_str(), nullptr, 10));
    } else if (step == "copy") {
      std::string list = arg(i);
      floor.copy(list, arg(i));
    } else if (step == "stream") {
      std::string list = arg(i);
      floor.stream(list, std::strtoul(arg(i).c_str(), nullptr, 10));
    } else if (step == "early-writeback") {
      floor.earlyWriteback = true;
    } else if (step == "fsync") {
      if (::fsync(floor.fd) != 0) die("fsync", "");
    } else if (step == "link") {
      floor.link(arg(i));
    } else if (step == "rename") {
      floor.rename(arg(i));
    } else if (step == "patch") {
      std::string path = arg(i);
      floor.patch(path, std::strtoul(arg(i).c_str(), nullptr, 10));
    } else if (step == "close") {
      ::close(floor.fd);
      floor.fd = -1;
    } else if (step == "dirsync") {
      floor.dirsync(arg(i));
    } else if (step == "unlink") {
      ::unlink(arg(i).c_str());
    } else {
      std::fprintf(stderr, "nodeward_floor: unknown step %s\n", step.c_str());
      return 2;
    }
  }
  if (argc > 1) std::printf("%08x\n", floor.crc);
  return 0;
}
