/*
 * Drives real message boxes: a second thread waits for the box by its caption, reads the message
 * text from its child windows, then clicks the chosen button while the main thread is blocked in
 * ask. The tests also check the two log lines each call writes, and that silent runs show nothing.
 */
#include "windows/message_box_win.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/log_capture_test_support.h"
#include "windows/dialog_driver_test.h"
#include "windows/guiapi_win.h"

namespace fero {
namespace {

using namespace dialog_test;

class MessageBoxTest : public testing::Test {
 protected:
  std::vector<std::u16string> logLines() const { return log_.texts(); }
  test::LogCapture log_;

  MessageBoxSettings settings(bool silent) {
    return MessageBoxSettings{{{u"InstallDialogCaption", u"Ferovane Setup %1"}, {u"CopyFailed", u"Could not copy %1."}},
                              u"INT", silent};
  }
};

TEST_F(MessageBoxTest, AbortRetryIgnoreBoxReturnsTheButtonClickedAndLogsIt) {
  struct Case {
    int button;
    const char16_t* logged;
    const wchar_t* screenshot;
  } cases[] = {
      {IDRETRY, u"Return values from message box was Retry", L"message_box"},
      {IDIGNORE, u"Return values from message box was 5", nullptr},
      {IDABORT, u"Return values from message box was 3", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    log_.clear();
    bool found = false;
    std::wstring text;
    // The box blocks the calling thread until a button is pressed, so the clicking must happen on
    // another thread.
    std::thread driver([&] {
      HWND box = waitForDialog(L"Ferovane Setup INT");
      // Returning leaves found false, which the assertion after join reports.
      if (box == nullptr) return;
      found = true;
      // The message text is the box's static control; find it among the children.
      for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t buffer[100] = {};
        GetWindowTextW(child, buffer, 100);
        if (std::wstring(buffer).find(L"Could not copy") != std::wstring::npos) text = buffer;
      }
      if (c.screenshot != nullptr) saveScreenshot(box, c.screenshot);
      clickButton(box, c.button);
    });
    MessageBoxPrompt prompt(settings(false));
    int answer = prompt.ask(LocalizedMessage(u"CopyFailed", u"a.dll"), kStyleAbortRetryIgnore, kAnswerIgnore);
    // Joined before checking, so found and text are read only after the driver thread has written
    // them.
    driver.join();
    ASSERT_TRUE(found);
    EXPECT_EQ(answer, c.button);
    EXPECT_EQ(text, L"Could not copy a.dll.");
    ASSERT_EQ(logLines().size(), 2u);
    EXPECT_EQ(logLines()[0], u"Shows messages box CopyFailed a.dll localized Could not copy a.dll.");
    // Named answers such as Retry are logged by name, the others as numbers.
    EXPECT_EQ(logLines()[1], c.logged);
  }
}

TEST_F(MessageBoxTest, SilentRunShowsNothingAndReturnsTheSilentAnswer) {
  int answer = showMessage(settings(true), FixedMessage(u"Reinstall?"), kStyleYesNoCancel, kAnswerYes);
  EXPECT_EQ(answer, kAnswerYes);
  ASSERT_EQ(logLines().size(), 2u);
  EXPECT_EQ(logLines()[0], u"Shows messages box Reinstall? localized Reinstall?");
  // In a silent run the answer is logged as a plain number, here kAnswerYes as 6.
  EXPECT_EQ(logLines()[1],
            u"Does not show messagebox anyway as we are silent - consider user to have selected 6");
}

TEST_F(MessageBoxTest, AbsentTextOrCaptionShowsNothing) {
  // A missing text or caption makes messageBox return 0 without showing a box.
  EXPECT_EQ(messageBox(nullptr, std::nullopt, u"caption", MB_OK), 0);
  EXPECT_EQ(messageBox(nullptr, u"text", std::nullopt, MB_OK), 0);
}

}  // namespace
}  // namespace fero
