// The dialog toolkit: runs in-memory dialog templates modally, routes their window messages to a
// handler object and lays the controls out with the layout engine, plus a few window utilities.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "windows/layout.h"

namespace fero {

// The base of every dialog's handler. runModal keeps it alive while its window exists.
class DialogHandler {
 public:
  virtual ~DialogHandler() = default;

  // WM_COMMAND, with the message's wParam.
  virtual void onCommand(WPARAM id) {}
  // WM_INITDIALOG; 0 means the handler has set the focus itself.
  virtual INT_PTR onInitDialog(HWND focus) = 0;

  // Lays the controls out for a new client size; a zero size (minimised) changes nothing.
  void onSize(int width, int height);
  // Keeps the window at least as large as the layout wants; returns whether `rect` was changed.
  bool onSizing(WPARAM edge, RECT* rect);

  HWND window() const { return window_; }

 protected:
  // Pixel sizes of dialog units on this dialog.
  SIZE dluSize(int width, int height) const;
  int dluWidth(int width) const { return dluSize(width, 0).cx; }
  int dluHeight(int height) const { return dluSize(0, height).cy; }

  // The layout element of control `id`, a SystemError when the dialog has no such control.
  std::shared_ptr<ControlElement> controlElement(int id, SIZE pixels) const;
  std::shared_ptr<ControlElement> controlElement(int id, SizeSpec size) const;
  // An absent text leaves the control as it is.
  void setItemText(int id, const std::optional<std::u16string>& text) const;
  HICON loadIcon(int resourceId) const;

  // Ends onInitDialog: sizes the dialog to the layout, centres it on the desktop and focuses
  // control `focusId`.
  void finishLayout(int focusId, DWORD style, LayoutElementPtr root);

 private:
  friend struct WindowData;
  friend INT_PTR CALLBACK dialogProcedure(HWND, UINT, WPARAM, LPARAM);

  HWND window_ = nullptr;
  LayoutElementPtr root_;
  DWORD style_ = 0;
};

// Runs the template as a modal dialog owned by `owner` and returns what it ended with. Absent
// bytes return 0 at once. An error raised by the handler inside the dialog ends the dialog and is
// raised again here.
INT_PTR runModal(std::shared_ptr<DialogHandler> handler, const std::optional<std::vector<std::uint8_t>>& templateBytes,
                 HWND owner = nullptr);
void endDialog(DialogHandler& handler, INT_PTR result);

// Dialogs whose window data still exists (for checks that nothing outlives its dialog).
std::size_t liveDialogCount();

// Loads the rich-edit library from the system folder so that its window classes exist before
// any dialog does; a failure raises a SystemError.
void loadRichEditLibrary();

// MessageBoxW; returns 0 without showing anything when text or caption is absent.
int messageBox(HWND owner, const std::optional<std::u16string>& text, const std::optional<std::u16string>& caption,
               UINT style);
// FindWindowW; no window raises an IoError.
HWND findWindow(const std::optional<std::u16string>& className, const std::optional<std::u16string>& windowName);

struct WindowOwner {
  DWORD processId = 0;
  DWORD threadId = 0;
};
WindowOwner windowProcess(HWND window);

// Sends WM_COPYDATA with SendMessageTimeoutW and returns the receiver's result. A time-out sets
// `timedOut` (when given) and returns 0; other failures raise a SystemError.
LRESULT sendCopyData(HWND window, WPARAM wParam, ULONG_PTR kind, const std::vector<std::uint8_t>* bytes, UINT flags,
                     UINT timeoutMs, bool* timedOut = nullptr);

// Copy-data kinds that ask a dialog to close a handle in the sender's process.
inline constexpr ULONG_PTR kCloseHandleRequest = 3;
inline constexpr ULONG_PTR kCloseHandleRequestAlt = 5;

}  // namespace fero
