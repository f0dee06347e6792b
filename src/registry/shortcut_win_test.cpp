/*
 * Tests shortcut writing end to end against the real shell link object, in a scratch folder below
 * the temporary folder. Each test writes through createShortcut and reads the file back through a
 * separate link object to compare its parts. ScriptedPrompt drives the abort, retry and ignore
 * loop and can change the folder between attempts. The failure cases check the prompt text, its
 * style and silent default, the log line, and what the tracker records.
 */
#include "registry/shortcut_win.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/files_test_support.h"
#include "base/handles.h"
#include "registry/registry_test_support.h"

namespace fero {
namespace {

using test::LogCapture;

// A fresh folder below the temporary folder, removed with its content afterwards.
class ShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = parsePath(tempFolder()).join(u"FerovaneShortcutTest");
    removeAll();
    ASSERT_TRUE(makeDirectory(folder_));
  }
  void TearDown() override { removeAll(); }
  void removeAll() {
    // SHFileOperationW takes a list that ends in a double null; the two extra units end both the
    // one entry and the list.
    std::u16string from = folder_.text() + std::u16string(2, u'\0');
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = wide(from);
    // These flags keep the delete from showing any dialog. The result is ignored, so a missing
    // folder is no failure.
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationW(&op);
  }
  FilePath folder_;
};

struct ReadBack {
  std::u16string target, arguments, workingDirectory, iconPath;
  int iconIndex = -1;
};

ReadBack readShortcut(const FilePath& path) {
  ReadBack result;
  // COM is initialised here and balanced after the inner block, which releases link and file
  // first.
  CoInitialize(nullptr);
  {
    ComPtr<IShellLinkW> link;
    EXPECT_HRESULT_SUCCEEDED(
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.putVoid()));
    ComPtr<IPersistFile> file;
    EXPECT_HRESULT_SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.putVoid()));
    EXPECT_HRESULT_SUCCEEDED(file->Load(wide(path.text()), STGM_READ));
    // Every getter writes into the same buffer. Clearing its first unit keeps a getter that writes
    // nothing from returning the previous part.
    wchar_t text[MAX_PATH] = {};
    link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
    result.target = fromWide(text);
    text[0] = 0;
    link->GetArguments(text, MAX_PATH);
    result.arguments = fromWide(text);
    text[0] = 0;
    link->GetWorkingDirectory(text, MAX_PATH);
    result.workingDirectory = fromWide(text);
    text[0] = 0;
    // iconIndex starts at -1, so a getter that never sets it shows up in the comparison.
    link->GetIconLocation(text, MAX_PATH, &result.iconIndex);
    result.iconPath = fromWide(text);
  }
  CoUninitialize();
  return result;
}

// Answers with a fixed list of buttons, recording each question; a hook may change the world
// before the answer is given.
class ScriptedPrompt : public UserPrompt {
 public:
  explicit ScriptedPrompt(std::vector<int> answers) : answers_(std::move(answers)) {}
  int ask(const Message& message, unsigned style, int silentAnswer) override {
    asked.push_back(message.describe());
    styles.push_back(style);
    silentAnswers.push_back(silentAnswer);
    // The hook runs after the question is recorded and before the answer, so a test can repair the
    // folder that the retry will then find.
    if (beforeAnswer) beforeAnswer();
    // Once the scripted answers run out, the silent answer is returned, as in a silent run; an
    // empty list therefore aborts.
    if (next_ >= answers_.size()) return silentAnswer;
    return answers_[next_++];
  }
  std::vector<std::u16string> asked;
  std::vector<unsigned> styles;
  std::vector<int> silentAnswers;
  std::function<void()> beforeAnswer;

 private:
  std::vector<int> answers_;
  std::size_t next_ = 0;
};

TEST_F(ShortcutTest, WrittenShortcutsReadBackWithTheirParts) {
  const std::u16string dir = folder_.text();
  struct Case {
    ShortcutRequest request;
    ReadBack expected;
  };
  // Requests are listed in ShortcutRequest field order. The third case asks for icon index 7
  // without an icon path, so SetIconLocation is never called and the index reads back as 0.
  const Case cases[] = {
      {{folder_.join(u"launcher.lnk"), dir, dir + u"\\l.exe", u"-inv:startmenu", dir + u"\\custom.ico", 0},
       {dir + u"\\l.exe", u"-inv:startmenu", dir, dir + u"\\custom.ico", 0}},
      {{folder_.join(u"uninstall.lnk"), dir, dir + u"\\l.exe", u"-inv:startmenu -uninstall -launchrunonce:false",
        dir + u"\\l.exe", 1},
       {dir + u"\\l.exe", u"-inv:startmenu -uninstall -launchrunonce:false", dir, dir + u"\\l.exe", 1}},
      // A document target without arguments, and no icon: the index is never set.
      {{folder_.join(u"license.lnk"), dir, dir + u"\\eula.rtf", std::nullopt, std::nullopt, 7},
       {dir + u"\\eula.rtf", u"", dir, u"", 0}},
  };
  CreatedFilesTracker tracker;
  ScriptedPrompt prompt({});
  // One OwnedDirectory is shared by all cases, so no request opens its folder from a known folder.
  const std::shared_ptr<OwnedDirectory> owned = OwnedDirectory::open(folder_, folder_);
  for (const Case& c : cases) {
    ShortcutRequest request = c.request;
    request.folder = owned;
    ASSERT_TRUE(createShortcut(request, tracker, prompt));
    const ReadBack read = readShortcut(c.request.shortcutPath);
    EXPECT_EQ(read.target, c.expected.target);
    EXPECT_EQ(read.arguments, c.expected.arguments);
    EXPECT_EQ(read.workingDirectory, c.expected.workingDirectory);
    EXPECT_EQ(read.iconPath, c.expected.iconPath);
    EXPECT_EQ(read.iconIndex, c.expected.iconIndex);
  }
  EXPECT_TRUE(prompt.asked.empty());
  ASSERT_EQ(tracker.paths().size(), 3u);
  EXPECT_EQ(tracker.paths()[2], folder_.join(u"license.lnk"));
}

