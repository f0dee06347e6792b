/*
 * Runs dialog templates modally and routes their messages to a DialogHandler. runModal creates a
 * WindowData pointing at the handler and puts the handler's shared ownership in a process-wide
 * table; dialogProcedure finds that data through DWLP_USER, counts a use per message, turns
 * messages into handler calls through handleMessage, and stores handler exceptions so runModal can
 * rethrow them after the dialog loop. release drops a use and, at zero, deletes the data and the
 * table's reference to the handler. The dialog also answers WM_COPYDATA requests to close a handle
 * in the sender's process, and a few window calls are wrapped to throw on failure.
 */
#include "windows/guiapi_win.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>

#include "base/error.h"
#include "base/handles.h"
#include "base/log_entry.h"
#include "base/recursive_lock.h"
#include "base/system_library.h"
#include "base/wide.h"
#include "base/win_error.h"

namespace fero {

// Links a dialog window to its handler. Counted users: the modal runner, the window (from
// WM_INITDIALOG until WM_DESTROY) and each message while it is handled.
struct WindowData {
  // Not owning: the owning reference sits in liveHandlers under this data's address.
  DialogHandler* handler = nullptr;
  // Starts at 1 for the runner; WM_INITDIALOG adds 2 (the window and that message), and every
  // later message adds 1 while it is handled.
  int users = 0;
  // An error raised by the handler; runModal raises it again once the dialog has closed, because
  // exceptions must not travel through the system's dialog loop.
  std::exception_ptr error;
};

namespace {

// Logs the expression and ends the process without unwinding.
void fatalAssertion(const char16_t* expression) {
  log(std::u16string(u"Assertion failed: ") + expression, kLogError, u"assert");
  std::abort();
}

// The table of live handlers: it owns each handler while its window data exists.
RecursiveLock& tableLock() {
  // Function-local statics, so the lock and table exist on first use whatever the initialisation
  // order.
  static RecursiveLock lock;
  return lock;
}
std::map<WindowData*, std::shared_ptr<DialogHandler>>& liveHandlers() {
  static std::map<WindowData*, std::shared_ptr<DialogHandler>> table;
  return table;
}

// Created with one use, the modal runner's; data->handler stays valid as long as the table entry
// holds the handler.
WindowData* newWindowData(std::shared_ptr<DialogHandler> handler) {
  auto* data = new WindowData;
  data->handler = handler.get();
  data->users = 1;
  std::lock_guard<RecursiveLock> hold(tableLock());
  liveHandlers().emplace(data, std::move(handler));
  return data;
}

// A count already at or below zero aborts instead of deleting the data a second time.
void release(WindowData* data) {
  if (data->users <= 0) fatalAssertion(u"wd->users>0");
  if (--data->users > 0) return;
  // The handler is moved out under the lock so the table entry and the data are gone before its
  // destructor runs.
  std::shared_ptr<DialogHandler> handler;
  {
    std::lock_guard<RecursiveLock> hold(tableLock());
    auto found = liveHandlers().find(data);
    if (found != liveHandlers().end()) {
      handler = std::move(found->second);
      liveHandlers().erase(found);
    }
  }
  delete data;
  // The handler goes outside the lock, its destructor may do anything.
  handler.reset();
}

// The placement callback for ControlElement; repaints the control without erasing its background.
void placeControl(void* window, const Bounds& bounds) {
  HWND control = static_cast<HWND>(window);
  MoveWindow(control, bounds.x, bounds.y, bounds.width, bounds.height, TRUE);
  InvalidateRect(control, nullptr, FALSE);
}

// Grows a client area of the given size to the window size for `style`; left and top may become
// negative, so callers take differences.
RECT windowRectForClient(int width, int height, DWORD style) {
  RECT rect{0, 0, width, height};
  checkSystem(AdjustWindowRect(&rect, style, FALSE));
  return rect;
}

// The first call, without a buffer, only reports the needed size; a size of 0 means the query
// failed outright.
std::optional<std::vector<std::uint8_t>> tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(size);
  if (!GetTokenInformation(token, kind, bytes.data(), size, &size)) return std::nullopt;
  return bytes;
}

// The integrity level is the last subauthority of the label's SID; `label` must hold a
// TOKEN_MANDATORY_LABEL.
DWORD integrityOf(const std::vector<std::uint8_t>& label) {
  PSID sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(label.data())->Label.Sid;
  return *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1);
}

