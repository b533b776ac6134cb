// The lock that keeps runs of the program from interleaving their work on a
// node's register: a run that reads the configuration and the data file and
// then writes the register (or stores its checksum) holds the lock over that
// whole span, so that a second run reads the register only once the first
// has written it.
//
// The lock lies on a file of its own beside the data file (NAME.lck), not on
// the data file: that file is replaced by a new one on every write, and a
// lock on the old one would not keep out a run that opens the new one. The
// lock file is created on first use with the rights the run acts as (the
// node's user for a run started as root, platform/run_as.h) and holds no
// data; the system drops the lock when the run ends, however it ends.
// Taking the lock needs the right to write the lock file and its directory.
//
// No one but the node's user can hold the lock or keep a run from it: the
// lock file admits its owner only (mode 600 on POSIX, a security descriptor
// that grants its creator alone on Windows). On POSIX, once a run holds the
// lock it makes sure that the file it locked is the one at the name, of the
// run's user and of mode 600; a file that others could open, or could have
// opened before (its mode or owner changed since), is replaced by a new one
// under the lock, so that a descriptor opened while others could still open
// the file keeps no run from the lock. Runs of the program take write locks
// only: a read lock that keeps a run out is another user's, and the run then
// puts a new lock file in place (see lock-posix.cc for the steps that keep
// two runs from both holding the lock meanwhile).
//
// The lock is the process's record lock on POSIX (so that a run kept out
// can name the process that holds it), which any close of any descriptor of
// the file in the process drops: nothing but this class opens the lock file.
#pragma once

namespace nw {

class RegisterLock {
 public:
  RegisterLock() = default;
  ~RegisterLock();  // releases the lock
  RegisterLock(const RegisterLock&) = delete;
  RegisterLock& operator=(const RegisterLock&) = delete;

  enum Result {
    kLocked,  // held by this run until it ends or this object goes
    kBusy,    // another run still held it when the wait ran out
    kNoFile,  // the lock file cannot be opened or created
    kFailed,  // the system refused the lock, or the lock file cannot be replaced
  };
  // Opens (or creates) the lock file at path and takes its exclusive lock,
  // waiting up to waitMs milliseconds while another run holds it. For
  // kNoFile and kFailed errno holds the system's reason.
  Result lockExclusive(const char* path, int waitMs);

  // After kBusy: the id of the process that held the lock when the wait ran
  // out, where the system tells it (POSIX); 0 where it does not (Windows, a
  // holder of another machine or namespace).
  long holder() const { return holder_; }

 private:
  // open opens the lock file (closing the one open before), close closes
  // it. The system's part: openFile opens or creates the lock file
  // (admitting its owner only when it creates it) and gives its handle, -1
  // with errno set when it cannot; closeFile closes it. tryLock takes the lock in one attempt
  // and makes sure it is the lock of the file at path (see above):
  // kTaken; kWait while another run holds it (holder_ set); kAgain when
  // the file at path has changed and the lock file has been opened anew, to
  // be tried again; kRefused when the system refused, kReopenFailed when the
  // file at path could not be opened anew (errno set for both).
  enum Attempt { kTaken, kWait, kAgain, kRefused, kReopenFailed };
  bool open(const char* path);
  void close();
  static long long openFile(const char* path);
  static void closeFile(long long handle);
  Attempt tryLock(const char* path);
  Attempt takeOver(const char* path);  // POSIX: after another user's read lock

  long long handle_ = -1;  // the open lock file, -1 when none
  long holder_ = 0;
};

// The longest wait for the lock: 30 s, or the milliseconds that the
// environment variable NODEWARD_LOCK_WAIT_MS gives (0 and up), so that the
// tests need not wait that long.
int registerLockWaitMs();

}  // namespace nw
