/*
 * Runs real modal dialogs to test the toolkit. ScriptedHandler lets each test choose what
 * WM_INITDIALOG and WM_COMMAND do, while driver threads find the dialog by title and send it
 * messages as the test thread sits in runModal. The tests check that the handler and its table
 * entry go with the dialog, that handler errors and creation failures come out as exceptions, and
 * that close-handle requests never close this process's own handles.
 */
#include "windows/guiapi_win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/handles.h"
#include "windows/dialog_driver_test.h"
#include "windows/dialog_template.h"

namespace fero {
namespace {

using namespace dialog_test;

std::vector<std::uint8_t> oneButtonDialog(const std::u16string& title) {
  DialogTemplate dialog;
  dialog.title = title;
  // The low byte includes both font bits, so the template carries a font block.
  dialog.style = 0x90C800C8;
  dialog.items = {defaultButton(1, u"OK"), pushButton(2, u"Cancel")};
  return buildTemplate(dialog);
}

// A handler whose behaviour in WM_INITDIALOG the test chooses.
class ScriptedHandler : public DialogHandler {
 public:
  // When unset, onInitDialog returns 1 and the system sets the focus.
  std::function<INT_PTR(ScriptedHandler&)> init;
  std::function<void(ScriptedHandler&, WPARAM)> command;
  // The table size seen from inside WM_INITDIALOG; 1 means only this dialog was live.
  std::size_t liveWhileOpen = 0;

  INT_PTR onInitDialog(HWND) override {
    liveWhileOpen = liveDialogCount();
    return init ? init(*this) : 1;
  }
  void onCommand(WPARAM id) override {
    if (command) command(*this, id);
  }
  using DialogHandler::controlElement;
  using DialogHandler::dluSize;
  using DialogHandler::finishLayout;
};

TEST(DialogToolkit, HandlerLivesExactlyAsLongAsItsDialog) {
  auto handler = std::make_shared<ScriptedHandler>();
  handler->init = [](ScriptedHandler& h) {
    // Ending from WM_INITDIALOG is allowed; runModal returns 7 once the dialog loop exits.
    endDialog(h, 7);
    return 1;
  };
  std::weak_ptr<ScriptedHandler> watch = handler;
  EXPECT_EQ(runModal(std::move(handler), oneButtonDialog(u"Toolkit lifetime")), 7);
  // After the move the table held the last reference, so expiry shows that release removed it.
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(liveDialogCount(), 0u);
}

TEST(DialogToolkit, ErrorRaisedByHandlerClosesDialogAndReachesCaller) {
  auto handler = std::make_shared<ScriptedHandler>();
  // The explicit return type is needed because the lambda only throws.
  handler->init = [](ScriptedHandler& h) -> INT_PTR { throw DataError(u"broken dialog"); };
  std::weak_ptr<ScriptedHandler> watch = handler;
  try {
    runModal(std::move(handler), oneButtonDialog(u"Toolkit error"));
    FAIL() << "no error";
  } catch (const DataError& error) {
    EXPECT_EQ(error.message(), u"broken dialog");
  }
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(liveDialogCount(), 0u);
}

TEST(DialogToolkit, MissingControlIsASystemErrorAndAbsentTemplateRunsNothing) {
  auto handler = std::make_shared<ScriptedHandler>();
  handler->init = [](ScriptedHandler& h) -> INT_PTR {
    // The template has no control 99, so the SystemError raised inside the dialog is stored and
    // raised again by runModal.
    h.controlElement(99, SIZE{10, 10});
    return 1;
  };
  EXPECT_THROW(runModal(handler, oneButtonDialog(u"Toolkit missing control")), SystemError);
  // `handler` still holds a reference here, yet the count falls to 0 because the table's entry is
  // gone.
  EXPECT_EQ(runModal(std::make_shared<ScriptedHandler>(), std::nullopt), 0);
  EXPECT_EQ(liveDialogCount(), 0u);
}

TEST(DialogToolkit, TemplateThatCannotBeCreatedIsASystemError) {
  DialogTemplate dialog;
  dialog.title = u"Toolkit bad class";
  dialog.style = 0x90C800C8;
  // The unknown class makes creation fail; the runner's reference still releases the data, leaving
  // the table empty.
  dialog.items = {DialogItem{1, std::u16string(u"NoSuchWindowClass"), kChildVisible, u""}};
  EXPECT_THROW(runModal(std::make_shared<ScriptedHandler>(), buildTemplate(dialog)), SystemError);
  EXPECT_EQ(liveDialogCount(), 0u);
}

TEST(DialogToolkit, CommandsReachTheHandlerWhichEndsTheDialog) {
  auto handler = std::make_shared<ScriptedHandler>();
  std::vector<WPARAM> seen;
  handler->command = [&](ScriptedHandler& h, WPARAM id) {
    seen.push_back(id);
    if (id == 2) endDialog(h, 42);
  };
  WindowOwner owner;
  std::thread driver([&] {
    HWND dialog = waitForDialog(L"Toolkit commands");
    if (dialog == nullptr) return;
    owner = windowProcess(dialog);
    // SendMessageW from another thread waits until the dialog thread has handled it, so 1234 is
    // seen before 2.
    SendMessageW(dialog, WM_COMMAND, 1234, 0);
    PostMessageW(dialog, WM_COMMAND, 2, 0);  // the dialog has no layout, its buttons no size
  });
  INT_PTR result = runModal(handler, oneButtonDialog(u"Toolkit commands"));
  driver.join();
  EXPECT_EQ(result, 42);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), 1234u);
  EXPECT_EQ(seen.back(), 2u);
  EXPECT_EQ(handler->liveWhileOpen, 1u);
  // The dialog window belongs to the test thread that runs runModal.
  EXPECT_EQ(owner.processId, GetCurrentProcessId());
  EXPECT_EQ(owner.threadId, GetCurrentThreadId());
}

