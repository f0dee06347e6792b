// FerovaneClient.exe: the sample client that the sample package installs as its launcher. It
// keeps the client's side of the coexistence contract (the running and per-process mutexes,
// the main window that quits on the installer's request), shows that it runs and which options
// it was given, and with -uninstall removes its own installation with the installer's removal.
// Exit codes of -uninstall: 0 removed, 1 an installer or uninstaller of the group is busy,
// 2 failed, 3 refused because the program's folder is not the installation directory that the
// group's install record names (nothing is removed then).
#include <gc.h>
#include <windows.h>


#include <string>
#include <vector>

#include "app/install_options.h"
#include "base/error.h"
#include "base/file_path.h"
#include "base/files.h"
#include "base/handles.h"
#include "base/log_entry.h"
#include "base/wide.h"
#include "log/logging.h"
#include "package/install_dir_win.h"
#include "process/process.h"
#include "registry/product_name.h"
#include "removal/client_names.h"
#include "removal/client_shutdown_win.h"
#include "removal/named_mutex_win.h"
#include "removal/uninstaller_win.h"
#include "client/install_record_reader.h"

namespace fero {
namespace {

constexpr char16_t kGroup[] = u"client";
// Names our log files: the installer that starts us may log into the same folder.
constexpr char16_t kProgramName[] = u"FerovaneClient";
constexpr int kExitUninstalled = 0;
constexpr int kExitUninstallBusy = 1;
constexpr int kExitFailed = 2;
constexpr int kExitNotInstallDir = 3;

// ---- Running: the named objects and the main window.

std::u16string statusText;

LRESULT CALLBACK mainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA: {
      const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (data != nullptr && data->dwData == kQuitRequestKind) {
        log("The installer asks us to quit", kLogInfo, kGroup);
        DestroyWindow(window);
      }
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT area;
      GetClientRect(window, &area);
      InflateRect(&area, -12, -12);
      DrawTextW(dc, wide(statusText), -1, &area, DT_LEFT | DT_WORDBREAK);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

int run(const std::u16string& group, const InstallOptions& options) {
  // The installer only waits for an install-only start; there is nothing to install here.
  if (options.has(u"installonly")) return 0;
  MutexHandle running = createNamedMutex(runningMutexName(group)).handle;
  MutexHandle marker = createNamedMutex(processMutexName(processMutexPrefix(group), GetCurrentProcessId())).handle;

  statusText = productName(group) + u" is running.\r\n\r\nStarted from: " + options.value(u"inv").value_or(u"(unknown)");
  if (options.has(u"launcherwait")) statusText += u"\r\nThe installer waits for this program.";
  if (std::optional<std::u16string> after = options.value(u"afterinstall")) {
    statusText += u"\r\nAfter installation: " + *after;
  }

  std::u16string className = mainWindowClassName(group);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = mainWindowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = wide(className);
  if (RegisterClassW(&windowClass) == 0) return kExitFailed;
  HWND window = CreateWindowW(wide(className), wide(productName(group)), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, 420, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return kExitFailed;
  ShowWindow(window, SW_SHOWNORMAL);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

// ---- Uninstalling.

int uninstall(const FilePath& ownPath, const std::u16string& group) {
  FilePath installDir = *ownPath.parent();
  log(u"Uninstalls " + productName(group) + u" from " + installDir.text(), kLogInfo, kGroup);
  // The removal deletes by name in the folder it is given and unregisters the group: a copy of
  // this program elsewhere (Downloads, say) must do neither.
  XmlNodePtr record = installRecord(group);
  std::optional<FilePath> recorded = record ? recordedInstallDir(*record) : std::nullopt;
  if (!recorded || !recorded->isAbsolute() || *recorded != installDir) {
    log(u"Removes nothing: " + installDir.text() + u" is not the installation directory of " + productName(group) +
            (recorded ? u", which is " + recorded->text() : u", which has no install record"),
        kLogWarning, kGroup);
    return kExitNotInstallDir;
  }
  MutexHandle lock = acquireInstallLock(group);
  if (!lock) return kExitUninstallBusy;
  // A shortcut starts us inside the installation directory, which can't be removed while it is
  // any process's current directory.
  SetCurrentDirectoryW(wide(tempFolder()));

  stopRunningClient(group, installDir, {ownPath.lastName()});

  RemovalTarget target;
  target.installDir = installDir;
  target.installBase = installBaseOf(installDir, UserContext{});
  target.group = group;
  // Our own file can't be deleted while we run; the removal moves it aside for the restart.
  target.extraProgramNames = {ownPath.lastName()};
  // Only the shortcuts the installer made: the names it recorded, each still checked to lead
  // into this directory before it goes.
  try {
    target.shortcutNameSets = recordedShortcutNames(*record, group);
  } catch (const DataError& error) {
    log(u"Leaves the start-menu and desktop shortcuts: the install record's shortcut names are unusable: " +
            error.text(),
        kLogWarning, kGroup);
  }
  if (target.shortcutNameSets.empty()) log("The install record names no shortcuts", kLogInfo, kGroup);
  target.webDomain = installedWebDomain(*record);
  removePreviousVersion(target);
  return kExitUninstalled;
}

int clientMain() {
  GC_INIT();
  startLogging(kProgramName);
  InstallOptions options = InstallOptions::parse(commandLineArguments());
  DiagnosticSettings settings =
      diagnosticSettings(options.has(u"logfile"), environmentVariable(std::u16string(u"FEROVANE_LOG")));
  configureLogging(settings.fileLogging, settings.consoleLogging);

  FilePath ownPath = FilePath::parse(ownExecutablePath());
  std::u16string group = installedGroup(*ownPath.parent());
  int exitCode = kExitFailed;
  try {
    exitCode = options.has(u"uninstall") ? uninstall(ownPath, group) : run(group, options);
  } catch (const Error& error) {
    log(error, u"The client failed", kLogError, kGroup);
  }
  shutdownLogging();
  return exitCode;
}

}  // namespace
}  // namespace fero

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return fero::clientMain(); }