// Whether the process runs as this process's user, in its session, at no higher integrity: a
// process whose handles a program of this user could close itself.
bool isPeerProcess(HANDLE process, DWORD processId) {
  DWORD ownSession = 0;
  DWORD otherSession = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &ownSession) || !ProcessIdToSessionId(processId, &otherSession) ||
      ownSession != otherSession) {
    return false;
  }
  TokenHandle ownToken;
  TokenHandle otherToken;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, ownToken.put()) ||
      !OpenProcessToken(process, TOKEN_QUERY, otherToken.put())) {
    return false;
  }
  auto ownUser = tokenInformation(ownToken.get(), TokenUser);
  auto otherUser = tokenInformation(otherToken.get(), TokenUser);
  if (!ownUser || !otherUser ||
      !EqualSid(reinterpret_cast<TOKEN_USER*>(ownUser->data())->User.Sid,
                reinterpret_cast<TOKEN_USER*>(otherUser->data())->User.Sid)) {
    return false;
  }
  // Systems without integrity levels have nothing more to compare.
  auto ownLabel = tokenInformation(ownToken.get(), TokenIntegrityLevel);
  auto otherLabel = tokenInformation(otherToken.get(), TokenIntegrityLevel);
  // Two processes without labels count as peers; one with a label and one without do not.
  if (!ownLabel || !otherLabel) return !ownLabel && !otherLabel;
  return integrityOf(*otherLabel) <= integrityOf(*ownLabel);
}

// A client asks the dialog to close one of the client's own handles. WM_COPYDATA does not say
// who sent it, so the request is honoured only for the process that the system names as the
// owner of the sender's window, never for this process, and only for a process of the same user
// and session at no higher integrity; anything else could make the installer close handles that
// the sender cannot touch itself.
void closeHandleForSender(HWND senderWindow, const COPYDATASTRUCT* request) {
  // Only the 32-bit handle at offset 0 and the process id at offset 8 are read, but at least 24
  // bytes are required.
  if (request == nullptr || (request->dwData != kCloseHandleRequest && request->dwData != kCloseHandleRequestAlt) ||
      request->cbData < 24 || request->lpData == nullptr) {
    return;
  }
  std::uint32_t handleValue = 0;
  std::uint32_t processId = 0;
  std::memcpy(&handleValue, static_cast<const std::uint8_t*>(request->lpData), 4);
  std::memcpy(&processId, static_cast<const std::uint8_t*>(request->lpData) + 8, 4);
  if (handleValue == 0) return;
  // Only a message sent by another thread can come from another process.
  if (InSendMessageEx(nullptr) == ISMEX_NOSEND) return;
  DWORD windowProcessId = 0;
  if (senderWindow == nullptr || !IsWindow(senderWindow) ||
      GetWindowThreadProcessId(senderWindow, &windowProcessId) == 0) {
    return;
  }
  // The claimed process must own the named window, and this process is refused, so a thread of the
  // installer cannot make it close its own handles.
  if (windowProcessId != processId || processId == GetCurrentProcessId()) return;
  // PROCESS_DUP_HANDLE is the right DuplicateHandle needs to act on the other process's handle
  // table.
  ProcessHandle process(OpenProcess(PROCESS_DUP_HANDLE | PROCESS_QUERY_INFORMATION, FALSE, processId));
  if (!process || !isPeerProcess(process.get(), processId)) return;
  HANDLE duplicate = nullptr;
  // The 32-bit value is widened back to a handle; DUPLICATE_CLOSE_SOURCE closes it in the sender,
  // and the local copy is closed when `closed` leaves scope.
  if (DuplicateHandle(process.get(), reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handleValue)),
                      GetCurrentProcess(), &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE)) {
    UniqueHandleNull closed(duplicate);
  }
}

// `handled` becomes the dialog procedure's TRUE or FALSE, `result` the value put in
// DWLP_MSGRESULT.
struct Outcome {
  bool handled = false;
  LONG_PTR result = 0;
};

Outcome handleMessage(DialogHandler& handler, UINT message, WPARAM wParam, LPARAM lParam) {
  // The first group of messages is claimed with result 0 without reaching the handler.
  switch (message) {
    case WM_CREATE:
    case WM_DESTROY:
    case WM_TIMER:
    case WM_USER + 1:
    case WM_USER + 2:
    case WM_USER + 3:
    case WM_USER + 4:
      return {true, 0};
    case WM_SIZE:
      handler.onSize(LOWORD(lParam), HIWORD(lParam));
      return {true, 1};
    case WM_COPYDATA:
      closeHandleForSender(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      return {true, 0};
    case WM_INITDIALOG:
      // A handler return of 0 makes the procedure return FALSE, which tells the system not to set
      // the focus itself.
      return {handler.onInitDialog(reinterpret_cast<HWND>(wParam)) != 0, 0};
    case WM_COMMAND:
      handler.onCommand(wParam);
      return {true, 0};
    case WM_SIZING:
      // The rectangle is changed in place; the result 1 is stored only when the handler changed
      // it.
      return {handler.onSizing(wParam, reinterpret_cast<RECT*>(lParam)), 1};
    default:
      // Registered messages (0xC000 and above) are swallowed as well.
      if (message >= 0xC000) return {true, 0};
      return {false, 0};
  }
}

}  // namespace

