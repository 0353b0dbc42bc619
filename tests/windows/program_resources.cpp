// What Windows reads from a program's resources before it runs it, read as Windows reads them.
//   program_resources manifest EXE…   each holds an application manifest (resource 1 of type
//                                     24) with Common Controls 6 and per-monitor DPI awareness,
//                                     and sets no code page of its own
//   program_resources icon EXE        its icon 1 holds the design at 16, 32 and 48 pixels in 16
//                                     colours, 256 colours and 32-bit colour, each image one
//                                     that Windows makes an icon of
// Prints what is missing and exits with 1 when anything is.
#include <windows.h>

#include <cstdio>
#include <cstring>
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

#pragma pack(push, 2)
struct IconGroupEntry {  // GRPICONDIRENTRY
  BYTE width;
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

int CheckIcon(const wchar_t* path) {
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) {
    std::fprintf(stderr, "%ls: cannot be read\n", path);
    return 1;
  }
  constexpr WORD kIcon = 3;  // RT_ICON, and RT_GROUP_ICON 11 after it
  const std::string group = Resource(module, MAKEINTRESOURCEW(kIcon + 11), MAKEINTRESOURCEW(1));
  int missing = group.size() < 6 ? 1 : 0;
  const std::size_t count = group.size() < 6 ? 0 : static_cast<unsigned char>(group[4]);
  for (const int size : {16, 32, 48}) {
    for (const int bits : {4, 8, 32}) {
      bool found = false;
      for (std::size_t i = 0; i < count && 6 + (i + 1) * sizeof(IconGroupEntry) <= group.size();
           ++i) {
        IconGroupEntry entry{};
        std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
        if (entry.width != size || entry.bits != bits) continue;
        std::string image = Resource(module, MAKEINTRESOURCEW(kIcon), MAKEINTRESOURCEW(entry.id));
        HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(image.data()),
                                              static_cast<DWORD>(image.size()), TRUE, 0x00030000,
                                              size, size, LR_DEFAULTCOLOR);
        found = icon != nullptr;
        if (icon != nullptr) DestroyIcon(icon);
      }
      if (!found) {
        std::fprintf(stderr, "%ls: no %d-pixel image in %d-bit colour\n", path, size, bits);
        ++missing;
      }
    }
  }
  FreeLibrary(module);
  return missing == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring_view command = argc > 1 ? argv[1] : L"";
  if (argc < 3 || (command != L"manifest" && command != L"icon")) {
    std::fputs("usage: program_resources manifest|icon EXE...\n", stderr);
    return 2;
  }
  int failed = 0;
  for (int i = 2; i < argc; ++i)
    failed |= command == L"icon" ? CheckIcon(argv[i]) : CheckManifest(argv[i]);
  return failed;
}
