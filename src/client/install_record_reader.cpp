#include "client/install_record_reader.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include "base/error.h"
#include "base/fero_buffer.h"
#include "base/files.h"
#include "base/handles.h"
#include "base/utf8.h"
#include "base/values.h"
#include "base/wide.h"
#include "package/setup_config.h"
#include "registry/product_registration_win.h"
#include "registry/shell_link_win.h"
#include "removal/installed_files.h"

namespace fero {

namespace {

std::u16string readSmallText(const FilePath& path) {
  std::unique_ptr<FileInputStream> stream = openInput(path);
  FeroBuffer buffer(256);
  buffer.fillFrom(*stream, 100000, true);
  stream->close();
  return fromUtf8(buffer.readAll().view());
}

struct LinkTarget {
  std::u16string path;
  std::u16string arguments;
};

std::optional<LinkTarget> readShortcut(const FilePath& file) {
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW),
                              link.putVoid()))) {
    return std::nullopt;
  }
  ComPtr<IPersistFile> persist;
  if (FAILED(link->QueryInterface(__uuidof(IPersistFile), persist.putVoid()))) return std::nullopt;
  if (FAILED(persist->Load(wide(file.text()), STGM_READ))) return std::nullopt;
  wchar_t buffer[MAX_PATH + 1] = {};
  if (FAILED(link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH))) return std::nullopt;
  LinkTarget target{fromWide(buffer), u""};
  wchar_t arguments[1024] = {};
  if (SUCCEEDED(link->GetArguments(arguments, 1024))) target.arguments = fromWide(arguments);
  return target;
}

std::u16string withoutLinkSuffix(const std::u16string& name) { return name.substr(0, name.size() - 4); }

bool isLinkName(const std::u16string& name) {
  return name.size() > 4 && foldCase(name.substr(name.size() - 4)) == u".lnk";
}

}  // namespace

std::u16string installedGroup(const FilePath& installDir) {
  std::u16string text;
  try {
    text = readSmallText(installDir.join(u"ferolauncher-global.txt"));
  } catch (const InputOutputError&) {
    return u"";
  }
  if (!text.empty() && text[0] == u'\uFEFF') text.erase(0, 1);
  for (std::u16string line : split(replaceAll(text, u"\r", u""), u'\n', false)) {
    if (line.rfind(u"group:", 0) == 0) return line.substr(6);
  }
  return u"";
}

std::optional<FilePath> recordedInstallDir(const std::u16string& group) {
  std::u16string value;
  try {
    value = readInstallRecord(group, HKEY_CURRENT_USER)->getAttribute(u"InstallDir");
  } catch (const Error&) {
    return std::nullopt;
  }
  if (value.empty()) return std::nullopt;
  return FilePath::parse(value);
}

std::vector<ShortcutNameSet> installedShortcutNames(const std::optional<FilePath>& programsFolder,
                                                    const FilePath& installDir) {
  std::vector<ShortcutNameSet> sets;
  if (!programsFolder) return sets;
  bool initialised = SUCCEEDED(CoInitialize(nullptr));
  for (const std::u16string& folderName : listNames(*programsFolder)) {
    FilePath folder = programsFolder->join(folderName);
    if (!isDirectory(folder)) continue;
    bool ours = false;
    ShortcutNameSet set{folderName, folderName, folderName};
    for (const std::u16string& name : listNames(folder, isLinkName)) {
      std::optional<LinkTarget> target = readShortcut(folder.join(name));
      if (!target || !liesBelow(installDir, FilePath::parse(target->path))) continue;
      ours = true;
      if (target->arguments.find(u"-uninstall") != std::u16string::npos) {
        set.uninstallName = withoutLinkSuffix(name);
      } else if (foldCase(FilePath::parse(target->path).lastName()) == u"eula.rtf") {
        set.licenseName = withoutLinkSuffix(name);
      }
    }
    if (!ours) continue;
    // The removal formats the names with the group; "%%" keeps a literal "%".
    sets.push_back({replaceAll(set.productName, u"%", u"%%"), replaceAll(set.licenseName, u"%", u"%%"),
                    replaceAll(set.uninstallName, u"%", u"%%")});
  }
  if (initialised) CoUninitialize();
  return sets;
}

std::u16string installedWebDomain(const std::u16string& group) {
  try {
    // The record holds the package's settings, so the plug-in id comes out as the installer's.
    XmlNodePtr record = readInstallRecord(group, HKEY_CURRENT_USER);
    const XmlNode::Attributes& settings = record->attributes();
    return webDomain(std::map<std::u16string, std::u16string>(settings.begin(), settings.end()));
  } catch (const Error&) {
    return u"";
  }
}

}  // namespace fero
