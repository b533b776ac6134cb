#include <aclapi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/lock.h"

namespace nw {
namespace {

namespace fs = std::filesystem;

fs::path newDirectory(const char* what) {
  CalendarTime now = calendarNow();
  fs::path dir = fs::temp_directory_path() /
                 (std::string("nodeward-") + what + std::to_string(now.microseconds));
  EXPECT_TRUE(fs::create_directory(dir));
  return dir;
}

// A handle that may only read the lock file holds a shared lock of its first
// byte, as any process that can open the file could: the run cannot tell it
// from another run's lock, and gives up once its wait has run out, naming
// no holder.
TEST(LockWin32, ReadOnlyHandleKeepsTheLockOnlyForTheWait) {
  fs::path dir = newDirectory("lock-");
  std::string path = (dir / "nodeward.LCK").string();
  {
    RegisterLock first;
    ASSERT_EQ(first.lockExclusive(path.c_str(), 0), RegisterLock::kLocked);
  }
  HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  OVERLAPPED from = {};
  ASSERT_TRUE(LockFileEx(reader, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &from));
  {
    RegisterLock run;
    EXPECT_EQ(run.lockExclusive(path.c_str(), 200), RegisterLock::kBusy);
    EXPECT_EQ(run.holder(), 0);
  }
  CloseHandle(reader);
  RegisterLock after;
  EXPECT_EQ(after.lockExclusive(path.c_str(), 0), RegisterLock::kLocked);
}

// The lock file that a run makes grants the user that made it, and no one
// else, access: its access list holds that user's entry alone and takes
// nothing from the directory's.
TEST(LockWin32, NewLockFileAdmitsItsMakerOnly) {
  fs::path dir = newDirectory("acl-");
  std::string path = (dir / "nodeward.LCK").string();
  {
    RegisterLock run;
    ASSERT_EQ(run.lockExclusive(path.c_str(), 0), RegisterLock::kLocked);
  }
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr);
  // Wine keeps no access list of a file's own: it shows one made of the
  // file's POSIX mode.
  if (dacl->AceCount != 1 && GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")) {
    LocalFree(descriptor);
    GTEST_SKIP() << "the file system keeps no access list (Wine)";
  }
  EXPECT_EQ(dacl->AceCount, 1);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &ace));
  auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  HANDLE token;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  char user[256];
  DWORD size = sizeof user;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, size, &size));
  CloseHandle(token);
  EXPECT_TRUE(EqualSid(reinterpret_cast<PSID>(&allowed->SidStart),
                       reinterpret_cast<TOKEN_USER*>(user)->User.Sid));
  LocalFree(descriptor);
}

}  // namespace
}  // namespace nw