INT_PTR CALLBACK dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* data = reinterpret_cast<WindowData*>(GetWindowLongPtrW(window, DWLP_USER));
  if (data == nullptr) {
    // Messages before WM_INITDIALOG have no data attached and get the system's default handling.
    if (message != WM_INITDIALOG) return FALSE;
    data = reinterpret_cast<WindowData*>(lParam);
    if (data == nullptr) fatalAssertion(u"w!=0");
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(data));
    data->handler->window_ = window;
    // One use for the window until WM_DESTROY and one for this message, matched by the release at
    // the end.
    data->users += 2;
  } else {
    if (data->users <= 0) fatalAssertion(u"wd->users>0");
    // The use held per message keeps the data alive if a nested WM_DESTROY drops the window's use
    // while this message runs.
    ++data->users;
  }
  if (message == WM_DESTROY) {
    // Detaching before release means later messages for this window find no data.
    SetWindowLongPtrW(window, DWLP_USER, 0);
    release(data);
  }
  Outcome outcome;
  if (data->error) {
    // The dialog is closing because of an error: the handler sees nothing more.
  } else {
    try {
      outcome = handleMessage(*data->handler, message, wParam, lParam);
    } catch (...) {
      // Keeps the first exception and ends the dialog with -1; later messages skip the handler
      // because `error` is set.
      data->error = std::current_exception();
      EndDialog(window, -1);
      outcome = {true, 0};
    }
  }
  // May delete the data; nothing below reads it.
  release(data);
  if (!outcome.handled) return FALSE;
  // The procedure itself can only return TRUE or FALSE, so the real result travels in
  // DWLP_MSGRESULT.
  SetWindowLongPtrW(window, DWLP_MSGRESULT, outcome.result);
  return TRUE;
}

void DialogHandler::onSize(int width, int height) {
  // Nothing happens before finishLayout has set root_.
  if (width > 0 && height > 0 && root_) root_->setBounds(Bounds{width, height, 0, 0});
}

bool DialogHandler::onSizing(WPARAM edge, RECT* rect) {
  if (!root_ || rect == nullptr) return false;
  SizeSpec preferred = root_->preferredSize();
  // The minimum is the layout's preferred client size grown to a window size by style_;
  // enforceMinimumSize moves the dragged edge and reports whether it did.
  RECT minimum = windowRectForClient(preferred.width, preferred.height, style_);
  WindowRect sized{rect->left, rect->top, rect->right, rect->bottom};
  if (!enforceMinimumSize(static_cast<int>(edge), sized, minimum.right - minimum.left, minimum.bottom - minimum.top)) {
    return false;
  }
  *rect = RECT{sized.left, sized.top, sized.right, sized.bottom};
  return true;
}

SIZE DialogHandler::dluSize(int width, int height) const {
  RECT rect{0, 0, width, height};
  // Converts dialog units with this dialog's font, so window_ must already be set; dluWidth(x)
  // passes (x, 0).
  checkSystem(MapDialogRect(window_, &rect));
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

std::shared_ptr<ControlElement> DialogHandler::controlElement(int id, SIZE pixels) const {
  return controlElement(id, SizeSpec{pixels.cx, pixels.cy, false, false});
}

std::shared_ptr<ControlElement> DialogHandler::controlElement(int id, SizeSpec size) const {
  HWND control = GetDlgItem(window_, id);
  // GetDlgItem fails for an unknown id, and the last system error is raised.
  if (control == nullptr) throwLastSystemError();
  return std::make_shared<ControlElement>(control, size, placeControl);
}

void DialogHandler::setItemText(int id, const std::optional<std::u16string>& text) const {
  if (!text) return;
  checkSystem(SetDlgItemTextW(window_, id, wide(*text)));
}

HICON DialogHandler::loadIcon(int resourceId) const {
  // Loads from the executable's own resources.
  HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId));
  if (icon == nullptr) throwLastSystemError();
  return icon;
}

