// No Qt here: this file is compiled only for Windows.
#include <app/platform/durable_files.h>
#include <app/platform/utf16_win.h>

#include <windows.h>

#include <algorithm>
#include <string>

namespace platform::os {

namespace {

// Takes the thread's last error, so callers build the failure before CloseHandle can replace it.
FileStep failed(const std::string& what) {
  const DWORD code = GetLastError();
  char* buf = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<char*>(&buf), 0, nullptr);
  std::string text = n && buf ? std::string(buf, n) : "error " + std::to_string(code);
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return {false, what + ": " + text};
}

}  // namespace

FileStep writeFileDurably(const std::string& utf8Path, std::string_view content) {
  noteFileStep("write", utf8Path);
  const std::wstring path = widen(utf8Path);
  // Share mode 0 keeps others from opening the file until the handle closes, and an existing file
  // that others hold open can make this call fail. CREATE_ALWAYS empties an existing file.
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed(utf8Path);
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD written = 0;
    // WriteFile counts in a DWORD, which a larger size would overflow. With the cap at 1 GiB, 2.5
    // GiB go out in three calls of 1, 1 and 0.5 GiB.
    const DWORD chunk = DWORD(std::min<std::size_t>(content.size() - done, 1u << 30));
    if (!WriteFile(h, content.data() + done, chunk, &written, nullptr)) {
      FileStep out = failed(utf8Path);
      CloseHandle(h);
      return out;
    }
    done += written;
  }
  // The flush result is settled while the handle is still open, and the handle is closed either
  // way.
  FileStep out = FlushFileBuffers(h) ? FileStep{} : failed(utf8Path);
  CloseHandle(h);
  return out;
}

FileStep syncFile(const std::string& utf8Path) {
  noteFileStep("sync", utf8Path);
  const std::wstring path = widen(utf8Path);
  // FlushFileBuffers needs a handle with write access, though nothing is written. OPEN_EXISTING
  // makes a missing file a failure instead of creating an empty one.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed(utf8Path);
  FileStep out = FlushFileBuffers(h) ? FileStep{} : failed(utf8Path);
  CloseHandle(h);
  return out;
}

// NTFS journals its folder entries: a rename made with write-through is on
// the disk when MoveFileExW returns.
FileStep syncFolder(const std::string& utf8Path) {
  // Only the watch hears of this step; the result is ok even for a folder that does not exist.
  noteFileStep("sync folder", utf8Path);
  return {};
}

FileStep removeFile(const std::string& utf8Path) {
  noteFileStep("remove", utf8Path);
  const std::wstring path = widen(utf8Path);
  // A missing parent folder counts like a missing file: either way there is nothing left to
  // remove.
  if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
      GetLastError() != ERROR_PATH_NOT_FOUND)
    return failed(utf8Path);
  return {};
}

FileStep renameDurably(const std::string& fromUtf8, const std::string& toUtf8) {
  noteFileStep("rename", fromUtf8 + " -> " + toUtf8);
  const std::wstring from = widen(fromUtf8);
  const std::wstring to = widen(toUtf8);
  // Without MOVEFILE_COPY_ALLOWED, moving a file to another volume fails instead of turning into a
  // copy and a delete. Write-through takes the place of the folder flush that the POSIX side makes
  // after its rename.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return failed(fromUtf8 + " -> " + toUtf8);
  return {};
}

}  // namespace platform::os
