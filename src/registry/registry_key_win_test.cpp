#include "registry/registry_key.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/error.h"
#include "registry/registry_test_support.h"

namespace fero {
namespace {

using test::LogCapture;
using test::TestKey;
using Bytes = std::vector<std::uint8_t>;

// The buffer sizes offered to Windows by the reads under test, recorded by the wrappers below.
std::vector<DWORD> gOffered;

LONG WINAPI countingEnumValue(HKEY key, DWORD index, LPWSTR name, LPDWORD length, LPDWORD reserved, LPDWORD type,
                              LPBYTE data, LPDWORD size) {
  gOffered.push_back(*length);
  return RegEnumValueW(key, index, name, length, reserved, type, data, size);
}

LONG WINAPI countingQueryValue(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
  gOffered.push_back(*size);
  return RegQueryValueExW(key, name, reserved, type, data, size);
}

std::string narrowForTrace(const std::u16string& text) { return std::string(text.begin(), text.end()); }

void storeRaw(HKEY key, const std::u16string& name, DWORD type, const Bytes& bytes) {
  ASSERT_EQ(RegSetValueExW(key, wide(name), 0, type, bytes.data(), static_cast<DWORD>(bytes.size())), ERROR_SUCCESS);
}

TEST(RegistryKeyTest, ValueNamesGrowTheirBufferFrom15By4nPlus3) {
  struct Case {
    std::size_t length;
    std::vector<DWORD> offered;  // characters including the terminator
  };
  const Case cases[] = {
      {5, {16}},
      {15, {16}},
      {16, {16, 64}},
      {100, {16, 64, 256}},  // a 100-character name takes three calls
      {300, {16, 64, 256, 1024}},
  };
  for (const Case& c : cases) {
    TestKey key(u"ValueNames");
    const std::u16string name(c.length, u'n');
    storeRaw(key.get(), name, REG_SZ, {0, 0});
    gOffered.clear();
    EXPECT_EQ(registry_detail::valueName(key.get(), 0, countingEnumValue), name) << c.length;
    EXPECT_EQ(gOffered, c.offered) << c.length;
    EXPECT_EQ(valueName(key.get(), 1), std::nullopt);
  }
}

TEST(RegistryKeyTest, ValueDataIsReadExactlyWhateverItsSize) {
  struct Case {
    std::size_t size;
    std::vector<DWORD> offered;
  };
  const Case cases[] = {
      {0, {36}},
      {35, {36}},
      {36, {36, 40}},  // an exact fit is read again: only a shorter answer shows the end
      {37, {36, 41}},
      {5000, {36, 5004}},
  };
  for (const Case& c : cases) {
    TestKey key(u"ValueData");
    Bytes bytes(c.size);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    storeRaw(key.get(), u"v", REG_BINARY, bytes);
    gOffered.clear();
    RegistryValue value = registry_detail::queryValue(key.get(), u"v", countingQueryValue);
    EXPECT_EQ(value.type, static_cast<std::uint32_t>(REG_BINARY)) << c.size;
    EXPECT_EQ(value.data, bytes) << c.size;
    EXPECT_EQ(gOffered, c.offered) << c.size;
  }
}

TEST(RegistryKeyTest, MissingThingsRaiseTheirWindowsCode) {
  TestKey key(u"Missing");
  try {
    readValue(key.get(), u"absent");
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.code(), 2u);
    EXPECT_EQ(error.text().substr(0, 4), u"[2] ");
  }
  try {
    openKey(key.get(), u"absent", KEY_READ);
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.code(), 2u);
  }
  EXPECT_THROW(deleteValue(key.get(), u"absent"), IoError);
  EXPECT_THROW(deleteKey(key.get(), u"absent"), IoError);
}

