/*
 * Drives the real agreement and offer dialogs from a second thread and checks what they return,
 * how they open and how they resize. The test thread blocks in the dialog's modal loop while a
 * driver thread finds the window by its title, reads or changes it, then closes it by posting a
 * click, key or close-box message. Whatever the driver records is checked only after the dialog
 * has closed and the driver has been joined.
 */
#include "windows/agreement_dialog_win.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/log_capture_test_support.h"
#include "windows/dialog_driver_test.h"
#include "windows/guiapi_win.h"

namespace fero {
namespace {

using namespace dialog_test;

// The text opens with the bold heading, so a control in rich text mode shows "Licence agreement"
// first, while one showing the source would start with RTF markup.
const char16_t kRtf[] =
    u"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20{\\b Licence agreement}\\par\\par "
    u"Lorem ipsum dolor sit amet, consectetur adipiscing elit.\\par Second paragraph of the licence.\\par}";

AgreementDialogTexts texts(const std::u16string& title) {
  AgreementDialogTexts t;
  t.title = title;
  t.description = u"Please read the following licence agreement carefully.";
  t.acceptLabel = u"Accept";
  t.declineLabel = u"Decline";
  t.acceptButtonWidth = 50;
  t.declineButtonWidth = 40;
  return t;
}

class AgreementDialogTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { loadRichEditLibrary(); }
  test::LogCapture log_;

  // Shows the dialog on this thread while `drive` works it from another thread.
  bool showDriven(const std::u16string& title, const std::function<void(HWND)>& drive) {
    // The driver captures by reference, so it is joined before returning; if no dialog appears in
    // time it returns without calling drive.
    std::thread driver([&] {
      HWND dialog = waitForDialog(std::wstring(title.begin(), title.end()));
      if (dialog == nullptr) return;
      drive(dialog);
    });
    bool accepted = showAgreement(texts(title), std::u16string(kRtf));
    driver.join();
    return accepted;
  }
};

TEST_F(AgreementDialogTest, AnswersAsTheUserClosesIt) {
  struct Case {
    const char16_t* title;
    std::function<void(HWND)> action;
    bool accepted;
  } cases[] = {
      {u"Agreement accept", [](HWND d) { clickButton(d, kAgreementAcceptId); }, true},
      {u"Agreement decline", [](HWND d) { clickButton(d, kAgreementDeclineId); }, false},
      {u"Agreement escape", [](HWND d) { pressKey(d, VK_ESCAPE); }, false},
      {u"Agreement close box", [](HWND d) { clickCloseBox(d); }, false},
  };
  // Each case has its own title so the driver cannot find a window from an earlier case; found
  // shows the action reached the dialog, and a live count of zero shows it was torn down.
  for (const Case& c : cases) {
    std::u16string title = c.title;
    SCOPED_TRACE(std::string(title.begin(), title.end()));
    bool found = false;
    bool accepted = showDriven(title, [&](HWND dialog) {
      found = true;
      c.action(dialog);
    });
    ASSERT_TRUE(found);
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(liveDialogCount(), 0u);
  }
}

TEST_F(AgreementDialogTest, OpensCentredWithTextFocusedAndShowsTheRichText) {
  RECT window{};
  RECT desktop{};
  HWND focus = nullptr;
  HWND text = nullptr;
  std::wstring shown;
  LONG_PTR extendedStyle = 0;
  std::wstring screenshot;
  // Everything is measured while the dialog is open, then Decline closes it.
  bool accepted = showDriven(u"Agreement centred", [&](HWND dialog) {
    GetWindowRect(dialog, &window);
    GetWindowRect(GetDesktopWindow(), &desktop);
    focus = focusOf(dialog);
    text = GetDlgItem(dialog, kAgreementTextId);
    wchar_t buffer[200] = {};
    GetWindowTextW(text, buffer, 200);
    shown = buffer;
    extendedStyle = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
    screenshot = saveScreenshot(dialog, L"agreement_dialog");
    clickButton(dialog, kAgreementDeclineId);
  });
  EXPECT_FALSE(accepted);
  int width = window.right - window.left;
  int height = window.bottom - window.top;
  // On a 1920-pixel desktop a 600-pixel-wide window should start at (1920 - 600) / 2 = 660.
  EXPECT_EQ(window.left, (desktop.right - desktop.left - width) / 2);
  EXPECT_EQ(window.top, (desktop.bottom - desktop.top - height) / 2);
  EXPECT_NE(text, nullptr);
  EXPECT_EQ(focus, text);
  // Rich text mode: the control shows the text, not the RTF source.
  EXPECT_EQ(shown.rfind(L"Licence agreement", 0), 0u) << std::string(shown.begin(), shown.end());
  EXPECT_NE(extendedStyle & WS_EX_TOPMOST, 0);
  EXPECT_FALSE(screenshot.empty());
  // The test program has no icon 10000: the dialog opens without one and says so.
  EXPECT_TRUE(log_.has(u"When loading icon: "));
}

TEST_F(AgreementDialogTest, GrowingGivesExtraHeightToTextAndMovesButtonsDown) {
  RECT before[4]{};
  RECT after[4]{};
  const int ids[4] = {kAgreementDescriptionId, kAgreementTextId, kAgreementDeclineId, kAgreementAcceptId};
  showDriven(u"Agreement grows", [&](HWND dialog) {
    for (int i = 0; i < 4; ++i) before[i] = controlRect(dialog, ids[i]);
    RECT window{};
    GetWindowRect(dialog, &window);
    // SWP_NOMOVE keeps the top-left corner fixed, so the growth shows only as controls moving down
    // or right or getting larger.
    SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left + 100, window.bottom - window.top + 120,
                 SWP_NOMOVE | SWP_NOZORDER);
    for (int i = 0; i < 4; ++i) after[i] = controlRect(dialog, ids[i]);
    saveScreenshot(dialog, L"agreement_dialog_grown");
    clickCloseBox(dialog);
  });
  auto height = [](const RECT& r) { return r.bottom - r.top; };
  auto width = [](const RECT& r) { return r.right - r.left; };
  // The description keeps its place and size.
  EXPECT_EQ(after[0].top, before[0].top);
  EXPECT_EQ(height(after[0]), height(before[0]));
  // The text takes all the extra height and the extra width.
  EXPECT_EQ(after[1].top, before[1].top);
  EXPECT_EQ(height(after[1]), height(before[1]) + 120);
  EXPECT_EQ(width(after[1]), width(before[1]) + 100);
  // The buttons keep their size, move down by the extra height and stay at the right edge.
  for (int i = 2; i < 4; ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(after[i].top, before[i].top + 120);
    EXPECT_EQ(after[i].left, before[i].left + 100);
    EXPECT_EQ(height(after[i]), height(before[i]));
    EXPECT_EQ(width(after[i]), width(before[i]));
  }
  EXPECT_LT(before[2].right, before[3].left);  // Decline left of Accept
}

