/*
 * Table-driven tests for the naming and path rules the removal depends on. They cover module ids
 * taken from entry names and their deduplication, file elements read from a parsed module
 * description, and program directories and leftovers picked out by name. They also cover the fixed
 * file names of a group and whether joined paths stay below the installation directory. Each row
 * is checked on its own, so a failure reports the name that caused it.
 */
#include "removal/installed_files.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/xml_reader.h"

namespace fero {
namespace {

TEST(ModuleIdTest, RecognisesEntryNames) {
  struct Case {
    const char16_t* entry;
    const char16_t* text;  // nullptr: not a module file
  };
  // Traced through parseModuleId: "--0-" has hyphens at 0, 1 and 3, so name and version are empty
  // and revision 0 gives "--0". In "a-b--d" the second and third hyphen are adjacent, so the
  // revision is empty.
  const Case cases[] = {
      {u"sua-1010122-0-apferovane.dll", u"sua-1010122-0"},
      {u"SUA-1010122b-3-module.xml", u"sua-1010122B-3"},
      {u"sua-1-007-x.dll", u"sua-1-7"},  // leading zeros are not kept
      {u"a-b-c-d", nullptr},             // revision not a number
      {u"a-b--d", nullptr},              // empty revision
      {u"a-b-1", nullptr},               // only two hyphens
      {u"a-b--1-x", nullptr},            // negative revision
      {u"a-b-1x-c", nullptr},
      {u"a-b-99999999999999999999-c", nullptr},
      {u"--0-", u"--0"},
  };
  for (const Case& c : cases) {
    std::optional<ModuleId> id = parseModuleId(c.entry);
    if (c.text == nullptr) {
      // The message narrows each UTF-16 unit to char, which is enough for these ASCII names.
      EXPECT_FALSE(id.has_value()) << std::string(c.entry, c.entry + std::char_traits<char16_t>::length(c.entry));
    } else {
      ASSERT_TRUE(id.has_value());
      EXPECT_EQ(id->text(), c.text);
    }
  }
}

TEST(ModuleIdTest, CollectsEachIdOnce) {
  std::vector<ModuleId> ids = moduleIdsOf(
      {u"sua-1-0-a.dll", u"custom.ico", u"SUA-1-0-module.xml", u"sua-1-1-a.dll", u"tmp-x", u"sua-1-00-b.dll"});
  // Two ids remain. "SUA-1-0-module.xml" normalises to the first id and "sua-1-00-b.dll" parses to
  // revision 0, while "custom.ico" and "tmp-x" have too few hyphens.
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0].text(), u"sua-1-0");
  EXPECT_EQ(ids[1].text(), u"sua-1-1");
  EXPECT_EQ(ids[0].descriptionName(), u"sua-1-0-module.xml");
}

TEST(ModuleFilesTest, ReadsFileElementsOfTheRoot) {
  XmlNodePtr root = parseXml(std::u16string_view(
      u"<module name='ignored'>"
      u"<file name='a.dll' size='3'/>"
      u"<file/>"
      u"<file name='launcher.exe' launcher3only='true'><file name='nested.dll'/></file>"
      u"<signature name='s.sig'/>"
      u"<file name='b.dat' launcher3only='false'/>"
      u"</module>"));
  std::vector<ModuleFile> files = moduleFilesOf(*root);
  // Three files remain: the element without a name is skipped, and neither the "file" nested in
  // launcher.exe nor the "signature" element is a direct "file" child.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, u"a.dll");
  EXPECT_FALSE(files[0].launcherOnly);
  EXPECT_EQ(files[1].name, u"launcher.exe");
  EXPECT_TRUE(files[1].launcherOnly);
  EXPECT_EQ(files[2].name, u"b.dat");
  EXPECT_FALSE(files[2].launcherOnly);
}

// Stray text between the file elements costs nothing: the files are still found.
TEST(ModuleFilesTest, SkipsTextBetweenFiles) {
  XmlNodePtr root = parseXml(std::u16string_view(u"<module>junk<file name='a.dll'/>more</module>"));
  std::vector<ModuleFile> files = moduleFilesOf(*root);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, u"a.dll");
}

