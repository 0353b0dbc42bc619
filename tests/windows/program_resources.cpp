// What Windows reads from a program's resources before it runs it, read as Windows reads them.
//   program_resources manifest EXE…   each holds an application manifest (resource 1 of type
//                                     24) with Common Controls 6 and per-monitor DPI awareness,
//                                     and sets no code page of its own
// Prints what is missing and exits with 1 when anything is.
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The resource's bytes, empty when the file has none.
std::string Resource(HMODULE module, LPCWSTR type, LPCWSTR name) {
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const auto* bytes = static_cast<const char*>(LockResource(loaded));
  return bytes == nullptr ? std::string() : std::string(bytes, SizeofResource(module, found));
}

int CheckManifest(const wchar_t* path) {
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) {
    std::fprintf(stderr, "%ls: cannot be read\n", path);
    return 1;
  }
  const std::string manifest = Resource(module, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
  FreeLibrary(module);
  int missing = 0;
  const auto expect = [&](bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "%ls: %s\n", path, what);
    ++missing;
  };
  const auto has = [&](std::string_view text) { return manifest.find(text) != std::string::npos; };
  expect(!manifest.empty(), "no application manifest");
  expect(has("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
         "no Common Controls 6");
  expect(has(">PerMonitorV2"), "not aware of each monitor's DPI (PerMonitorV2)");
  expect(has(">true/pm</dpiAware>"), "no per-monitor dpiAware for Windows 8.1");
  expect(!has("activeCodePage"), "a code page of its own");
  return missing == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || std::wstring_view(argv[1]) != L"manifest") {
    std::fputs("usage: program_resources manifest EXE...\n", stderr);
    return 2;
  }
  int failed = 0;
  for (int i = 2; i < argc; ++i) failed |= CheckManifest(argv[i]);
  return failed;
}
