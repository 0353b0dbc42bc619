#pragma once

// A folder of a test's own in the prefix's temporary folder, removed with what is in it.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pwc {

class TempFolder {
 public:
  // "PREFIX-PROCESS-TICKS"; made() tells whether it could be made.
  explicit TempFolder(const wchar_t* prefix) {
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    wchar_t name[64];
    swprintf(name, 64, L"%ls-%lu-%lu", prefix, GetCurrentProcessId(), GetTickCount());
    path_ = std::wstring(temp, length) + name;
    made_ = length > 0 && CreateDirectoryW(path_.c_str(), nullptr) != 0;
  }
  ~TempFolder() {
    for (const std::wstring& name : Names()) {
      SetFileAttributesW((*this / name).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW((*this / name).c_str());
    }
    RemoveDirectoryW(path_.c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool made() const { return made_; }
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

  // The names of the files in it.
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((*this / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
    return names;
  }

 private:
  std::wstring path_;
  bool made_ = false;
};

}  // namespace pwc
