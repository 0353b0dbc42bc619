// printer-wifi.exe's security calls, for a private file, bound on their first call instead of at
// start-up (platform/lazy_import_windows.h), as the registry calls are
// (platform/lazy_registry_windows.cpp): kernelbase lacks them, and only then is advapi32 loaded.
#include <windows.h>
// after windows.h
#include <sddl.h>

#include "platform/lazy_import_windows.h"

namespace {

using pwc::LazySystemCall;

constexpr char kOpenProcessToken[] = "OpenProcessToken";
constexpr char kGetTokenInformation[] = "GetTokenInformation";
constexpr char kConvertSidToStringSidW[] = "ConvertSidToStringSidW";
constexpr char kConvertStringSecurityDescriptor[] =
    "ConvertStringSecurityDescriptorToSecurityDescriptorW";

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier): the import pointers' names are the linker's.
extern "C" {
decltype(&OpenProcessToken) __imp_OpenProcessToken =
    LazySystemCall<decltype(&OpenProcessToken)>::Call<kOpenProcessToken, BOOL{FALSE}>;
decltype(&GetTokenInformation) __imp_GetTokenInformation =
    LazySystemCall<decltype(&GetTokenInformation)>::Call<kGetTokenInformation, BOOL{FALSE}>;
decltype(&ConvertSidToStringSidW) __imp_ConvertSidToStringSidW =
    LazySystemCall<decltype(&ConvertSidToStringSidW)>::Call<kConvertSidToStringSidW, BOOL{FALSE}>;
decltype(&ConvertStringSecurityDescriptorToSecurityDescriptorW)
    __imp_ConvertStringSecurityDescriptorToSecurityDescriptorW =
        LazySystemCall<decltype(&ConvertStringSecurityDescriptorToSecurityDescriptorW)>::Call<
            kConvertStringSecurityDescriptor, BOOL{FALSE}>;
}
// NOLINTEND(bugprone-reserved-identifier)
