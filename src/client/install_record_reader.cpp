/*
 * Reads back what the installer left for the sample client: the group from a text file in the
 * installation folder, and the install record from the current user's registry. An unreadable file
 * or record gives an empty group or no record rather than an error. recordedInstallDir and
 * installedWebDomain then work on the record that installRecord returns.
 */
#include "client/install_record_reader.h"

#include <windows.h>


#include "base/error.h"
#include "base/fero_buffer.h"
#include "base/files.h"
#include "base/handles.h"
#include "base/utf8.h"
#include "base/values.h"
#include "base/wide.h"
#include "package/setup_config.h"
#include "registry/product_registration_win.h"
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

}  // namespace

std::u16string installedGroup(const FilePath& installDir) {
  std::u16string text;
  try {
    text = readSmallText(installDir.join(u"ferolauncher-global.txt"));
  } catch (const InputOutputError&) {
    return u"";
  }
  // A leading byte-order mark would otherwise sit in front of "group:" on the first line and hide
  // it.
  if (!text.empty() && text[0] == u'\uFEFF') text.erase(0, 1);
  for (std::u16string line : split(replaceAll(text, u"\r", u""), u'\n', false)) {
    // The first line that starts with "group:" wins, and the rest of that line is the group:
    // "group:client" yields "client".
    if (line.rfind(u"group:", 0) == 0) return line.substr(6);
  }
  return u"";
}

XmlNodePtr installRecord(const std::u16string& group) {
  try {
    return readInstallRecord(group, HKEY_CURRENT_USER);
  } catch (const Error&) {
    return nullptr;
  }
}

std::optional<FilePath> recordedInstallDir(const XmlNode& record) {
  std::u16string value = record.getAttribute(u"InstallDir");
  if (value.empty()) return std::nullopt;
  return FilePath::parse(value);
}

std::u16string installedWebDomain(const XmlNode& record) {
  // The record holds the package's settings, so the plug-in id comes out as the installer's.
  const XmlNode::Attributes& settings = record.attributes();
  return webDomain(std::map<std::u16string, std::u16string>(settings.begin(), settings.end()));
}

}  // namespace fero
