// The lock that keeps runs of the program from interleaving their work on a
// node's register: a run that reads the data file and then writes it (or
// stores its checksum) holds the lock over that whole span, so that a second
// run reads the register only once the first has written it.
//
// The lock lies on a file of its own beside the data file (NAME.lck), not on
// the data file: that file is replaced by a new one on every write, and a
// lock on the old one would not keep out a run that opens the new one. The
// lock file is created on first use with the rights the run acts as (the
// node's user for a run started as root, platform/run_as.h), stays in place
// and holds no data; the system drops the lock when the run ends, however it
// ends. Taking the lock needs the right to write the lock file.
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
    kFailed,  // the system refused the lock
  };
  // Opens (or creates) the lock file at path and takes its exclusive lock,
  // waiting up to waitMs milliseconds while another run holds it. For
  // kNoFile and kFailed errno holds the system's reason.
  Result lockExclusive(const char* path, int waitMs);

 private:
  // The system's part: opens or creates the lock file; takes the lock in
  // one attempt, false with errno EWOULDBLOCK while another run holds it.
  bool open(const char* path);
  bool tryLock();

  long long handle_ = -1;  // the open lock file, -1 when none
};

// The longest wait for the lock: 30 s, or the milliseconds that the
// environment variable NODEWARD_LOCK_WAIT_MS gives (0 and up), so that the
// tests need not wait that long.
int registerLockWaitMs();

}  // namespace nw