// Requests another process (or thread) may send: close the handle at offset 0 in the process at
// offset 8, naming the sender's window in wParam.
std::vector<std::uint8_t> closeRequest(HANDLE handle, DWORD processId, std::size_t size = 24) {
  // Below 12 bytes the process id stays zero and below 4 the handle too; the 20-byte request falls
  // under the 24-byte minimum.
  std::vector<std::uint8_t> bytes(size);
  auto value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
  if (size >= 4) std::memcpy(bytes.data(), &value, 4);
  if (size >= 12) std::memcpy(bytes.data() + 8, &processId, 4);
  return bytes;
}

// GetHandleInformation fails on a closed handle.
bool isOpen(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != 0;
}

TEST(DialogToolkit, CloseHandleRequestNeverClosesHandlesOfTheInstallerItself) {
  // Another thread of this process asks, naming the dialog itself as the sender, or claiming
  // another process than its window's: the installer's own handles must survive.
  UniqueHandleNull event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  std::vector<LRESULT> replies;
  bool timedOut = true;
  std::thread driver([&] {
    HWND dialog = waitForDialog(L"Toolkit close handle");
    if (dialog == nullptr) return;
    const DWORD self = GetCurrentProcessId();
    // Each request is refused by a different check: this process's own id with either kind, a
    // desktop window whose owner is not the claimed process, a claimed id other than the window's
    // owner, too few bytes, and no sender window.
    struct {
      HWND sender;
      std::vector<std::uint8_t> bytes;
      ULONG_PTR kind;
    } requests[] = {
        {dialog, closeRequest(event.get(), self), kCloseHandleRequest},
        {dialog, closeRequest(event.get(), self), kCloseHandleRequestAlt},
        {GetDesktopWindow(), closeRequest(event.get(), self), kCloseHandleRequest},
        {dialog, closeRequest(event.get(), self + 4), kCloseHandleRequest},
        {dialog, closeRequest(event.get(), self, 20), kCloseHandleRequest},
        {nullptr, closeRequest(event.get(), self), kCloseHandleRequest},
    };
    for (const auto& request : requests) {
      // Sent from another thread, so InSendMessageEx reports a sent message and the later checks
      // are reached.
      replies.push_back(sendCopyData(dialog, reinterpret_cast<WPARAM>(request.sender), request.kind, &request.bytes,
                                     SMTO_ABORTIFHUNG, 5000, &timedOut));
    }
    PostMessageW(dialog, WM_COMMAND, 2, 0);  // the dialog has no layout, its buttons no size
  });
  auto handler = std::make_shared<ScriptedHandler>();
  handler->command = [](ScriptedHandler& h, WPARAM id) {
    if (id == 2) endDialog(h, 2);
  };
  runModal(handler, oneButtonDialog(u"Toolkit close handle"));
  driver.join();
  EXPECT_TRUE(isOpen(event.get()));
  // WM_COPYDATA is handled with result 0, so every reply is 0.
  EXPECT_EQ(replies, std::vector<LRESULT>(6, 0));
  // Still false after the last send shows each request got a reply within 5 seconds.
  EXPECT_FALSE(timedOut);
}

TEST(WindowUtilities, FailuresRaiseTheirErrorKinds) {
  EXPECT_THROW(findWindow(u"NoSuchClassAnywhere", std::nullopt), IoError);
  std::vector<std::uint8_t> bytes = {1, 2, 3};
  bool timedOut = false;
  EXPECT_THROW(sendCopyData(nullptr, 0, 2, nullptr, SMTO_ABORTIFHUNG, 100, &timedOut), DataError);
  // An invalid window makes SendMessageTimeoutW fail with an error other than a time-out.
  EXPECT_THROW(sendCopyData(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7654)), 0, 2, &bytes, SMTO_ABORTIFHUNG,
                            100, &timedOut),
               SystemError);
  WindowOwner none = windowProcess(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7654)));
  // A window that does not exist gives thread id 0.
  EXPECT_EQ(none.threadId, 0u);
}

}  // namespace
}  // namespace fero
