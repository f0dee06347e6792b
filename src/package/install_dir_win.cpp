/*
 * Works out the user's install directory on Windows, looking both known folders up with the user's
 * token. A pminstall run uses the LocalLow known folder itself, and any other run a product folder
 * below the roaming application data. installBaseOf maps a directory back to the known folder it
 * was made in, trying LocalLow first and then the roaming folder. A failed LocalLow lookup
 * surfaces as InstallerError, which installBaseOf swallows so that the roaming check still runs.
 */
#include "package/install_dir_win.h"

#include <shlobj.h>
#include <windows.h>

#include "base/error.h"
#include "base/files.h"
#include "base/values.h"
#include "registry/product_name.h"
#include "removal/installed_files.h"

namespace fero {

namespace {

// FOLDERID_LocalAppDataLow, spelled out so that no extra import library is needed.
constexpr GUID kLocalAppDataLow = {0xA520A1A4, 0x1780, 0x4FF6, {0xBD, 0x18, 0x16, 0x73, 0x43, 0xC5, 0xAF, 0x16}};
constexpr std::uint32_t kKnownFolderCreate = 0x8000;

// The context stores the token as an integer, so it is widened to uintptr_t before being cast to
// the pointer-sized HANDLE.
HANDLE tokenOf(const UserContext& user) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(user.userToken)); }

FilePath lowIntegrityFolder(const UserContext& user) {
  try {
    std::optional<FilePath> folder = knownFolder(kLocalAppDataLow, kKnownFolderCreate, tokenOf(user));
    // An empty result also becomes an InstallerError, so callers see one error type for both ways
    // the lookup can fail.
    if (!folder) throw InstallerError("SHGetKnownFolder path returns null");
    return *folder;
  } catch (const InputOutputError& error) {
    // The input/output error is rethrown with added context, and the current exception is kept as
    // its cause.
    throw InstallerError(concat({"When getting install path: ", error.text()}), std::current_exception());
  }
}

}  // namespace

std::optional<FilePath> determineInstallDir(bool pminstall, const std::u16string& group, const UserContext& user) {
  if (pminstall) return lowIntegrityFolder(user);
  std::optional<FilePath> appData = shellFolder(nullptr, CSIDL_APPDATA, tokenOf(user), SHGFP_TYPE_CURRENT);
  // Without a roaming folder there is no install directory, and the caller gets none instead of an
  // error.
  if (!appData) return std::nullopt;
  return appData->join(u"Ferovane").join(productName(group));
}

std::optional<FilePath> installBaseOf(const FilePath& directory, const UserContext& user) {
  try {
    FilePath localLow = lowIntegrityFolder(user);
    // Only an exact match counts for LocalLow, because pminstall installs straight into it and not
    // below it.
    if (localLow == directory) return localLow;
  } catch (const InstallerError&) {
  }
  std::optional<FilePath> appData = shellFolder(nullptr, CSIDL_APPDATA, tokenOf(user), SHGFP_TYPE_CURRENT);
  if (appData && liesBelow(*appData, directory)) return appData;
  return std::nullopt;
}

}  // namespace fero
