// The printer link's registry calls, bound to advapi32 on their first call instead of at
// start-up: under Wine, loading advapi32 with the program delays the window's first frame by a
// tenth, and the first presence probe comes only 500 ms after the window.
//
// The link calls these functions through their import pointers (__imp_ names, as windows.h
// declares them); defining the pointers here takes the place of advapi32's import library.
#include <windows.h>

namespace {

template <typename Function>
Function Resolve(const char* name) {
  static HMODULE advapi = LoadLibraryW(L"advapi32.dll");
  if (advapi == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(advapi, name)));
}

LONG WINAPI OpenKey(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  static const auto call = Resolve<decltype(&RegOpenKeyExA)>("RegOpenKeyExA");
  return call != nullptr ? call(key, subKey, options, access, result) : ERROR_PROC_NOT_FOUND;
}

LONG WINAPI EnumerateKey(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved,
                         LPSTR className, LPDWORD classLength, PFILETIME written) {
  static const auto call = Resolve<decltype(&RegEnumKeyExA)>("RegEnumKeyExA");
  return call != nullptr
             ? call(key, index, name, nameLength, reserved, className, classLength, written)
             : ERROR_PROC_NOT_FOUND;
}

LONG WINAPI GetValue(HKEY key, LPCSTR subKey, LPCSTR value, DWORD flags, LPDWORD type, PVOID data,
                     LPDWORD size) {
  static const auto call = Resolve<decltype(&RegGetValueA)>("RegGetValueA");
  return call != nullptr ? call(key, subKey, value, flags, type, data, size) : ERROR_PROC_NOT_FOUND;
}

LONG WINAPI CloseKey(HKEY key) {
  static const auto call = Resolve<decltype(&RegCloseKey)>("RegCloseKey");
  return call != nullptr ? call(key) : ERROR_PROC_NOT_FOUND;
}

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier): the import pointers' names are the linker's.
extern "C" {
decltype(&RegOpenKeyExA) __imp_RegOpenKeyExA = &OpenKey;
decltype(&RegEnumKeyExA) __imp_RegEnumKeyExA = &EnumerateKey;
decltype(&RegGetValueA) __imp_RegGetValueA = &GetValue;
decltype(&RegCloseKey) __imp_RegCloseKey = &CloseKey;
}
// NOLINTEND(bugprone-reserved-identifier)
