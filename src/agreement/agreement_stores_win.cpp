/*
 * Backs the agreement search with the real file system of a user profile. ProfileStoreFiles
 * answers each AgreementStoreFiles query straight from disk and locates the Flash and Silverlight
 * store roots through shell folder lookups made with the user's token. Each entry point builds one
 * on the stack and passes it to findDefaultAgreements or findTrustedAgreements, where the search
 * itself runs.
 */
#include "agreement/agreement_stores_win.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/files.h"

namespace fero {
namespace {

class ProfileStoreFiles : public AgreementStoreFiles {
 public:
  // The token arrives as an integer in UserContext and is widened through uintptr_t before it
  // becomes a HANDLE; no destructor here closes it.
  explicit ProfileStoreFiles(const UserContext& user)
      : token_(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(user.userToken))) {}

  std::optional<FilePath> flashBase() override {
    return below(CSIDL_APPDATA, u"Macromedia\\Flash Player\\#SharedObjects");
  }
  std::optional<FilePath> silverlightBase() override { return below(CSIDL_LOCAL_APPDATA, u"Microsoft\\Silverlight\\is"); }
  bool exists(const FilePath& path) override { return fero::exists(path); }
  bool isDirectory(const FilePath& path) override { return fero::isDirectory(path); }
  std::vector<FilePath> list(const FilePath& directory) override { return listPaths(directory); }
  std::vector<FilePath> findFiles(const FilePath& start, std::u16string_view name) override {
    std::vector<FilePath> found;
    findFilesNamed(start, name, found);
    return found;
  }
  std::string read(const FilePath& file) override { return readFileBounded(file, kAgreementStoreFileLimit); }
  std::int64_t nowMillis() override { return fero::nowMillis(); }

 private:
  // Returns nullopt when the shell cannot resolve the folder for this token, so that store root is
  // simply absent.
  std::optional<FilePath> below(int folder, std::u16string_view relative) {
    std::optional<FilePath> base = shellFolder(nullptr, folder, token_, SHGFP_TYPE_CURRENT);
    if (!base) return std::nullopt;
    return base->join(relative);
  }

  HANDLE token_;
};

}  // namespace

std::vector<FoundAgreement> findPreaccepted(const UserContext& user, const SetupConfig& config) {
  std::optional<std::u16string> webHost;
  // A missing WebHost setting leaves webHost empty, and the default checks receive it that way.
  if (auto setting = config.settings.find(kSettingWebHost); setting != config.settings.end()) webHost = setting->second;
  ProfileStoreFiles files(user);
  return findDefaultAgreements(files, webHost);
}

std::vector<FoundAgreement> findPreacceptedFromTrust(const UserContext& user, const XmlNodePtr& trustDocument) {
  if (!trustDocument) return {};
  ProfileStoreFiles files(user);
  return findTrustedAgreements(files, *trustDocument);
}

}  // namespace fero
