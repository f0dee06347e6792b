#include "registry/product_registration_win.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/error.h"
#include "base/utf8.h"
#include "registry/product_name.h"
#include "registry/registry_key.h"
#include "registry/registry_test_support.h"

namespace fero {
namespace {

using test::keysBelow;
using test::LogCapture;
using test::TestKey;
using Keys = std::vector<std::u16string>;

const std::u16string kUninstall = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

RegistryValue read(HKEY root, const std::u16string& path, const std::u16string& name) {
  RegistryKeyHandle key = openKey(root, path, KEY_QUERY_VALUE);
  return readValue(key.get(), name);
}

TEST(UninstallEntryTest, WritesSixValuesWithQuotedPathsAndRemovesThem) {
  struct Case {
    std::u16string group, launcher;
    std::optional<FilePath> icon;
    std::u16string uninstallString, displayIcon;
  };
  const Case cases[] = {
      {u"INT", u"C:\\Users\\A B\\x\\l.exe", std::nullopt,
       u"\"C:\\Users\\A B\\x\\l.exe\" -uninstall -launchrunonce:false", u"\"C:\\Users\\A B\\x\\l.exe\""},
      {u"", u"C:\\x\\l.exe", parsePath(u"C:\\Icons here\\custom.ico"), u"C:\\x\\l.exe -uninstall -launchrunonce:false",
       u"\"C:\\Icons here\\custom.ico\""},
  };
  for (const Case& c : cases) {
    TestKey root(u"UninstallEntry");
    const std::u16string product = productName(c.group);
    const std::u16string path = kUninstall + product;
    LogCapture logs;
    writeUninstallEntry(parsePath(c.launcher), c.icon, product, u"Shown Name", root.get());
    EXPECT_TRUE(logs.all().empty());
    struct Expected {
      std::u16string name;
      RegistryValue value;
    };
    const Expected values[] = {
        {u"DisplayName", textValue(u"Shown Name")},     {u"UninstallString", textValue(c.uninstallString)},
        {u"Publisher", textValue(u"Ferovane ApS")},     {u"DisplayIcon", textValue(c.displayIcon)},
        {u"NoRepair", numberValue(1)},                  {u"NoModify", numberValue(1)},
    };
    RegistryKeyHandle key = openKey(root.get(), path, KEY_QUERY_VALUE);
    for (std::size_t i = 0; i < std::size(values); ++i) {
      const RegistryValue stored = readValue(key.get(), values[i].name);
      EXPECT_EQ(stored.type, values[i].value.type);
      EXPECT_EQ(stored.data, values[i].value.data);
    }
    EXPECT_EQ(valueName(key.get(), 6), std::nullopt);
    key.reset();

    removeUninstallEntry(root.get(), product);
    EXPECT_FALSE(test::keyExists(root.get(), path));
    EXPECT_TRUE(test::keyExists(root.get(), kUninstall.substr(0, kUninstall.size() - 1)));
    removeUninstallEntry(root.get(), product);
    ASSERT_EQ(logs.all().size(), 1u);
    EXPECT_EQ(logs.all()[0].text.rfind(u"When uninstalling uninstaller:[2] ", 0), 0u);
    EXPECT_EQ(logs.all()[0].level, kLogWarning);
    EXPECT_EQ(logs.all()[0].group, u"uninst");
  }
}

TEST(RunEntryTest, RemovesOnlyTheGroupsValueAndLogsAMissingOne) {
  const std::u16string runPath = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  RegistryKeyHandle run = createKey(HKEY_CURRENT_USER, runPath, KEY_SET_VALUE | KEY_QUERY_VALUE);
  writeValue(textValue(u"\"C:\\l.exe\""), run.get(), productName(u"TEST"));
  writeValue(textValue(u"\"C:\\m.exe\""), run.get(), productName(u"HEAD"));
  LogCapture logs;
  removeRunEntry(u"TEST");
  EXPECT_THROW(readValue(run.get(), productName(u"TEST")), IoError);
  EXPECT_NO_THROW(readValue(run.get(), productName(u"HEAD")));
  EXPECT_TRUE(logs.all().empty());
  removeRunEntry(u"TEST");
  ASSERT_EQ(logs.all().size(), 1u);
  EXPECT_EQ(logs.all()[0].text.rfind(u"Could not delete startup entry: [2] ", 0), 0u);
  EXPECT_EQ(logs.all()[0].level, kLogWarning | 0x80);
  EXPECT_EQ(logs.all()[0].group, u"FeroProto");
  deleteValue(run.get(), productName(u"HEAD"));
}

const std::u16string kRecord = u"Software\\Ferovane\\Ferovane Streaming ServicesTEST\\Demo Version";

XmlNodePtr recordWithChildren(std::size_t count) {
  XmlNodePtr record = XmlNode::create(u"e");
  record->setAttribute(u"a", u"1");
  record->setAttribute(u"b", u"2");
  for (std::size_t i = 0; i < count; ++i) {
    XmlNodePtr child = record->addElement(u"x");
    child->setAttribute(u"i", fromAscii(std::to_string(i)));
    child->addElement(u"y")->setAttribute(u"deep", u"yes");
  }
  return record;
}

TEST(InstallRecordTest, RoundTripKeepsForeignEntriesAndDropsStaleOnes) {
  TestKey root(u"InstallRecord");
  // What an earlier record with 13 children and other software left behind.
  writeInstallRecord(u"TEST", root.get(), *recordWithChildren(13));
  {
    RegistryKeyHandle key = openKey(root.get(), kRecord, KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
    writeValue(textValue(u"old"), key.get(), u"c");
    writeValue(textValue(u"foreign"), key.get(), u"my value");
    createKey(key.get(), u"7 x", KEY_READ);
    createKey(key.get(), u"Other", KEY_READ);
  }
  writeInstallRecord(u"TEST", root.get(), *recordWithChildren(12));

  RegistryKeyHandle key = openKey(root.get(), kRecord, KEY_QUERY_VALUE);
  EXPECT_THROW(readValue(key.get(), u"c"), IoError);
  EXPECT_EQ(valueText(readValue(key.get(), u"my value")), u"foreign");
  Keys expectedKeys;
  for (int i = 0; i < 12; ++i) {
    const std::u16string child = (i < 10 ? u"0" : u"") + fromAscii(std::to_string(i)) + u" x";
    expectedKeys.push_back(child);
    expectedKeys.push_back(child + u"\\00 y");
  }
  expectedKeys.push_back(u"7 x");
  expectedKeys.push_back(u"Other");
  std::sort(expectedKeys.begin(), expectedKeys.end());
  EXPECT_EQ(keysBelow(root.get(), kRecord), expectedKeys);

  const XmlNodePtr read = readInstallRecord(u"TEST", root.get());
  EXPECT_EQ(read->name(), u"e");
  EXPECT_EQ(read->attributes(), (XmlNode::Attributes{{u"a", u"1"}, {u"b", u"2"}}));
  ASSERT_EQ(read->children().size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    const XmlNode& child = *read->children()[i];
    EXPECT_EQ(child.name(), u"x");
    EXPECT_EQ(child.getAttribute(u"i"), fromAscii(std::to_string(i)));
    ASSERT_EQ(child.children().size(), 1u);
    EXPECT_EQ(child.children()[0]->getAttribute(u"deep"), u"yes");
  }
}

TEST(InstallRecordTest, ANumberAnywhereMakesTheReadFail) {
  struct Case {
    std::u16string key, valueName;
  };
  const Case cases[] = {{kRecord, u"count"}, {kRecord, u"not a name"}, {kRecord + u"\\03 x", u"count"}};
  for (const Case& c : cases) {
    TestKey root(u"InstallRecordNumber");
    writeInstallRecord(u"TEST", root.get(), *recordWithChildren(4));
    {
      RegistryKeyHandle key = openKey(root.get(), c.key, KEY_SET_VALUE);
      writeValue(numberValue(1), key.get(), c.valueName);
    }
    try {
      readInstallRecord(u"TEST", root.get());
      ADD_FAILURE() << "no error";
    } catch (const DataError& error) {
      EXPECT_EQ(error.message(), u"A registry entry did not have string type");
    }
  }
}

TEST(InstallRecordTest, AStaleChildHoldingAForeignKeyMakesTheWriteFail) {
  TestKey root(u"InstallRecordStale");
  writeInstallRecord(u"TEST", root.get(), *recordWithChildren(2));
  test::createTestKey(root.get(), kRecord + u"\\01 x\\Foreign");
  EXPECT_THROW(writeInstallRecord(u"TEST", root.get(), *recordWithChildren(1)), IoError);
}

TEST(ProductKeyTest, RemovesTheWholeProductKeyButNotTheVendorKey) {
  TestKey root(u"ProductKey");
  writeInstallRecord(u"TEST", root.get(), *recordWithChildren(3));
  test::createTestKey(root.get(), u"Software\\Ferovane\\Ferovane Streaming ServicesTEST\\Other\\Deeper");
  writeInstallRecord(u"", root.get(), *recordWithChildren(0));
  removeProductKey(root.get(), u"TEST");
  EXPECT_EQ(keysBelow(root.get(), u"Software\\Ferovane"),
            (Keys{u"Ferovane Streaming Services", u"Ferovane Streaming Services\\Demo Version"}));
  EXPECT_THROW(removeProductKey(root.get(), u"TEST"), IoError);
  EXPECT_THROW(readInstallRecord(u"TEST", root.get()), IoError);
  removeProductKey(root.get(), u"");
  EXPECT_TRUE(test::keyExists(root.get(), u"Software\\Ferovane"));
}

bool hasWarning(const LogCapture& logs) {
  for (const test::CapturedLine& line : logs.all()) {
    if ((line.level & 0x7f) == kLogWarning) return true;
  }
  return false;
}

// Another program's key behind a registry link at one of the installer's keys: removing deletes
// the link alone, writing refuses to go through it, and the other program's values and subkeys
// stay as they were. Where the removal ran first, a new record goes into a key of its own.
TEST(ProductKeyTest, ALinkAtOneOfTheInstallersKeysIsNeverFollowed) {
  const std::u16string product = kUninstall + productName(u"TEST");
  struct Case {
    const char* what;
    std::u16string link;
    bool victimHasSubkeys;
    std::function<void(HKEY)> act;
    bool linkStays;
  };
  const Case cases[] = {
      {"product key removed, then a record written", u"Software\\Ferovane\\Ferovane Streaming ServicesTEST", true,
       [](HKEY root) {
         removeProductKey(root, u"TEST");
         writeInstallRecord(u"TEST", root, *recordWithChildren(2));
         EXPECT_EQ(readInstallRecord(u"TEST", root)->children().size(), 2u);
       },
       false},
      {"record written", kRecord, true,
       [](HKEY root) { EXPECT_THROW(writeInstallRecord(u"TEST", root, *recordWithChildren(2)), IoError); }, true},
      {"stale child of the record", kRecord + u"\\02 x", true,
       [](HKEY root) { writeInstallRecord(u"TEST", root, *recordWithChildren(1)); }, false},
      {"uninstall entry written", product, true,
       [](HKEY root) { writeUninstallEntry(parsePath(u"C:\\x\\l.exe"), std::nullopt, productName(u"TEST"), u"N", root); },
       true},
      {"uninstall entry removed", product, false, [](HKEY root) { removeUninstallEntry(root, productName(u"TEST")); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestKey root(u"ProductKeyLink");
    writeInstallRecord(u"TEST", root.get(), *recordWithChildren(3));
    RegDeleteTreeW(root.get(), wide(c.link));
    RegDeleteKeyW(root.get(), wide(c.link));
    test::createTestKey(root.get(), kUninstall.substr(0, kUninstall.size() - 1));
    test::VictimKey victim(u"VictimApp", c.victimHasSubkeys);
    test::RegistryLink link(root.get(), c.link, victim.path());
    ASSERT_TRUE(link.made());
    LogCapture logs;
    try {
      c.act(root.get());
    } catch (const IoError&) {
    }
    EXPECT_TRUE(victim.untouched());
    EXPECT_EQ(test::RegistryLink::isThere(root.get(), c.link), c.linkStays);
    EXPECT_TRUE(hasWarning(logs));
  }
}

}  // namespace
}  // namespace fero