TEST_F(AgreementDialogTest, DraggingAnEdgeInwardsStopsAtTheMinimum) {
  struct Result {
    int edge;
    RECT original;
    RECT dragged;
  };
  std::vector<Result> results;
  showDriven(u"Agreement minimum", [&](HWND dialog) {
    RECT window{};
    GetWindowRect(dialog, &window);
    // Each side and two corners are pulled 60 pixels inwards and sent as WM_SIZING, whose handler
    // rewrites the rectangle in place; what is left after the call is what the dialog allows.
    for (int edge : {WMSZ_LEFT, WMSZ_RIGHT, WMSZ_TOP, WMSZ_BOTTOM, WMSZ_TOPLEFT, WMSZ_BOTTOMRIGHT}) {
      RECT rect = window;
      if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT) rect.left += 60;
      if (edge == WMSZ_RIGHT || edge == WMSZ_BOTTOMRIGHT) rect.right -= 60;
      if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT) rect.top += 60;
      if (edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMRIGHT) rect.bottom -= 60;
      SendMessageW(dialog, WM_SIZING, edge, reinterpret_cast<LPARAM>(&rect));
      results.push_back({edge, window, rect});
    }
    // Dragging outwards is left alone.
    RECT larger = window;
    larger.left -= 30;
    SendMessageW(dialog, WM_SIZING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&larger));
    // For the outward drag the expected rectangle is the enlarged one itself, labelled edge 0, so
    // the checks below prove it came back unchanged.
    results.push_back({0, RECT{window.left - 30, window.top, window.right, window.bottom}, larger});
    clickCloseBox(dialog);
  });
  ASSERT_EQ(results.size(), 7u);
  for (const Result& r : results) {
    // The dialog opened at its laid-out size, which is also its minimum.
    SCOPED_TRACE(r.edge);
    // An inward drag snaps back whole: a left edge moved from 100 to 160 returns to 100.
    EXPECT_EQ(r.dragged.left, r.original.left);
    EXPECT_EQ(r.dragged.top, r.original.top);
    EXPECT_EQ(r.dragged.right, r.original.right);
    EXPECT_EQ(r.dragged.bottom, r.original.bottom);
  }
}

TEST_F(AgreementDialogTest, SilverlightOfferAnswersInstallOnlyForItsInstallButton) {
  // The group replaces %1, so the driver waits for the caption ending in TEST.
  const MessageTable messages = {{u"InstallDialogCaption", u"Ferovane Setup %1"}};
  struct Case {
    std::function<void(HWND)> action;
    bool install;
    const wchar_t* screenshot;
  } cases[] = {
      {[](HWND d) { clickButton(d, kOfferInstallId); }, true, L"silverlight_offer"},
      {[](HWND d) { clickButton(d, kOfferCancelId); }, false, nullptr},
      {[](HWND d) { clickCloseBox(d); }, false, nullptr},
      {[](HWND d) { pressKey(d, VK_ESCAPE); }, false, nullptr},
  };
  for (const Case& c : cases) {
    bool found = false;
    HWND focus = nullptr;
    HWND install = nullptr;
    // Each case starts its own driver thread and joins it before checking, as showDriven does for
    // the agreement.
    std::thread driver([&] {
      HWND dialog = waitForDialog(L"Ferovane Setup TEST");
      if (dialog == nullptr) return;
      found = true;
      focus = focusOf(dialog);
      install = GetDlgItem(dialog, kOfferInstallId);
      // Only the install case saves a screenshot, so a single image of the offer is written.
      if (c.screenshot != nullptr) saveScreenshot(dialog, c.screenshot);
      c.action(dialog);
    });
    bool answer = showSilverlightOffer(messages, u"TEST");
    driver.join();
    ASSERT_TRUE(found);
    EXPECT_EQ(answer, c.install);
    // The install button, passed first to finishLayout, should hold the keyboard focus when the
    // dialog opens.
    EXPECT_EQ(focus, install);
  }
}

}  // namespace
}  // namespace fero
