/*
 * Decides whether the elevated installer runs under a different account from the owner of the
 * desktop shell, and if so returns that owner's token. findDesktopUserToken asks a
 * DesktopUserFacts in a fixed order: its own elevation flag and type, then it opens the desktop
 * token, then it compares the two account names, and only then takes the desktop token.
 * SystemDesktopUserFacts answers from the live system through the token helpers. It opens the
 * process's own token once and keeps the desktop process and token open between openDesktopToken
 * and takeDesktopToken.
 */
#include "process/desktop_user_win.h"

#include <memory>
#include <optional>

#include "base/log_entry.h"
#include "base/utf8.h"
#include "base/values.h"
#include "base/wide.h"
#include "base/win_error.h"
#include "process/process.h"
#include "windows/guiapi_win.h"

namespace fero {

TokenHandle openProcessToken(HANDLE process, DWORD access) {
  TokenHandle token;
  checkIo(OpenProcessToken(process, access, token.put()));
  return token;
}

bool isTokenElevated(HANDLE token) {
  DWORD value = 0;
  DWORD size = 0;
  // TokenElevation fills a single DWORD, and any nonzero value means the token is elevated.
  checkIo(GetTokenInformation(token, TokenElevation, &value, sizeof value, &size));
  return value != 0;
}

std::uint32_t tokenElevationType(HANDLE token) {
  DWORD value = 0;
  DWORD size = 0;
  // The value is one of the TOKEN_ELEVATION_TYPE constants, and findDesktopUserToken goes on only
  // for TokenElevationTypeFull.
  checkIo(GetTokenInformation(token, TokenElevationType, &value, sizeof value, &size));
  return value;
}

TokenHandle duplicateToken(HANDLE token, DWORD access, int impersonationLevel, int tokenType) {
  TokenHandle duplicate;
  checkIo(DuplicateTokenEx(token, access, nullptr, static_cast<SECURITY_IMPERSONATION_LEVEL>(impersonationLevel),
                           static_cast<TOKEN_TYPE>(tokenType), duplicate.put()));
  return duplicate;
}

std::vector<std::uint8_t> tokenUserSid(HANDLE token) {
  DWORD size = 0;
  // The first call has no buffer and only asks for the size, so ERROR_INSUFFICIENT_BUFFER is
  // expected and every other error is raised.
  if (!GetTokenInformation(token, TokenUser, nullptr, 0, &size) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    throwLastIoError();
  }
  std::vector<std::uint8_t> buffer(size);
  checkIo(GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
  // The SID points into buffer, which is freed on return, so it is copied into a vector of exactly
  // GetLengthSid bytes.
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  std::vector<std::uint8_t> copy(GetLengthSid(sid));
  checkIo(CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid));
  return copy;
}

AccountName accountNameOfSid(const std::vector<std::uint8_t>& sid) {
  wchar_t name[256] = {};
  wchar_t domain[256] = {};
  DWORD nameLength = 256;
  DWORD domainLength = 256;
  SID_NAME_USE type = SidTypeUnknown;
  // The fixed buffers limit a name and a domain to 255 characters plus NUL, and an empty name or
  // domain is handled like a failed lookup.
  BOOL ok = LookupAccountSidW(nullptr, const_cast<std::uint8_t*>(sid.data()), name, &nameLength, domain, &domainLength,
                              &type);
  if (!ok || name[0] == 0 || domain[0] == 0) throwLastIoError();
  return {fromWide(name), fromWide(domain), static_cast<std::uint32_t>(type)};
}

namespace {

constexpr char16_t kGroup[] = u"installer";

class SystemDesktopUserFacts : public DesktopUserFacts {
 public:
  bool ownTokenElevated() override { return isTokenElevated(ownToken().get()); }
  std::uint32_t ownElevationType() override { return tokenElevationType(ownToken().get()); }
  void openDesktopToken() override {
    // The Progman window identifies the shell's process, and its token gets the query, duplicate
    // and assign-primary rights that starting a process under it needs.
    HWND shell = findWindow(std::u16string(u"Progman"), std::nullopt);
    desktopProcess_ = openProcess(PROCESS_QUERY_INFORMATION, false, windowProcess(shell).processId);
    desktopToken_ = openProcessToken(desktopProcess_.get(), TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY);
  }
  std::u16string desktopAccountName() override { return accountNameOfSid(tokenUserSid(desktopToken_.get())).name; }
  std::u16string ownAccountName() override { return accountNameOfSid(tokenUserSid(ownToken().get())).name; }
  TokenHandle takeDesktopToken() override { return std::move(desktopToken_); }

 private:
  TokenHandle& ownToken() {
    // The token is opened on first use and reused by both the elevation queries and the name
    // query.
    if (!ownToken_) ownToken_ = openProcessToken(GetCurrentProcess(), TOKEN_QUERY);
    return ownToken_;
  }

  TokenHandle ownToken_;
  ProcessHandle desktopProcess_;
  TokenHandle desktopToken_;
};

}  // namespace

TokenHandle findDesktopUserToken(DesktopUserFacts& facts) {
  try {
    bool elevated = facts.ownTokenElevated();
    std::uint32_t type = facts.ownElevationType();
    log({"Elevation is: ", elevated ? u"true" : u"false", " and type is ", fromAscii(std::to_string(type))}, kLogInfo,
        kGroup);
    // Without a fully elevated token the desktop is never examined and the result is an empty
    // handle.
    if (!elevated || type != TokenElevationTypeFull) {
      log("...so no impersonation is necesarry", kLogInfo, kGroup);
      return TokenHandle();
    }
    log("Impersonation may be needed; we will look for Prgman window", kLogInfo, kGroup);
    facts.openDesktopToken();
    std::u16string desktopUser = facts.desktopAccountName();
    std::u16string ownUser = facts.ownAccountName();
    // Only names are compared, not domains, so equal names on different domains count as the same
    // user.
    if (desktopUser == ownUser) {
      log({"We and remote process both has owner ", ownUser, " so impersonation is not necesarray"}, kLogInfo,
          kGroup);
      return TokenHandle();
    }
    log({"We were user ", ownUser, " and remote was user ", desktopUser, "; we will need to impersonate"}, kLogInfo,
        kGroup);
    return facts.takeDesktopToken();
  } catch (const IoError& error) {
    log(error, u"When trying determine if we are elevated. We are most likely not on vista so no reason to impersonate.",
        kLogInfo, kGroup);
    return TokenHandle();
  }
}

TokenHandle findDesktopUserToken() {
  SystemDesktopUserFacts facts;
  return findDesktopUserToken(facts);
}

}  // namespace fero
