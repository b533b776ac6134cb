#include "driver/send_command.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/day_number.h"
#include "driver/command_start.h"
#include "driver/entry.h"
#include "driver/fopen.h"
#include "driver/netmail_report.h"
#include "driver/segment_filter.h"
#include "driver/signal.h"
#include "netmail/attributes.h"
#include "netmail/msg_writer.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "register/point_table.h"
#include "register/settings.h"

namespace nw {

namespace {

// The most of the segment that the copy notice carries as its text.
constexpr size_t kSegmentTextSize = 64000;
// The longest path that the subject of a file-attach letter can name.
constexpr size_t kMaxAttachPath = 71;

constexpr int kNoticeAttribute = kAttrPrivate | kAttrLocal;

int fail(const char* format, const char* value) {
  std::printf(format, value);
  errorBeep();
  return kExitFailure;
}

// A notice to the SysOp at the node itself; false after its failure has been
// reported.
bool writeNotice(const char* subject, const char* body) {
  const char* written = writeNetmail(settings.netmailDir.text, kSysOpName, kRobotName,
                                     settings.ownAddress, settings.ownAddress, subject, nullptr,
                                     kNoticeAttribute, 0, 0, kRobotPid, body, FOPEN);
  return !reportUnwritten(written);
}

// Writes the failure notice; the failure that led to it has been reported
// already, so its own result adds nothing.
void writeFailureNotice() {
  writeNetmail(settings.netmailDir.text, kSysOpName, kRobotName, settings.ownAddress,
               settings.ownAddress, "Pointlist not sended", nullptr, kNoticeAttribute, 0, 0,
               kRobotPid, "See subj! :( Check config!\r", FOPEN);
}

bool hasText(const Str& value) {
  return value.text && value.text[0] != '\0';
}

// Reads the first kSegmentTextSize bytes of the segment just written back,
// as a C string in text (which has room for them and the terminator). False
// when it cannot be read.
bool readSegmentText(FILE* segment, char* text) {
  if (std::fseek(segment, 0, SEEK_SET) != 0) return false;
  size_t got = std::fread(text, 1, kSegmentTextSize, segment);
  text[got] = '\0';
  return std::ferror(segment) == 0;
}

// Overwrites the stored CRC, the first four bytes of the data file, in place;
// the point records stay as they are. A data file that the user made
// read-only is left alone.
bool storeCrc(const char* dataPath, uint32_t crc) {
  if (isReadOnlyFile(dataPath)) return false;
  FILE* file = FOPEN(dataPath, "r+b");
  if (!file) return false;
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(crc), static_cast<unsigned char>(crc >> 8),
      static_cast<unsigned char>(crc >> 16), static_cast<unsigned char>(crc >> 24)};
  bool ok = std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(bytes, sizeof bytes, 1, file) == 1;
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

// The new segment goes in place of the one at SPL just before the letter
// that attaches it is published, and never otherwise: the file there is the
// one that the letters still waiting for the tosser or the mailer attach.
struct SegmentMove {
  FileReplacement* segment;
  bool failed = false;
};

bool putSegmentInPlace(void* context) {
  SegmentMove& move = *static_cast<SegmentMove*>(context);
  move.failed = !move.segment->commit();
  return !move.failed;
}

// Sends the segment that has changed: the file-attach letter to the
// coordinator, the copy to the SysOp, the new CRC into the data file. The CRC
// is stored only once the letter and the segment it attaches are on disk.
int sendSegment(const DosStr& dataName, FileReplacement& segment, const char* segmentPath,
                const char* text, uint32_t crc) {
  // The tosser opens the attached file from its own working directory and
  // reads a blank in the subject as the gap between two files, so the
  // subject holds the absolute path, and a path it cannot hold whole is not
  // sent at all.
  std::string subject = absolutePath(segmentPath);
  bool nameable = subject.size() <= kMaxAttachPath;
  for (char c : subject) {
    if (isBlank(c)) nameable = false;
  }
  const char* written = nullptr;
  if (!nameable) {
    std::printf("Can not attach \"SPL\" file %s: over 71 characters or a blank in the path\n",
                subject.c_str());
    errorBeep();
  } else {
    uint16_t attribute;
    uint16_t flags;
    parseAttributes(settings.attrLetters.text, attribute, flags);
    attribute |= kAttrFileAttached;
    SegmentMove move{&segment};
    written = writeNetmail(settings.netmailDir.text, settings.coordName.c_str(), kSysOpName,
                           settings.coordAddress, settings.ownAddress, subject.c_str(), nullptr,
                           attribute, flags, 0, kRobotPid, "", FOPEN, putSegmentInPlace, &move);
    if (move.failed) {
      std::printf("Can not create \"SPL\" file %s\n", segmentPath);
      errorBeep();
    } else {
      reportUnwritten(written);
    }
  }
  if (!written) {
    // The segment at SPL stays the one last attached (unless the letter
    // failed only after the new one had taken its place; the stored CRC
    // stays old all the same, so the next run sends again).
    writeFailureNotice();
    return kExitFailure;
  }
  int status = writeNotice("Pointlist", text) ? kExitOk : kExitFailure;
  if (!storeCrc(dataName.text, crc)) {
    // The old CRC stays, so the next run sends the segment again.
    std::printf("Can not store checksum in DAT file %s\n", dataName.c_str());
    errorBeep();
    status = kExitFailure;
  }
  return status;
}

int filterAndSend(const DosStr& dataName, char* text) {
  const char* listPath = settings.pointListPath.text;
  const char* segmentPath = settings.segmentListPath.text;
  if (!hasText(settings.pointListPath)) {
    return fail("Can not open \"PL\" file %s\n", "(not set in config)");
  }
  FILE* pointList = FOPEN(listPath, "rt");
  if (!pointList) return fail("Can not open \"PL\" file %s\n", listPath);
  if (!hasText(settings.segmentListPath)) {
    std::fclose(pointList);
    return fail("Can not create \"SPL\" file %s\n", "(not set in config)");
  }
  // The new segment is written beside the file at SPL, which stays as it is
  // unless the new one is sent.
  FileReplacement segment(segmentPath);
  if (!segment.stream()) {
    std::fclose(pointList);
    return fail("Can not create \"SPL\" file %s\n", segmentPath);
  }
  // The filter reads and writes blocks far larger than a stream's own
  // buffer, which would only split each of them into several calls.
  std::setvbuf(pointList, nullptr, _IONBF, 0);
  std::setvbuf(segment.stream(), nullptr, _IONBF, 0);
  DayNumber today;
  // The CRC covers the whole segment. It is taken over the bytes as they are
  // written: the write is checked to the end, so they are the file's bytes.
  uint32_t crc;
  bool written = filterPointList(pointList, segment.stream(), today.n, settings.activeDays, &crc);
  written = std::fflush(segment.stream()) == 0 && written;
  std::fclose(pointList);
  // A segment cut short by a full disk is never sent.
  if (!written) return fail("Can not create \"SPL\" file %s\n", segmentPath);

  if (!readSegmentText(segment.stream(), text))
    return fail("Can not read \"SPL\" file %s\n", segmentPath);
  if (crc == sentListCrc) {
    return writeNotice("Resend pointlist not needed", "See subj...\r") ? kExitOk : kExitFailure;
  }
  return sendSegment(dataName, segment, segmentPath, text, crc);
}

}  // namespace

int runSend(const char* selfPath) {
  DosStr dataName;
  int datResult;
  if (startCommand(selfPath, dataName, &datResult) != 0) return kExitFailure;
  if (datResult != 0) return fail("Can not read DAT file %s\n", dataName.c_str());
  char* text = static_cast<char*>(std::malloc(kSegmentTextSize + 1));
  if (!text) {
    std::printf("Not enough memory\n");
    errorBeep();
    return kExitFailure;
  }
  int status = filterAndSend(dataName, text);
  std::free(text);
  return status;
}

}  // namespace nw
