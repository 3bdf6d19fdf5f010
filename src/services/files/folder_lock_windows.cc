#include <windows.h>

#include <cwctype>
#include <string>

#include "services/files/folder_lock.h"
#include "services/windows_text.h"

namespace drospikr {

FolderLock::~FolderLock() {
  if (handle_ != -1) {
    HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
}

bool FolderLock::Take(const std::string& folder, Kind kind, int waitMs, long& holder) {
  holder = 0;  // Windows does not tell who holds a mutex
  // A mutex named after the folder's full path in capitals (the file system matches names
  // without regard to case): it is given up when its process ends, however it ends.
  std::wstring wide = Widen(folder);
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return true;
  std::wstring full(size, L'\0');
  full.resize(GetFullPathNameW(wide.c_str(), size, full.data(), nullptr));
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  std::wstring name = L"Local\\drospikr ";
  for (wchar_t c : full) name += c == L'\\' || c == L'/' ? L'|' : std::towupper(c);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (!mutex) return true;  // no lock to be had: the run goes on
  DWORD got = WaitForSingleObject(mutex, static_cast<DWORD>(waitMs));
  if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return false;
  }
  if (kind == Kind::kShared) {
    // A plan only asks whether a run holds it, and lets it go at once.
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return true;
  }
  handle_ = reinterpret_cast<intptr_t>(mutex);
  return true;
}

}  // namespace drospikr