void DialogHandler::finishLayout(int focusId, DWORD style, LayoutElementPtr root) {
  root_ = std::move(root);
  style_ = style;
  SizeSpec preferred = root_->preferredSize();
  // Needs window_, so it runs from onInitDialog. The frame is then centred: a desktop 1920 wide
  // and a frame 400 wide give x = (1920 - 400) / 2 = 760.
  root_->setBounds(Bounds{preferred.width, preferred.height, 0, 0});
  RECT frame = windowRectForClient(preferred.width, preferred.height, style);
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  RECT desktop;
  checkSystem(GetWindowRect(GetDesktopWindow(), &desktop));
  int x = (desktop.right - desktop.left - width) / 2;
  int y = (desktop.bottom - desktop.top - height) / 2;
  checkSystem(MoveWindow(window_, x, y, width, height, FALSE));
  HWND focus = GetDlgItem(window_, focusId);
  if (focus == nullptr) throwLastSystemError();
  // SetFocus returns null both on failure and when nothing had the focus before, so the last error
  // is cleared first and only a nonzero one is raised.
  SetLastError(0);
  if (SetFocus(focus) == nullptr && GetLastError() != 0) throwLastSystemError();
}

INT_PTR runModal(std::shared_ptr<DialogHandler> handler, const std::optional<std::vector<std::uint8_t>>& templateBytes,
                 HWND owner) {
  // Returns before any data is created, so the table is not touched.
  if (!templateBytes) return 0;
  WindowData* data = newWindowData(std::move(handler));
  // The runner's use is dropped on every exit, including the rethrow below, after the dialog loop
  // has returned.
  struct Reference {
    WindowData* data;
    ~Reference() { release(data); }
  } runnerReference{data};
  INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr),
                                           reinterpret_cast<LPCDLGTEMPLATEW>(templateBytes->data()), owner,
                                           dialogProcedure, reinterpret_cast<LPARAM>(data));
  // Read at once so that no later call replaces the code left by DialogBoxIndirectParamW.
  DWORD code = GetLastError();
  // A handler error comes first, ahead of the -1 that ended the dialog.
  if (data->error) std::rethrow_exception(data->error);
  // A result of 0 or -1 is raised as a system error with the saved code.
  if (result == 0 || result == -1) throwSystemError(code);
  return result;
}

void endDialog(DialogHandler& handler, INT_PTR result) { checkSystem(EndDialog(handler.window(), result)); }

std::size_t liveDialogCount() {
  std::lock_guard<RecursiveLock> hold(tableLock());
  return liveHandlers().size();
}

void loadRichEditLibrary() {
  // Runs once; if the initialiser throws, the next call tries again.
  static const bool loaded = [] {
    if (loadSystemLibrary(L"Riched20.dll") == nullptr) throwLastSystemError();
    return true;
  }();
  (void)loaded;
}

int messageBox(HWND owner, const std::optional<std::u16string>& text, const std::optional<std::u16string>& caption,
               UINT style) {
  if (!text || !caption) return 0;
  int answer = MessageBoxW(owner, wide(*text), wide(*caption), style);
  if (answer == 0) throwLastSystemError();
  return answer;
}

HWND findWindow(const std::optional<std::u16string>& className, const std::optional<std::u16string>& windowName) {
  // An absent name is passed as null, which FindWindowW does not match against.
  HWND window = FindWindowW(className ? wide(*className) : nullptr, windowName ? wide(*windowName) : nullptr);
  if (window == nullptr) throwLastIoError();
  return window;
}

WindowOwner windowProcess(HWND window) {
  WindowOwner owner;
  // For a window that does not exist, GetWindowThreadProcessId returns 0 as the thread id.
  owner.threadId = GetWindowThreadProcessId(window, &owner.processId);
  return owner;
}

LRESULT sendCopyData(HWND window, WPARAM wParam, ULONG_PTR kind, const std::vector<std::uint8_t>* bytes, UINT flags,
                     UINT timeoutMs, bool* timedOut) {
  if (bytes == nullptr) throw DataError("No data for the copy-data message");
  if (timedOut != nullptr) *timedOut = false;
  // The receiver reads the bytes in place; const is cast away because COPYDATASTRUCT holds a
  // non-const pointer.
  COPYDATASTRUCT request{kind, static_cast<DWORD>(bytes->size()),
                         const_cast<void*>(static_cast<const void*>(bytes->data()))};
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, WM_COPYDATA, wParam, reinterpret_cast<LPARAM>(&request), flags, timeoutMs, &result)) {
    DWORD code = GetLastError();
    // A failure whose last error is 0 or ERROR_TIMEOUT counts as a time-out rather than an error.
    if (code != 0 && code != ERROR_TIMEOUT) throwSystemError(code);
    if (timedOut != nullptr) *timedOut = true;
    return 0;
  }
  return static_cast<LRESULT>(result);
}

}  // namespace fero
