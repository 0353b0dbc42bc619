// A file as Windows programs see it, from inside the Wine prefix:
//   file_probe version FILE    its version record as Explorer's Details read it, one
//                              "Name=Value" line each, first "FileVersion#=a.b.c.d" from the
//                              fixed part
//   file_probe icons FILE      one line per icon image: its size in bytes and FNV-1a hash
//   file_probe writable FILE   whether it opens for writing, as an installer replacing it opens
//                              it (not while a program runs from it)
// Exit status 1 when the file has no such resource, or does not open.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  utf8.resize(utf8.size() - 1);
  return utf8;
}

int Version(const wchar_t* file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
  std::vector<unsigned char> record(size);
  if (size == 0 || !GetFileVersionInfoW(file, 0, size, record.data())) {
    std::fprintf(stderr, "file_probe: no version record in %s\n", Utf8(file).c_str());
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) &&
      fixed != nullptr) {
    std::printf("FileVersion#=%d.%d.%d.%d\n", HIWORD(fixed->dwFileVersionMS),
                LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                LOWORD(fixed->dwFileVersionLS));
  }
  for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"ProductName",
                              L"ProductVersion", L"OriginalFilename", L"LegalCopyright"}) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    wchar_t* value = nullptr;
    if (VerQueryValueW(record.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) &&
        value != nullptr && length > 0) {
      std::printf("%s=%s\n", Utf8(name).c_str(), Utf8(value).c_str());
    }
  }
  return 0;
}

BOOL CALLBACK PrintIcon(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR found) {
  HRSRC resource = FindResourceW(module, name, type);
  HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
  const auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
  if (bytes == nullptr) return TRUE;
  const DWORD size = SizeofResource(module, resource);
  std::uint64_t hash = 14695981039346656037ull;
  for (DWORD i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  std::printf("%lu %016llx\n", size, static_cast<unsigned long long>(hash));
  ++*reinterpret_cast<int*>(found);
  return TRUE;
}

int Icons(const wchar_t* file) {
  HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  int found = 0;
  if (module != nullptr) {
    EnumResourceNamesW(module, MAKEINTRESOURCEW(3) /* RT_ICON */, PrintIcon,
                       reinterpret_cast<LONG_PTR>(&found));
    FreeLibrary(module);
  }
  if (found == 0) std::fprintf(stderr, "file_probe: no icon in %s\n", Utf8(file).c_str());
  return found > 0 ? 0 : 1;
}

int Writable(const wchar_t* file) {
  HANDLE handle = CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(handle);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"version") return Version(argv[2]);
  if (argc == 3 && std::wstring(argv[1]) == L"icons") return Icons(argv[2]);
  if (argc == 3 && std::wstring(argv[1]) == L"writable") return Writable(argv[2]);
  std::fprintf(stderr, "usage: file_probe version|icons|writable FILE\n");
  return 2;
}
