/*
 * Writes shell link files and reads their target through the COM link object. createShortcut calls
 * writeShortcut again each time the user answers retry. writeShortcut fills an IShellLinkW, has
 * persistedBytes save it into a memory stream, writes those bytes into a new file in a checked
 * folder and records that file in the tracker. shortcutTargetOf loads an existing file through
 * IPersistFile and returns its raw path, or nothing on any IoError.
 */
#include "registry/shortcut_win.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <windows.h>

#include "base/error.h"
#include "base/handles.h"
#include "base/log_entry.h"
#include "base/message.h"
#include "base/values.h"
#include "base/wide.h"
#include "base/win_error.h"
#include "package/file_placement_win.h"
#include "registry/shell_link_win.h"

namespace fero {

namespace {

void checkCom(HRESULT result) {
  // A failed HRESULT becomes an IoError carrying the HRESULT as its code, so callers catch one
  // error type for both COM and file failures.
  if (FAILED(result)) throwIoError(static_cast<std::uint32_t>(result));
}

// What the link object writes into a shortcut file, kept in memory.
std::vector<std::uint8_t> persistedBytes(IShellLinkW& link) {
  ComPtr<IPersistStream> persist;
  checkCom(link.QueryInterface(__uuidof(IPersistStream), persist.putVoid()));
  ComPtr<IStream> stream;
  checkCom(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()));
  // The stream was created with a null handle and delete-on-release, so it owns its memory and
  // frees it when released.
  checkCom(persist->Save(stream.get(), TRUE));
  STATSTG status{};
  checkCom(stream->Stat(&status, STATFLAG_NONAME));
  // A shortcut is a few kilobytes; anything near this bound is no shortcut.
  if (status.cbSize.QuadPart > 1u << 20) throwIoError(ERROR_INVALID_DATA);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.cbSize.QuadPart));
  LARGE_INTEGER start{};
  // Save leaves the seek pointer at the end of the stream, so the stream is rewound before
  // reading.
  checkCom(stream->Seek(start, STREAM_SEEK_SET, nullptr));
  ULONG read = 0;
  if (!bytes.empty()) checkCom(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read));
  // A short read is an error; a truncated shortcut is never returned.
  if (read != bytes.size()) throwIoError(ERROR_READ_FAULT);
  return bytes;
}

void writeShortcut(const ShortcutRequest& request, CreatedFilesTracker& tracker) {
  const std::u16string name = request.shortcutPath.lastName();
  std::shared_ptr<OwnedDirectory> folder = request.folder;
  // Without a checked folder, the parent of the shortcut path is opened from the known folder. If
  // either is missing, ERROR_PATH_NOT_FOUND is raised, and createShortcut turns that into a
  // prompt.
  if (!folder) {
    std::optional<FilePath> parent = request.shortcutPath.parent();
    if (!request.knownFolder || !parent) throwIoError(ERROR_PATH_NOT_FOUND, request.shortcutPath.text());
    folder = OwnedDirectory::open(*request.knownFolder, *parent);
  }
  // COM must stay initialised until link is released; com is declared first, so it is destroyed
  // last.
  ComInitialization com;
  checkCom(com.result());
  ComPtr<IShellLinkW> link;
  checkCom(CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW), link.putVoid()));
  if (request.workingDirectory) checkCom(link->SetWorkingDirectory(wide(*request.workingDirectory)));
  if (request.targetPath) checkCom(link->SetPath(wide(*request.targetPath)));
  if (request.iconPath) checkCom(link->SetIconLocation(wide(*request.iconPath), request.iconIndex));
  if (request.arguments) checkCom(link->SetArguments(wide(*request.arguments)));
  // The shortcut file holds what the link object persists; written into a new file created in the
  // checked folder, nothing reaches the file by its name.
  const std::vector<std::uint8_t> bytes = persistedBytes(*link.get());
  FileHandle created = createClearingWay(*folder, name, u"installer");
  // The file is recorded right after it is created and before writing, so a failed write still
  // leaves it listed in the tracker.
  tracker.add(folder, name, folder->idOfEntry(created.get()));
  DWORD written = 0;
  checkIo(WriteFile(created.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr),
          request.shortcutPath.text());
  if (written != bytes.size()) throwIoError(ERROR_WRITE_FAULT, request.shortcutPath.text());
}

}  // namespace

std::optional<std::u16string> shortcutTargetOf(const FilePath& file) {
  try {
    ComInitialization com;
    checkCom(com.result());
    ComPtr<IShellLinkW> link;
    checkCom(CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW), link.putVoid()));
    ComPtr<IPersistFile> persist;
    checkCom(link->QueryInterface(__uuidof(IPersistFile), persist.putVoid()));
    checkCom(persist->Load(wide(file.text()), STGM_READ));
    wchar_t buffer[MAX_PATH + 1] = {};
    // SLGP_RAWPATH returns the stored path without expanding environment references.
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
    } catch (const InputOutputError& error) {
      // A refusal (a link or a file in the way) names its reason; a failed call its system text.
      log({"When writing file ", path, ": ", error.text()}, kLogInfo, u"installer");
      const auto* failed = dynamic_cast<const IoError*>(&error);
      // For an IoError the text is rebuilt from the code and system text alone, so the prompt,
      // which names the path itself, doesn't repeat it.
      const std::u16string withoutPath = failed ? IoError(failed->code(), failed->systemText()).text() : error.text();
      const int answer =
          prompt.ask(LocalizedMessage("ErrorWritingFile", path, withoutPath), kStyleAbortRetryIgnore, kAnswerAbort);
      if (answer == kAnswerRetry) continue;
      // Any answer other than retry or ignore returns false, including the silent default
      // kAnswerAbort.
      return answer == kAnswerIgnore;
    }
  }
}

}  // namespace fero
