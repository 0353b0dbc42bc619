#pragma once

// A system function bound on its first call instead of at start-up, for a program that defines
// the function's import pointer (its __imp_ name, as windows.h declares it) in place of the import
// library's. Under Wine, advapi32 brings sechost, ucrtbase and more with it; the registry calls
// come from kernelbase, which every process has loaded and which holds them (Windows 8 and later,
// and Wine), and only a call that kernelbase lacks loads advapi32.

#include <windows.h>

namespace pwc {

// The system's function name: kernelbase's, else advapi32's; null when neither has it.
inline FARPROC BindSystemCall(const char* name) {
  HMODULE kernelbase = GetModuleHandleW(L"kernelbase.dll");
  FARPROC found = kernelbase != nullptr ? GetProcAddress(kernelbase, name) : nullptr;
  if (found == nullptr) {
    static HMODULE advapi = LoadLibraryW(L"advapi32.dll");
    found = advapi != nullptr ? GetProcAddress(advapi, name) : nullptr;
  }
  return found;
}

template <typename Function>
struct LazySystemCall;

// LazySystemCall<decltype(&F)>::Call<Name, Failed>: the function Name, bound on the first call;
// Failed, with the last error ERROR_PROC_NOT_FOUND, when the system has no such function.
template <typename Result, typename... Arguments>
struct LazySystemCall<Result(WINAPI*)(Arguments...)> {
  using Function = Result(WINAPI*)(Arguments...);
  template <const char* Name, Result Failed>
  static Result WINAPI Call(Arguments... arguments) {
    static const auto bound =
        reinterpret_cast<Function>(reinterpret_cast<void*>(BindSystemCall(Name)));
    if (bound == nullptr) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return Failed;
    }
    return bound(arguments...);
  }
};

}  // namespace pwc
