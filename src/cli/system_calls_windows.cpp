// printer-wifi.exe's calls beyond kernel32, bound on their first call instead of at start-up:
// under Wine, advapi32 brings sechost, ucrtbase and more with it, which made a command start
// twice as slowly as a plain Win32 program. The registry calls come from kernelbase, which every
// process has loaded and which holds them (Windows 8 and later, and Wine); only where it lacks a
// call, as for the security calls of a private file, is advapi32 loaded.
//
// The code calls these functions through their import pointers (__imp_ names, as windows.h
// declares them); defining the pointers here takes the place of advapi32's import library.
#include <windows.h>
// after windows.h
#include <sddl.h>

namespace {

// The system's function name: kernelbase's, else advapi32's; null when neither has it.
FARPROC Bind(const char* name) {
  HMODULE kernelbase = GetModuleHandleW(L"kernelbase.dll");
  FARPROC found = kernelbase != nullptr ? GetProcAddress(kernelbase, name) : nullptr;
  if (found == nullptr) {
    static HMODULE advapi = LoadLibraryW(L"advapi32.dll");
    found = advapi != nullptr ? GetProcAddress(advapi, name) : nullptr;
  }
  return found;
}

template <typename Function>
struct Lazy;

// Call<Name, Failed>: the function Name, bound on the first call; Failed, with the last error
// ERROR_PROC_NOT_FOUND, when the system has no such function.
template <typename Result, typename... Arguments>
struct Lazy<Result(WINAPI*)(Arguments...)> {
  using Function = Result(WINAPI*)(Arguments...);
  template <const char* Name, Result Failed>
  static Result WINAPI Call(Arguments... arguments) {
    static const auto bound = reinterpret_cast<Function>(reinterpret_cast<void*>(Bind(Name)));
    if (bound == nullptr) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return Failed;
    }
    return bound(arguments...);
  }
};

constexpr char kRegOpenKeyExA[] = "RegOpenKeyExA";
constexpr char kRegEnumKeyExA[] = "RegEnumKeyExA";
constexpr char kRegGetValueA[] = "RegGetValueA";
constexpr char kRegCloseKey[] = "RegCloseKey";
constexpr char kOpenProcessToken[] = "OpenProcessToken";
constexpr char kGetTokenInformation[] = "GetTokenInformation";
constexpr char kConvertSidToStringSidW[] = "ConvertSidToStringSidW";
constexpr char kConvertStringSecurityDescriptor[] =
    "ConvertStringSecurityDescriptorToSecurityDescriptorW";

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier): the import pointers' names are the linker's.
extern "C" {
decltype(&RegOpenKeyExA) __imp_RegOpenKeyExA =
    Lazy<decltype(&RegOpenKeyExA)>::Call<kRegOpenKeyExA, LONG{ERROR_PROC_NOT_FOUND}>;
decltype(&RegEnumKeyExA) __imp_RegEnumKeyExA =
    Lazy<decltype(&RegEnumKeyExA)>::Call<kRegEnumKeyExA, LONG{ERROR_PROC_NOT_FOUND}>;
decltype(&RegGetValueA) __imp_RegGetValueA =
    Lazy<decltype(&RegGetValueA)>::Call<kRegGetValueA, LONG{ERROR_PROC_NOT_FOUND}>;
decltype(&RegCloseKey) __imp_RegCloseKey =
    Lazy<decltype(&RegCloseKey)>::Call<kRegCloseKey, LONG{ERROR_PROC_NOT_FOUND}>;
decltype(&OpenProcessToken) __imp_OpenProcessToken =
    Lazy<decltype(&OpenProcessToken)>::Call<kOpenProcessToken, BOOL{FALSE}>;
decltype(&GetTokenInformation) __imp_GetTokenInformation =
    Lazy<decltype(&GetTokenInformation)>::Call<kGetTokenInformation, BOOL{FALSE}>;
decltype(&ConvertSidToStringSidW) __imp_ConvertSidToStringSidW =
    Lazy<decltype(&ConvertSidToStringSidW)>::Call<kConvertSidToStringSidW, BOOL{FALSE}>;
decltype(&ConvertStringSecurityDescriptorToSecurityDescriptorW)
    __imp_ConvertStringSecurityDescriptorToSecurityDescriptorW =
        Lazy<decltype(&ConvertStringSecurityDescriptorToSecurityDescriptorW)>::Call<
            kConvertStringSecurityDescriptor, BOOL{FALSE}>;
}
// NOLINTEND(bugprone-reserved-identifier)