TEST(RegistryKeyTest, AbsentNamesDoNothing) {
  TestKey key(u"Absent");
  EXPECT_FALSE(openKey(key.get(), std::nullopt, KEY_READ));
  EXPECT_FALSE(createKey(key.get(), std::nullopt, KEY_READ));
  EXPECT_NO_THROW(deleteKey(key.get(), std::nullopt));
  EXPECT_NO_THROW(deleteValue(key.get(), std::nullopt));
  EXPECT_EQ(subKeyName(key.get(), 0), std::nullopt);
}

TEST(RegistryKeyTest, KeysAreCreatedWithTheirParentsEnumeratedAndDeleted) {
  TestKey key(u"Keys");
  createKey(key.get(), u"a\\b\\c", KEY_SET_VALUE);
  createKey(key.get(), u"d", KEY_SET_VALUE);
  RegistryKeyHandle a = openKey(key.get(), u"a", KEY_ENUMERATE_SUB_KEYS | DELETE);
  EXPECT_EQ(subKeyName(a.get(), 0), u"b");
  EXPECT_EQ(subKeyName(a.get(), 1), std::nullopt);
  EXPECT_EQ(subKeyName(key.get(), 0), u"a");
  EXPECT_EQ(subKeyName(key.get(), 1), u"d");
  // A key with a subkey cannot be deleted.
  EXPECT_THROW(deleteKey(key.get(), u"a\\b"), IoError);
  deleteKey(a.get(), u"b\\c");
  deleteKey(a.get(), u"b");
  EXPECT_EQ(subKeyName(a.get(), 0), std::nullopt);
}

// A link at any level of an owned key's path is refused, by the open and the create alike,
// with a WARNING naming the path up to the link; nothing reaches the key it leads to.
TEST(RegistryKeyTest, OwnedKeysAreReachedWithoutFollowingLinks) {
  struct Case {
    std::u16string link, path, refused;
  };
  const Case cases[] = {
      {u"a", u"a\\b\\c", u"a"},
      {u"a\\b", u"a\\b\\c", u"a\\b"},
      {u"a\\b\\c", u"a\\b\\c", u"a\\b\\c"},
  };
  for (const Case& c : cases) {
    for (bool create : {false, true}) {
      SCOPED_TRACE(narrowForTrace(c.path + (create ? u" created" : u" opened")));
      TestKey root(u"OwnedKeys");
      test::createTestKey(root.get(), c.link.substr(0, c.link.rfind(u'\\') == std::u16string::npos ? 0 : c.link.rfind(u'\\')));
      test::VictimKey victim(u"OwnedKeysVictim");
      test::RegistryLink link(root.get(), c.link, victim.path());
      ASSERT_TRUE(link.made());
      LogCapture logs;
      try {
        RegistryKeyHandle key = create ? createOwnedKey(root.get(), c.path, KEY_SET_VALUE | KEY_CREATE_SUB_KEY)
                                       : openOwnedKey(root.get(), c.path, KEY_SET_VALUE);
        ADD_FAILURE() << "went through the link";
        writeValue(textValue(u"x"), key.get(), u"Written");
      } catch (const IoError& error) {
        EXPECT_EQ(error.code(), kErrorStoppedOnLink);
      }
      EXPECT_EQ(logs.count(u"Refuses to use the registry key " + c.refused + u": it is a link"), 1);
      EXPECT_TRUE(victim.untouched());
      EXPECT_TRUE(test::RegistryLink::isThere(root.get(), c.link));
    }
  }
  TestKey root(u"OwnedKeysPlain");
  createOwnedKey(root.get(), u"a\\b", KEY_SET_VALUE);
  RegistryKeyHandle b = openOwnedKey(root.get(), u"a\\b", KEY_SET_VALUE);
  writeValue(textValue(u"x"), b.get(), u"v");
  EXPECT_TRUE(test::keyExists(root.get(), u"a\\b"));
}

