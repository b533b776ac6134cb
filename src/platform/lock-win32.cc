#include <windows.h>

#include <cerrno>
#include <vector>

#include "platform/files.h"
#include "platform/lock.h"
#include "platform/system_error-win32.h"

namespace nw {

namespace {

HANDLE handleOf(long long value) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value));
}

// A security descriptor that grants the user the run acts as all access to
// the file and no one else any (its access list not inherited from the
// directory's), for a lock file that no one else can open where the file
// system keeps access lists.
class OwnerOnly {
 public:
  OwnerOnly() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    bool known = size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    CloseHandle(token);
    if (!known) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    acl_.resize(aclSize);
    PACL acl = reinterpret_cast<PACL>(acl_.data());
    if (!InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
      return;
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    ready_ = true;
  }
  // The attributes to create the file with; null when the descriptor could
  // not be made (the file then gets the directory's access list).
  SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }

 private:
  std::vector<char> user_;
  std::vector<char> acl_;
  SECURITY_DESCRIPTOR descriptor_ = {};
  SECURITY_ATTRIBUTES attributes_ = {};
  bool ready_ = false;
};

}  // namespace

long long RegisterLock::openFile(const char* path) {
  OwnerOnly security;
  HANDLE file = openDiskFile(path, GENERIC_READ | GENERIC_WRITE, security.attributes());
  if (file == INVALID_HANDLE_VALUE) return -1;
  return static_cast<long long>(reinterpret_cast<intptr_t>(file));
}

void RegisterLock::closeFile(long long handle) {
  CloseHandle(handleOf(handle));
}

RegisterLock::Attempt RegisterLock::tryLock(const char*) {
  // The system does not tell who holds a lock of a file, nor can a file
  // that is open be replaced: the lock file's access list keeps others out.
  OVERLAPPED from = {};
  if (LockFileEx(handleOf(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &from))
    return kTaken;
  DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return kWait;
  errno = errnoOf(error);
  return kRefused;
}

}  // namespace nw
