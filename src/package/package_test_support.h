// Configurations and log capture shared by the package module's tests.
#pragma once

#include <string>
#include <vector>

#include "base/log_capture_test_support.h"
#include "package/package_config.h"

namespace fero::package_test {

inline const std::vector<std::u16string>& messageKeys() { return requiredMessageKeys(); }

// A table whose texts name their language: "<code>:<key>%1", or "<code> <key>%1" for the keys
// that name shortcut files, which can't hold a colon.
inline MessageTable tableFor(const std::u16string& code) {
  MessageTable table;
  for (const auto& key : messageKeys()) {
    bool shortcut = key == u"ProductName" || key == u"StartMenuLicense" || key == u"StartMenuUninstall";
    table[key] = code + (shortcut ? u" " : u":") + key + u"%1";
  }
  return table;
}

// The twelve languages in the order and with the LANGIDs the shipped package stores them.
inline std::vector<LanguageRecord> shippedLanguages() {
  struct Row {
    const char16_t* code;
    const char16_t* eula;
    std::vector<std::uint16_t> ids;
  };
  const Row rows[] = {
      {u"zhs", u"zhs", {0x0804, 0x1004}}, {u"zht", u"zht", {0x0404, 0x0C04, 0x1404}},
      {u"sl", u"en", {0x0424}},           {u"pt", u"pt", {0x0816}},
      {u"da", u"en", {0x0406}},           {u"de", u"de", {0x0407}},
      {u"nb", u"en", {0x0414}},           {u"pl", u"en", {0x0415}},
      {u"ko", u"ko", {0x0412}},           {u"en", u"en", {0x0409, 0x0804, 0x1004}},
      {u"nl", u"en", {0x0413}},           {u"es", u"es", {0x040A}},
  };
  std::vector<LanguageRecord> languages;
  for (const Row& row : rows) languages.push_back({row.code, row.eula, row.ids, tableFor(row.code)});
  return languages;
}

// A configuration shaped like the shipped one, small enough to read in a test.
inline PackageConfig shippedLikeConfig() {
  PackageConfig config;
  config.header.group = u"TEST";
  config.header.launcherExe = u"FerovaneClient.exe";
  config.header.defaultLanguage = u"en";
  config.header.promptAfterUninstall = true;
  config.header.settings = {{u"Variant", u"SAMPLE"}, {u"TrustXml", u"true"}};
  config.languages = shippedLanguages();
  for (const char16_t* language : {u"zhs", u"pt", u"zht", u"de", u"ko", u"en", u"es"}) {
    config.agreements.push_back({language, u"1004130." + std::u16string(language),
                                 u"{\\rtf1 licence " + std::u16string(language) + u"}"});
  }
  config.trustDocument = u"<preacceptedeula><check directory=\"h\" kind=\"oph\"/></preacceptedeula>";
  config.shortcutNameSets = {{u"Product%1", u"License", u"Uninstall Product%1"}, {u"Produkt%1", u"Lizenz", u"Entfernen%1"}};
  config.extraProgramNames = {u"FerovaneHelper.exe"};
  return config;
}

using test::LogCapture;

}  // namespace fero::package_test