// Deleting an owned key that is a link deletes the link and never what it leads to, which the
// plain name-based deletion does.
TEST(RegistryKeyTest, DeletingAKeyThatIsALinkDeletesTheLinkAlone) {
  TestKey root(u"DeleteLink");
  test::VictimKey victim(u"DeleteLinkVictim", false);
  test::RegistryLink link(root.get(), u"l", victim.path());
  ASSERT_TRUE(link.made());
  LogCapture logs;
  deleteOwnedKey(root.get(), u"l");
  EXPECT_FALSE(test::RegistryLink::isThere(root.get(), u"l"));
  EXPECT_TRUE(victim.untouched());
  EXPECT_EQ(logs.count(u"The registry key l is a link; deletes the link alone, not what it leads to"), 1);
  test::createTestKey(root.get(), u"plain");
  deleteOwnedKey(root.get(), u"plain");
  EXPECT_FALSE(test::keyExists(root.get(), u"plain"));
  EXPECT_THROW(deleteOwnedKey(root.get(), u"plain"), IoError);
}

TEST(RegistryKeyTest, WrittenValuesReadBackWithTypeAndBytes) {
  TestKey key(u"Values");
  const RegistryValue values[] = {textValue(u"abc"), textValue(u""), numberValue(1), numberValue(0xFFFFFFFF)};
  for (const RegistryValue& value : values) {
    writeValue(value, key.get(), u"v");
    RegistryValue read = readValue(key.get(), u"v");
    EXPECT_EQ(read.type, value.type);
    EXPECT_EQ(read.data, value.data);
  }
  writeValue(textValue(u"default"), key.get(), u"");
  EXPECT_EQ(valueText(readValue(key.get(), u"")), u"default");
}

TEST(RegistryKeyTest, TextValuesKeepWhatWasStored) {
  TestKey key(u"Texts");
  storeRaw(key.get(), u"bare", REG_SZ, {0x61, 0, 0x62, 0});
  storeRaw(key.get(), u"twice", REG_SZ, {0x61, 0, 0, 0, 0, 0});
  EXPECT_EQ(valueText(readValue(key.get(), u"bare")), u"ab");
  EXPECT_EQ(valueText(readValue(key.get(), u"twice")), std::u16string(u"a\0", 2));
}

TEST(RegistryKeyTest, ExpandableTextsExpandEnvironmentReferences) {
  const std::u16string longText(500, u'x');
  ASSERT_TRUE(SetEnvironmentVariableW(L"FEROTEST_SHORT", L"s"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"FEROTEST_LONG", wide(longText)));
  struct Case {
    std::u16string stored;
    std::u16string expanded;
  };
  const Case cases[] = {
      {u"plain", u"plain"},
      {u"", u""},
      {u"%FEROTEST_SHORT%\\dir", u"s\\dir"},
      {u"a%FEROTEST_LONG%b", u"a" + longText + u"b"},
      {u"%FEROTEST_UNSET%", u"%FEROTEST_UNSET%"},
  };
  for (const Case& c : cases) {
    RegistryValue value = textValue(c.stored);
    value.type = kRegExpandSz;
    EXPECT_EQ(valueText(value), c.expanded) << std::string(c.stored.begin(), c.stored.end());
  }
  // A plain text is never expanded.
  EXPECT_EQ(valueText(textValue(u"%FEROTEST_SHORT%")), u"%FEROTEST_SHORT%");
  SetEnvironmentVariableW(L"FEROTEST_SHORT", nullptr);
  SetEnvironmentVariableW(L"FEROTEST_LONG", nullptr);
}

TEST(RegistryKeyTest, TextOfANumberIsAnAssertionFailure) {
  LogCapture logs;
  EXPECT_THROW(valueText(numberValue(7)), DataError);
  ASSERT_EQ(logs.all().size(), 1u);
  EXPECT_EQ(logs.all()[0].level, kLogError);
  EXPECT_EQ(logs.all()[0].group, u"assert");
  EXPECT_EQ(logs.all()[0].text.substr(0, 16), u"Assertion failed");
}

}  // namespace
}  // namespace fero
