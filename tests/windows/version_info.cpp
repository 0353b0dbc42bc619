// version_info FILE: the version record of a program as Explorer's Details show it, one
// "Name=Value" line each, first "FileVersion#=a.b.c.d" from the fixed part; exit status 1 when
// the file has none.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Loads the version record into one buffer, then queries it for the binary fixed part and for
// named strings. The queries return pointers into that buffer, so it must outlive them.
std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The size includes the terminating null, so "abc" gives 4 and is cut to 3 below; a failed
  // conversion gives 0, and the one-byte minimum keeps that cut from underflowing.
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  utf8.resize(utf8.size() - 1);
  return utf8;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: version_info FILE\n");
    return 2;
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
  std::vector<unsigned char> record(size);
  if (size == 0 || !GetFileVersionInfoW(argv[1], 0, size, record.data())) {
    std::fprintf(stderr, "version_info: no version record in %s\n", Utf8(argv[1]).c_str());
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) &&
      fixed != nullptr) {
    // Each DWORD packs two 16-bit parts, high word first: 0x00010002 and 0x00030004 print as
    // 1.2.3.4.
    std::printf("FileVersion#=%d.%d.%d.%d\n", HIWORD(fixed->dwFileVersionMS),
                LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                LOWORD(fixed->dwFileVersionLS));
  }
  for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"ProductName",
                              L"ProductVersion", L"OriginalFilename", L"LegalCopyright"}) {
    // Only the table for US English (0409) in Unicode (04B0, 1200) is looked up.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    wchar_t* value = nullptr;
    // An absent string is skipped without changing the exit status.
    if (VerQueryValueW(record.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) &&
        value != nullptr && length > 0) {
      std::printf("%s=%s\n", Utf8(name).c_str(), Utf8(value).c_str());
    }
  }
  return 0;
}
