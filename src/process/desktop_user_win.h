// Whether the installer runs elevated under another account than the desktop's owner, and the
// token and account-name operations that decide it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/handles.h"

namespace fero {

// Token operations; each raises IoError when the system call fails.
TokenHandle openProcessToken(HANDLE process, DWORD access);
bool isTokenElevated(HANDLE token);
std::uint32_t tokenElevationType(HANDLE token);
TokenHandle duplicateToken(HANDLE token, DWORD access, int impersonationLevel, int tokenType);
std::vector<std::uint8_t> tokenUserSid(HANDLE token);

struct AccountName {
  std::u16string name;
  std::u16string domain;
  std::uint32_t type = 0;
};
// Looked up on the local system; both name and domain must be non-empty.
AccountName accountNameOfSid(const std::vector<std::uint8_t>& sid);

// What the decision needs to know about the two processes. Each query raises IoError when it
// can't be answered; the Windows implementation asks the system.
class DesktopUserFacts {
 public:
  virtual ~DesktopUserFacts() = default;
  virtual bool ownTokenElevated() = 0;
  virtual std::uint32_t ownElevationType() = 0;
  // Finds the desktop shell's window ("Progman") and opens its process's token.
  virtual void openDesktopToken() = 0;
  virtual std::u16string desktopAccountName() = 0;
  virtual std::u16string ownAccountName() = 0;
  // Hands over the desktop token opened above.
  virtual TokenHandle takeDesktopToken() = 0;
};

// The desktop owner's token when the installer must be started again as that user, else an
// empty handle. Everything that fails counts as "no need" (logged as the not-on-vista case).
TokenHandle findDesktopUserToken(DesktopUserFacts& facts);
TokenHandle findDesktopUserToken();

}  // namespace fero