TEST_F(ShortcutTest, AShortcutThatCannotBeWrittenIsRetriedSkippedOrAborted) {
  // The shortcut's folder is a file, so the link cannot be saved.
  const FilePath blocker = folder_.join(u"Product");
  const FilePath shortcut = blocker.join(u"Product.lnk");
  // A plain file named Product stands where the shortcut's folder should be. Closing the handle at
  // once leaves just the file.
  FileHandle file(CreateFileW(wide(blocker.text()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  file.reset();
  ASSERT_TRUE(exists(blocker));
  ShortcutRequest request{shortcut, folder_.text(), folder_.text() + u"\\l.exe", u"-inv:startmenu", std::nullopt, 0};
  // No checked folder is given, so every attempt reopens the parent from the known folder; that is
  // what lets a repaired folder succeed on retry.
  request.knownFolder = folder_;

  struct Case {
    const char* name;
    std::vector<int> answers;
    bool fixBeforeRetry;
    bool result;
    bool written;
  };
  const Case cases[] = {
      {"ignore", {kAnswerIgnore}, false, true, false},
      {"silent abort", {}, false, false, false},
      {"retry then ignore", {kAnswerRetry, kAnswerIgnore}, false, true, false},
      {"retry after the folder is fixed", {kAnswerRetry}, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreatedFilesTracker tracker;
    ScriptedPrompt prompt(c.answers);
    if (c.fixBeforeRetry) {
      prompt.beforeAnswer = [&] {
        DeleteFileW(wide(blocker.text()));
        makeDirectory(blocker);
      };
    }
    LogCapture logs;
    EXPECT_EQ(createShortcut(request, tracker, prompt), c.result);
    // Each answer follows one failure. The silent case still asks once, and the repaired case
    // fails once and then writes on retry. For example, retry then ignore means two prompts and
    // two log lines.
    const std::size_t failures = c.fixBeforeRetry ? 1 : std::max<std::size_t>(c.answers.size(), 1);
    ASSERT_EQ(prompt.asked.size(), failures);
    // rfind at 0 tests a prefix: the description starts with the message name and the shortcut
    // path.
    EXPECT_EQ(prompt.asked[0].rfind(u"ErrorWritingFile " + shortcut.text() + u",", 0), 0u);
    EXPECT_EQ(prompt.styles[0], kStyleAbortRetryIgnore);
    EXPECT_EQ(prompt.silentAnswers[0], kAnswerAbort);
    ASSERT_EQ(logs.all().size(), failures);
    EXPECT_EQ(logs.all()[0].text.rfind(u"When writing file " + shortcut.text() + u": ", 0), 0u);
    // The logged text keeps the refusal's reason, here that the folder is not a directory.
    EXPECT_NE(logs.all()[0].text.find(u"it is not a directory"), std::u16string::npos);
    EXPECT_EQ(logs.all()[0].group, u"installer");
    EXPECT_EQ(exists(shortcut), c.written);
    // The shortcut written is recorded for the rollback.
    EXPECT_EQ(tracker.paths(), c.written ? std::vector<FilePath>{shortcut} : std::vector<FilePath>{});
  }
}

// The shortcut's folder is a link to a folder of the user's: nothing is written through it, the
// user is asked as for any shortcut that can't be written, and the user's folder stays as it was.
TEST_F(ShortcutTest, AShortcutFolderThatIsALinkIsNeverWrittenThrough) {
  const FilePath users = folder_.join(u"Documents");
  ASSERT_TRUE(makeDirectory(users));
  const FilePath linked = folder_.join(u"Product");
  // Creating a symbolic link can fail for lack of rights; the test is skipped then.
  if (!test::makeLink(linked, users, true)) GTEST_SKIP() << "no symbolic links here";
  ShortcutRequest request{linked.join(u"Product.lnk"), folder_.text(), folder_.text() + u"\\l.exe", std::nullopt,
                          std::nullopt, 0};
  request.knownFolder = folder_;
  CreatedFilesTracker tracker;
  ScriptedPrompt prompt({kAnswerIgnore});
  EXPECT_TRUE(createShortcut(request, tracker, prompt));
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_NE(prompt.asked[0].find(u"it is a link"), std::u16string::npos);
  EXPECT_TRUE(listNames(users).empty());
  EXPECT_TRUE(tracker.paths().empty());
  test::removeTree(linked);
}

}  // namespace
}  // namespace fero
