#include "removal/uninstaller_win.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include "base/handles.h"
#include "base/xml_node.h"
#include "registry/product_registration_win.h"
#include "removal/removal_test_support.h"

namespace fero {
namespace {

// An installation directory inside a scratch folder, so that files "outside" it can be made.
class InstallationFixture : public ::testing::Test {
 protected:
  InstallationFixture() : scratch_(u"Uninstaller"), dir_(scratch_.path().join(u"install")) { makeDirectory(dir_); }

  void create(const std::u16string& relative, const std::string& bytes = "x") {
    FilePath path = dir_.join(relative);
    if (!exists(*path.parent())) makeDirectory(*path.parent());
    writeFile(path, bytes);
  }
  bool present(const std::u16string& relative) const { return exists(dir_.join(relative)); }
  void remove(const std::vector<std::u16string>& extraNames = {}) {
    removeInstalledFiles(dir_, remover_, u"RMT", extraNames);
  }

  ScratchDirectory scratch_;
  FilePath dir_;
  FileRemover remover_;
  LogCapture capture_;
};

TEST_F(InstallationFixture, FreshMachineRemovesNothingAndDefersNothing) {
  test::removeTree(dir_);
  remove();
  EXPECT_TRUE(capture_.has(u"Tries to uninstall from directory " + dir_.text()));
  EXPECT_EQ(capture_.count(u"File " + dir_.join(u"custom.ico").text() + u" did not exists"), 1);
  EXPECT_EQ(capture_.count(u"File " + dir_.join(u"FerovaneClientRMT.exe").text() + u" did not exists"), 1);
  EXPECT_EQ(capture_.count(u"Directory " + dir_.text() + u" did not exists"), 1);
  EXPECT_TRUE(remover_.deferred().empty());
}

TEST_F(InstallationFixture, RemovesLeftoversFixedFilesAndExtraNames) {
  struct Entry {
    const char16_t* name;
    bool removed;
  };
  const Entry entries[] = {
      {u"tmp-download", true},      {u"eula.rtf", true},         {u"Eula-de.rtf", true},
      {u"eula-fr.RTF", false},       {u"hs_err_pid4.log", true},  {u"fer1A.tmp", true},
      {u"custom.ico", true},        {u"cache.xml", true},        {u"FerovaneClientRMT.exe", true},
      {u"FerovaneClient.exe", false}, {u"notes.txt", false},     {u"bin\\extra.dll", true},
      {u"plugin.dll", true},
  };
  for (const Entry& entry : entries) create(entry.name);
  writeFile(scratch_.path().join(u"victim.dll"), "keep");
  remove({u"bin\\extra.dll", u"\\plugin.dll", u"..\\victim.dll", u"bin\\..\\..\\victim.dll"});
  for (const Entry& entry : entries) EXPECT_EQ(present(entry.name), !entry.removed) << narrow(entry.name);
  EXPECT_TRUE(exists(scratch_.path().join(u"victim.dll")));
  // Files that aren't the product's stay, and so does the directory; with nothing of the
  // product's left in it, it is not queued for the restart.
  EXPECT_TRUE(remover_.deferred().empty());
}

TEST_F(InstallationFixture, ModuleDescriptionKeepsLauncherFiles) {
  create(u"sua-1010122-0-module.xml",
         "<module><file name='apferovane.dll'/><file name='launcher.exe' launcher3only='true'/>"
         "<file name='data.bin' launcher3only='false'/></module>");
  create(u"sua-1010122-0-apferovane.dll");
  create(u"sua-1010122-0-launcher.exe");
  create(u"sua-1010122-0-data.bin");
  remove();
  EXPECT_FALSE(present(u"sua-1010122-0-module.xml"));
  EXPECT_FALSE(present(u"sua-1010122-0-apferovane.dll"));
  EXPECT_FALSE(present(u"sua-1010122-0-data.bin"));
  EXPECT_TRUE(present(u"sua-1010122-0-launcher.exe"));
  EXPECT_TRUE(remover_.deferred().empty());
}

TEST_F(InstallationFixture, UnreadableModuleDescriptionLosesOnlyItsFileList) {
  struct Case {
    const char16_t* description;  // the name the description is stored under
    std::string content;
    const char16_t* logPrefix;
  };
  const Case cases[] = {
      {u"abc-2-0-module.xml", "<module><file name='a.dll'>", u"When parsing module.xml for module abc-2-0: "},
      {u"abc-2-0-module.xml", "<module><file name='a.dll' launcher3only='maybe'/></module>",
       u"When parsing module.xml for module abc-2-0: "},
      // Leading zeros are dropped from the id, so this description is looked up as abc-2-0.
      {u"abc-2-00-module.xml", "<module><file name='a.dll'/></module>", u"When reading module.xml for module abc-2-0: "},
  };
  for (const Case& c : cases) {
    test::removeTree(dir_);
    makeDirectory(dir_);
    LogCapture capture;
    create(c.description, c.content);
    create(u"abc-2-0-a.dll");
    remove();
    EXPECT_TRUE(capture.has(c.logPrefix)) << c.content;
    EXPECT_TRUE(present(u"abc-2-0-a.dll")) << c.content;
    for (const CapturedLine& line : capture.all()) {
      if (line.text.rfind(u"When ", 0) == 0 && line.text.find(u"module.xml") != std::u16string::npos) {
        EXPECT_EQ(line.level, kLogWarning);
      }
    }
  }
}

// A description or file list larger than any real one (1 GB here, a sparse file) is malformed:
// it is not read into memory, and only its own list is lost.
TEST_F(InstallationFixture, OversizedDescriptionsAndListsAreMalformed) {
  auto makeHuge = [this](const std::u16string& relative) {
    create(relative, "<module><file name='a.dll'/></module>\r\n");
    FileHandle file(CreateFileW(wide(dir_.join(relative).text()), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size;
    size.QuadPart = 1LL << 30;
    ASSERT_TRUE(SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()));
  };
  makeHuge(u"big-1-0-module.xml");
  create(u"big-1-0-a.dll");
  makeHuge(u"FEROPROGRAM-big\\content.txt");
  create(u"FEROPROGRAM-big\\a.dll");
  remove();
  EXPECT_TRUE(present(u"big-1-0-a.dll"));
  EXPECT_TRUE(present(u"FEROPROGRAM-big\\a.dll"));
  EXPECT_FALSE(present(u"big-1-0-module.xml"));
  EXPECT_FALSE(present(u"FEROPROGRAM-big\\content.txt"));
  for (const std::u16string& line :
       {u"When parsing module.xml for module big-1-0: " + dir_.join(u"big-1-0-module.xml").text() +
            u": more than 1048576 bytes",
        u"Could not read " + dir_.join(u"FEROPROGRAM-big\\content.txt").text() + u": " +
            dir_.join(u"FEROPROGRAM-big\\content.txt").text() + u": more than 1048576 bytes"}) {
    bool warned = false;
    for (const CapturedLine& captured : capture_.all()) warned |= captured.text == line && captured.level == kLogWarning;
    EXPECT_TRUE(warned) << narrow(line);
  }
}

TEST_F(InstallationFixture, ProgramDirectoryWithHeaderOnlyLosesItsContentFileAndItself) {
  create(u"FEROPROGRAM-player\\content.txt", "name,size\r\n");
  create(u"feroprogram-tools\\content.txt", "header\r\nbin.dll,12\r\n\r\nsub\\x.dat\r\n");
  create(u"feroprogram-tools\\bin.dll");
  create(u"feroprogram-tools\\sub\\x.dat");
  remove();
  EXPECT_FALSE(present(u"FEROPROGRAM-player"));
  EXPECT_TRUE(capture_.has(u"Tries to delete program in FEROPROGRAM-player"));
  EXPECT_FALSE(present(u"feroprogram-tools\\bin.dll"));
  EXPECT_FALSE(present(u"feroprogram-tools\\sub\\x.dat"));
  EXPECT_FALSE(present(u"feroprogram-tools\\content.txt"));
  // Its subdirectory is not in the list, so the program directory stays until the restart.
  EXPECT_TRUE(present(u"feroprogram-tools\\sub"));
}

// Names from content lists and module descriptions come from files this installer didn't
// write; none of them may reach a file outside the installation directory.
TEST_F(InstallationFixture, NamesThatClimbOutOfTheDirectoryAreRefused) {
  FilePath victim = scratch_.path().join(u"victim.txt");
  writeFile(victim, "keep");
  create(u"FEROPROGRAM-p\\content.txt", "header\r\n..\\..\\victim.txt\r\nown.dll\r\n");
  create(u"FEROPROGRAM-p\\own.dll");
  create(u"mod-1-0-module.xml",
         "<module><file name='..\\..\\..\\victim.txt'/><file name='x\\..\\..\\victim.txt'/>"
         "<file name='own.dll'/></module>");
  create(u"mod-1-0-own.dll");
  remove();
  EXPECT_TRUE(exists(victim));
  EXPECT_FALSE(present(u"FEROPROGRAM-p\\own.dll"));
  EXPECT_FALSE(present(u"mod-1-0-own.dll"));
  EXPECT_EQ(capture_.count(u"Refuses to delete " + victim.text()), 3);
  for (const CapturedLine& line : capture_.all()) {
    if (line.text.rfind(u"Refuses", 0) == 0) {
      EXPECT_EQ(line.level, kLogWarning);
    }
  }
}

// A folder and a file of the user's that lie outside the installation directory, and links to
// them inside it.
class LinkedInstallation : public InstallationFixture {
 protected:
  void SetUp() override {
    makeDirectory(private_);
    writeFile(private_.join(u"thesis.docx"), "thesis");
    writeFile(private_.join(u"content.txt"), "header\r\nthesis.docx\r\n");
    writeFile(private_.join(u"tmp-notes.txt"), "notes");
    writeFile(victim_, "keep");
    if (!test::makeLink(dir_.join(u"tmp-album"), private_, true)) GTEST_SKIP() << "no symbolic links here";
  }
  void link(const std::u16string& relative, const FilePath& target, bool directory = true) {
    ASSERT_TRUE(test::makeLink(dir_.join(relative), target, directory)) << narrow(relative);
  }
  void expectUserDataUntouched() {
    for (const char16_t* name : {u"thesis.docx", u"content.txt", u"tmp-notes.txt"}) {
      EXPECT_TRUE(exists(private_.join(name))) << narrow(name);
    }
    EXPECT_EQ(test::readFile(victim_), "keep");
  }
  int warnings(const std::u16string& prefix) {
    int count = 0;
    for (const CapturedLine& line : capture_.all()) {
      if (line.level == kLogWarning && line.text.rfind(prefix, 0) == 0) ++count;
    }
    return count;
  }

  FilePath private_ = scratch_.path().join(u"Private");
  FilePath victim_ = scratch_.path().join(u"victim.txt");
};

// Every rule that names a path (content lists, module descriptions, leftovers, extra names)
// stops at a link below the installation directory; the installation's own files still go.
TEST_F(LinkedInstallation, RulesNeverFollowALink) {
  create(u"FEROPROGRAM-own\\content.txt", "header\r\nlink\\thesis.docx\r\nown.dll\r\n");
  create(u"FEROPROGRAM-own\\own.dll");
  link(u"FEROPROGRAM-own\\link", private_);
  link(u"FEROPROGRAM-linked", private_);
  create(u"sua-1-0-module.xml", "<module><file name='dir\\thesis.docx'/><file name='own.dll'/></module>");
  create(u"sua-1-0-own.dll");
  link(u"sua-1-0-dir", private_);
  link(u"eula-old.rtf", victim_, false);
  link(u"setup.cfg", victim_, false);
  link(u"extra", private_);

  remove({u"extra\\thesis.docx"});

  expectUserDataUntouched();
  EXPECT_FALSE(present(u"FEROPROGRAM-own\\own.dll"));
  EXPECT_FALSE(present(u"FEROPROGRAM-own\\content.txt"));
  EXPECT_FALSE(present(u"sua-1-0-own.dll"));
  EXPECT_FALSE(present(u"sua-1-0-module.xml"));
  const std::u16string refusedFiles[] = {
      u"FEROPROGRAM-own\\link\\thesis.docx", u"sua-1-0-dir\\thesis.docx", u"tmp-album", u"eula-old.rtf",
      u"setup.cfg", u"extra\\thesis.docx",
  };
  for (const std::u16string& name : refusedFiles) {
    EXPECT_EQ(warnings(u"Refuses to delete file " + dir_.join(name).text() + u": "), 1) << narrow(name);
  }
  EXPECT_EQ(warnings(u"Refuses to enter " + dir_.join(u"FEROPROGRAM-linked").text()), 1);
  EXPECT_FALSE(capture_.has(u"Successfully deleted file " + private_.text()));
  // What stays is never moved aside or queued as a file; the directory waits for the restart.
  for (const std::u16string& entry : remover_.deferred()) EXPECT_EQ(entry[0], u'd') << narrow(entry);
}

// An installation directory that is itself a link is not cleaned at all.
TEST_F(LinkedInstallation, InstallationDirectoryThatIsALinkIsNotCleaned) {
  test::removeTree(dir_);
  link(u"", private_);
  remove();
  expectUserDataUntouched();
  EXPECT_EQ(warnings(u"Refuses to clean " + dir_.text() + u": it is a link"), 1);
  EXPECT_TRUE(remover_.deferred().empty());
}

// A directory whose name matches a file rule is skipped: never deleted, moved or deferred.
TEST_F(InstallationFixture, DirectoriesMatchedByFileRulesAreSkipped) {
  create(u"tmp-album\\photo.jpg");
  create(u"custom.ico\\inside.txt");
  create(u"FEROPROGRAM-p\\content.txt", "header\r\nsub\r\nown.dll\r\n");
  create(u"FEROPROGRAM-p\\sub\\keep.dat");
  create(u"FEROPROGRAM-p\\own.dll");
  writeFile(dir_.join(u"FEROPROGRAM-file"), "a file, not a program directory");
  remove();
  for (const char16_t* kept : {u"tmp-album\\photo.jpg", u"custom.ico\\inside.txt", u"FEROPROGRAM-p\\sub\\keep.dat",
                               u"FEROPROGRAM-file"}) {
    EXPECT_TRUE(present(kept)) << narrow(kept);
  }
  EXPECT_FALSE(present(u"FEROPROGRAM-p\\own.dll"));
  for (const char16_t* skipped : {u"tmp-album", u"custom.ico", u"FEROPROGRAM-p\\sub"}) {
    EXPECT_TRUE(capture_.has(u"Refuses to delete " + dir_.join(skipped).text() + u": it is a directory, not a file"))
        << narrow(skipped);
  }
  EXPECT_TRUE(capture_.has(u"Refuses to enter " + dir_.join(u"FEROPROGRAM-file").text() + u": it is not a directory"));
  for (const std::u16string& entry : remover_.deferred()) EXPECT_EQ(entry[0], u'd') << narrow(entry);
}

std::optional<FilePath> folderOf(int csidl) { return shellFolder(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT); }

bool userKeyExists(const std::u16string& path) {
  RegistryKeyHandle key;
  return RegOpenKeyExW(HKEY_CURRENT_USER, wide(path), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// Shortcuts of every language go, and so do the product's registry entries and its per-user
// temporary folder.
TEST(UninstallerTest, RemovesShortcutsRegistrationAndTheTemporaryFolder) {
  std::optional<FilePath> programs = folderOf(CSIDL_PROGRAMS);
  std::optional<FilePath> desktop = folderOf(CSIDL_DESKTOPDIRECTORY);
  std::optional<FilePath> local = folderOf(CSIDL_LOCAL_APPDATA);
  ASSERT_TRUE(programs && desktop && local);
  RemovalTarget target;
  target.group = u"RMTSC";
  target.webDomain = u"example.com";
  target.shortcutNameSets = {{u"Ferovane %1", u"Licence", u"Uninstall Ferovane %1"},
                             {u"Ferovane %1 (de)", u"Lizenz", u"Ferovane %1 entfernen"}};
  std::vector<FilePath> files = {
      programs->join(u"Ferovane RMTSC\\Ferovane RMTSC.lnk"),
      programs->join(u"Ferovane RMTSC\\Licence.lnk"),
      programs->join(u"Ferovane RMTSC\\Uninstall Ferovane RMTSC.lnk"),
      programs->join(u"Ferovane RMTSC (de)\\Lizenz.lnk"),
      desktop->join(u"Ferovane RMTSC (de).lnk"),
  };
  FilePath temp = local->join(u"Ferovane\\Ferovane Streaming ServicesRMTSC\\Temp");
  for (const FilePath& dir : {programs->join(u"Ferovane RMTSC"),
                              programs->join(u"Ferovane RMTSC (de)"), local->join(u"Ferovane"), *temp.parent(), temp}) {
    makeDirectory(dir);
  }
  for (const FilePath& file : files) writeFile(file, "lnk");
  writeFile(temp.join(u"tmp-1"), "t");
  writeFile(temp.join(u"TMP-2"), "t");

  writeInstallRecord(u"RMTSC", HKEY_CURRENT_USER, *XmlNode::create(u"e"));
  writeUninstallEntry(FilePath::parse(u"C:\\x\\FerovaneClient.exe"), std::nullopt, u"Ferovane Streaming ServicesRMTSC",
                      u"Ferovane RMTSC", HKEY_CURRENT_USER);
  ASSERT_TRUE(userKeyExists(u"Software\\Ferovane\\Ferovane Streaming ServicesRMTSC\\Demo Version"));

  LogCapture capture;
  FileRemover remover;
  removeShortcutsAndRegistration(remover, target);

  for (const FilePath& file : files) EXPECT_FALSE(exists(file)) << narrow(file.text());
  EXPECT_FALSE(exists(programs->join(u"Ferovane RMTSC")));
  EXPECT_FALSE(exists(programs->join(u"Ferovane RMTSC (de)")));
  EXPECT_FALSE(exists(*temp.parent()));
  EXPECT_FALSE(userKeyExists(u"Software\\Ferovane\\Ferovane Streaming ServicesRMTSC"));
  EXPECT_FALSE(
      userKeyExists(u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ferovane Streaming ServicesRMTSC"));
  EXPECT_TRUE(capture.has(u"Uninstalls activex component."));
  EXPECT_FALSE(capture.has(u"When deleting our registration keys: "));
}

// The product's per-user temporary folder loses its "tmp-" files only: a folder named like one
// stays, and a temporary folder that is a link is not cleaned.
TEST(UninstallerTest, TheTemporaryFolderKeepsFoldersAndIsNotFollowed) {
  std::optional<FilePath> local = folderOf(CSIDL_LOCAL_APPDATA);
  ASSERT_TRUE(local);
  RemovalTarget target;
  target.group = u"RMTTMP";
  FilePath product = local->join(u"Ferovane\\Ferovane Streaming ServicesRMTTMP");
  FilePath temp = product.join(u"Temp");
  ScratchDirectory elsewhere(u"UninstallerTempTarget");
  writeFile(elsewhere.path().join(u"tmp-mine.txt"), "mine");
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "linked" : "folder");
    makeDirectory(local->join(u"Ferovane"));
    makeDirectory(product);
    if (linked) {
      if (!test::makeLink(temp, elsewhere.path(), true)) GTEST_SKIP() << "no symbolic links here";
    } else {
      makeDirectory(temp);
      makeDirectory(temp.join(u"tmp-folder"));
      writeFile(temp.join(u"tmp-folder\\keep.txt"), "keep");
      writeFile(temp.join(u"tmp-file"), "t");
    }
    LogCapture capture;
    FileRemover remover;
    removeShortcutsAndRegistration(remover, target);
    if (linked) {
      EXPECT_TRUE(capture.has(u"Refuses to clean " + temp.text() + u": it is a link"));
      EXPECT_EQ(test::readFile(elsewhere.path().join(u"tmp-mine.txt")), "mine");
    } else {
      EXPECT_FALSE(exists(temp.join(u"tmp-file")));
      EXPECT_EQ(test::readFile(temp.join(u"tmp-folder\\keep.txt")), "keep");
      EXPECT_TRUE(capture.has(u"Refuses to delete " + temp.join(u"tmp-folder").text() + u": it is a directory"));
    }
    for (const std::u16string& entry : remover.deferred()) EXPECT_EQ(entry[0], u'd') << narrow(entry);
    test::removeTree(product);
  }
  test::removeTree(local->join(u"Ferovane"));
}

// The removal's folder is swapped for a link to the user's folder after the removal started:
// a helper process waits until the removal has read the folder (its first log line after the
// listing) and swaps it. What the removal deletes afterwards is still in its own folder.
namespace race {
HANDLE go = nullptr;
HANDLE done = nullptr;
bool swapped = false;
void swapOnFirstRead(const LogCall& call) {
  std::u16string_view text = call.hasText ? call.text : call.description;
  if (swapped || text.rfind(u"When parsing module.xml", 0) != 0) return;
  swapped = true;
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(done, 30000), WAIT_OBJECT_0) << "the helper did not swap the folder";
}
}  // namespace race

TEST(UninstallerTest, FolderSwappedForALinkDuringTheRemovalKeepsTheUsersFiles) {
  ScratchDirectory scratch(u"UninstallerRace");
  const FilePath dir = scratch.path().join(u"install");
  const FilePath away = scratch.path().join(u"away");
  const FilePath user = scratch.path().join(u"Documents");
  makeDirectory(dir);
  makeDirectory(user);
  const std::u16string names[] = {u"sua-1-0-module.xml", u"tmp-upload.part", u"eula.rtf", u"setup.cfg", u"cache.xml"};
  for (const std::u16string& name : names) {
    writeFile(dir.join(name), "not a module description");
    writeFile(user.join(name), "the user's");
  }
  const std::u16string goName = u"FerovaneRemovalSwap" + toDecimal(GetCurrentProcessId());
  HelperProcess helper(helperProgram(), {u"swap", dir.text(), away.text(), user.text(), goName, u"EVENT"});
  UniqueHandleNull go(OpenEventW(EVENT_MODIFY_STATE, FALSE, wide(goName)));
  UniqueHandleNull done(OpenEventW(SYNCHRONIZE, FALSE, wide(goName + u"-done")));
  ASSERT_TRUE(go && done);
  race::go = go.get();
  race::done = done.get();
  race::swapped = false;

  setLogHandler(&race::swapOnFirstRead);
  FileRemover remover;
  removeInstalledFiles(dir, remover, u"RMT", {});
  setLogHandler(nullptr);

  ASSERT_TRUE(race::swapped);
  for (const std::u16string& name : names) {
    EXPECT_EQ(test::readFile(user.join(name)), "the user's") << narrow(name);
  }
  test::removeTree(dir);
}

// A link above the product's temporary folder (the product's own folder below LocalAppData
// leading to the user's profile) is refused: the user's "tmp-" files and Temp folder stay.
TEST(UninstallerTest, LinkAboveTheTemporaryFolderIsNotFollowed) {
  std::optional<FilePath> local = folderOf(CSIDL_LOCAL_APPDATA);
  ASSERT_TRUE(local);
  RemovalTarget target;
  target.group = u"RMTLNK";
  const FilePath vendor = local->join(u"Ferovane");
  const FilePath product = vendor.join(u"Ferovane Streaming ServicesRMTLNK");
  ScratchDirectory profile(u"UninstallerProfile");
  makeDirectory(profile.path().join(u"Temp"));
  writeFile(profile.path().join(u"Temp\\tmp-draft.txt"), "the user's");
  makeDirectory(vendor);
  if (!test::makeLink(product, profile.path(), true)) GTEST_SKIP() << "no symbolic links here";

  LogCapture capture;
  FileRemover remover;
  removeShortcutsAndRegistration(remover, target);

  EXPECT_EQ(test::readFile(profile.path().join(u"Temp\\tmp-draft.txt")), "the user's");
  EXPECT_TRUE(isDirectory(profile.path().join(u"Temp")));
  EXPECT_TRUE(capture.has(u"Refuses to clean " + product.join(u"Temp").text() + u": it is a link"));
  test::removeTree(product);
  test::removeTree(vendor);
}

// Installed straight into a folder that other programs use too (LocalLow), the removal deletes
// the product's own names only: other programs' files named like the leftover rules, and the
// folder itself, stay.
TEST_F(InstallationFixture, SharedFolderKeepsOtherProgramsFiles) {
  const std::u16string others[] = {u"hs_err_pid4242.log", u"setup.cfg", u"cache.xml", u"gc.log",
                                   u"eula-othergame.rtf", u"tmp-upload.part"};
  for (const std::u16string& name : others) create(name, "theirs");
  create(u"eula.rtf");
  create(u"ferolauncher-global.txt");
  create(u"FerovaneClientRMT.exe");
  removeInstalledFiles(dir_, remover_, u"RMT", {}, true);
  for (const std::u16string& name : others) EXPECT_EQ(test::readFile(dir_.join(name)), "theirs") << narrow(name);
  EXPECT_FALSE(present(u"eula.rtf"));
  EXPECT_FALSE(present(u"ferolauncher-global.txt"));
  EXPECT_FALSE(present(u"FerovaneClientRMT.exe"));
  EXPECT_TRUE(isDirectory(dir_));
  EXPECT_TRUE(remover_.deferred().empty());
}

// A folder that stays because something else is in it is not queued for restart: only a folder
// holding something that was deferred is.
TEST_F(InstallationFixture, FolderIsQueuedForRestartOnlyWhenSomethingInItWas) {
  create(u"notes.txt", "the user's");
  remove();
  EXPECT_TRUE(isDirectory(dir_));
  EXPECT_TRUE(remover_.deferred().empty());
}

}  // namespace
}  // namespace fero