TEST(ModuleFilesTest, MalformedLauncherFlagIsAParseError) {
  XmlNodePtr root = parseXml(std::u16string_view(u"<module><file name='a.dll' launcher3only='yes'/></module>"));
  // "yes" is not accepted as a boolean, so the ParseError from the flag reaches the caller.
  EXPECT_THROW(moduleFilesOf(*root), ParseError);
}

TEST(InstalledFilesTest, RecognisesProgramDirectoriesAndLeftovers) {
  struct Case {
    const char16_t* name;
    bool program;
    bool leftover;
  };
  // Prefixes and most suffixes are checked after folding, so "TMP-upper", "HS_ERR.LOG" and
  // "FER1A2.TMP" are leftovers, while "fer1A2.tmpx" fails its suffix.
  const Case cases[] = {
      {u"FEROPROGRAM-player", true, false},
      {u"feroprogram-x", true, false},
      {u"feroprogram", false, false},
      {u"tmp-anything", false, true},
      {u"TMP-upper", false, true},
      {u"eula.rtf", false, true},
      {u"Eula-de.rtf", false, true},
      {u"eula.RTF", false, false},  // the agreement suffix is case-sensitive
      {u"hs_err_pid12.log", false, true},
      {u"HS_ERR.LOG", false, true},
      {u"fer1A2.tmp", false, true},
      {u"FER1A2.TMP", false, true},
      {u"fer1A2.tmpx", false, false},
      {u"custom.ico", false, false},
  };
  for (const Case& c : cases) {
    std::u16string name = c.name;
    EXPECT_EQ(isProgramDirectoryName(name), c.program) << std::string(name.begin(), name.end());
    EXPECT_EQ(isLeftoverName(name), c.leftover) << std::string(name.begin(), name.end());
  }
}

TEST(InstalledFilesTest, FixedFilesCarryTheGroupInTheClientName) {
  std::vector<std::u16string> names = fixedFileNames(u"TEST");
  ASSERT_EQ(names.size(), 11u);
  EXPECT_EQ(names.front(), u"custom.ico");
  // Index 9 is the client executable, with the group inserted directly before ".exe".
  EXPECT_EQ(names[9], u"FerovaneClientTEST.exe");
  EXPECT_EQ(names.back(), u"cache.xml");
}

TEST(InstalledFilesTest, LiesBelowOnlyForPathsInsideTheDirectory) {
  FilePath dir = FilePath::parse(u"C:\\Users\\A\\Ferovane");
  struct Case {
    const char16_t* child;  // joined to dir
    bool below;
  };
  // Children are joined to dir before the check. "sub\..\a.dll" is expected to end directly in dir
  // and count, while "", "." and "sub\.." come back to dir itself and do not.
  const Case cases[] = {
      {u"a.dll", true},
      {u"sub\\a.dll", true},
      {u"sub\\..\\a.dll", true},
      {u"..\\a.dll", false},
      {u"..\\..\\Windows\\x.dll", false},
      {u"..\\FEROVANE\\a.dll", true},  // back into the same directory, spelled in another case
      {u"", false},                    // the directory itself
      {u".", false},
      {u"sub\\..", false},
  };
  for (const Case& c : cases) {
    std::u16string child = c.child;
    EXPECT_EQ(liesBelow(dir, dir.join(child)), c.below) << std::string(child.begin(), child.end());
  }
  // A different drive fails on the root comparison alone.
  EXPECT_FALSE(liesBelow(dir, FilePath::parse(u"D:\\Users\\A\\Ferovane\\a.dll")));
  EXPECT_FALSE(liesBelow(dir, FilePath::parse(u"C:\\Users\\A\\Ferovane2\\a.dll")));
  // An empty directory has no components, so "a" lies below it, while "..\a" is rejected by the
  // ".." check.
  EXPECT_TRUE(liesBelow(FilePath(), FilePath::parse(u"a")));
  EXPECT_FALSE(liesBelow(FilePath(), FilePath::parse(u"..\\a")));
}

}  // namespace
}  // namespace fero
