#include "registry/shortcut_win.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include "base/error.h"
#include "base/handles.h"
#include "base/log_entry.h"
#include "base/message.h"
#include "base/wide.h"
#include "base/win_error.h"
#include "package/file_placement_win.h"
#include "registry/shell_link_win.h"

namespace fero {

namespace {

void checkCom(HRESULT result) {
  if (FAILED(result)) throwIoError(static_cast<std::uint32_t>(result));
}

// Each call initialises COM for itself and balances it, also when it fails.
class ComInitialization {
 public:
  ComInitialization() { checkCom(CoInitialize(nullptr)); }
  ~ComInitialization() { CoUninitialize(); }
  ComInitialization(const ComInitialization&) = delete;
  ComInitialization& operator=(const ComInitialization&) = delete;
};

void writeShortcut(const ShortcutRequest& request, CreatedFilesTracker& tracker) {
  const std::u16string name = request.shortcutPath.lastName();
  if (request.folder) clearWay(*request.folder, name, u"installer");
  ComInitialization com;
  ComPtr<IShellLinkW> link;
  checkCom(CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW), link.putVoid()));
  if (request.workingDirectory) checkCom(link->SetWorkingDirectory(wide(*request.workingDirectory)));
  if (request.targetPath) checkCom(link->SetPath(wide(*request.targetPath)));
  if (request.iconPath) checkCom(link->SetIconLocation(wide(*request.iconPath), request.iconIndex));
  if (request.arguments) checkCom(link->SetArguments(wide(*request.arguments)));
  ComPtr<IPersistFile> file;
  checkCom(link->QueryInterface(__uuidof(IPersistFile), file.putVoid()));
  const HRESULT saved = file->Save(wide(request.shortcutPath.text()), FALSE);
  file.reset();
  checkCom(saved);
  if (!request.folder) return;
  std::optional<ChildEntry> written = request.folder->openChild(name, false);
  if (written && written->handle && !written->refusal) tracker.add(request.folder, name, request.folder->idOfEntry(written->handle.get()));
}

}  // namespace

std::optional<std::u16string> shortcutTargetOf(const FilePath& file) {
  try {
    ComInitialization com;
    ComPtr<IShellLinkW> link;
    checkCom(CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW), link.putVoid()));
    ComPtr<IPersistFile> persist;
    checkCom(link->QueryInterface(__uuidof(IPersistFile), persist.putVoid()));
    checkCom(persist->Load(wide(file.text()), STGM_READ));
    wchar_t buffer[MAX_PATH + 1] = {};
    checkCom(link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH));
    return fromWide(buffer);
  } catch (const IoError&) {
    return std::nullopt;
  }
}

bool createShortcut(const ShortcutRequest& request, CreatedFilesTracker& tracker, UserPrompt& prompt) {
  const std::u16string& path = request.shortcutPath.text();
  for (;;) {
    try {
      writeShortcut(request, tracker);
      return true;
    } catch (const IoError& error) {
      log(u"When writing file " + path + u": " + error.text(), kLogInfo, u"installer");
      const std::u16string withoutPath = IoError(error.code(), error.systemText()).text();
      const int answer =
          prompt.ask(LocalizedMessage(u"ErrorWritingFile", path, withoutPath), kStyleAbortRetryIgnore, kAnswerAbort);
      if (answer == kAnswerRetry) continue;
      return answer == kAnswerIgnore;
    }
  }
}

}  // namespace fero
