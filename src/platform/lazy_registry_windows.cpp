// The printer link's registry calls, bound on their first call instead of at start-up
// (lazy_import_windows.h), for both programs: under Wine, loading advapi32 with the window delays
// its first frame by a tenth, and made a command start twice as slowly as a plain Win32 program.
// Linked into each program itself, ahead of the import library it replaces.
#include <windows.h>

#include "platform/lazy_import_windows.h"

namespace {

using pwc::LazySystemCall;

constexpr char kRegOpenKeyExA[] = "RegOpenKeyExA";
constexpr char kRegEnumKeyExA[] = "RegEnumKeyExA";
constexpr char kRegGetValueA[] = "RegGetValueA";
constexpr char kRegCloseKey[] = "RegCloseKey";

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier): the import pointers' names are the linker's.
extern "C" {
decltype(&RegOpenKeyExA) __imp_RegOpenKeyExA =
    LazySystemCall<decltype(&RegOpenKeyExA)>::Call<kRegOpenKeyExA, LONG{ERROR_PROC_NOT_FOUND}>;
decltype(&RegEnumKeyExA) __imp_RegEnumKeyExA =
    LazySystemCall<decltype(&RegEnumKeyExA)>::Call<kRegEnumKeyExA, LONG{ERROR_PROC_NOT_FOUND}>;
decltype(&RegGetValueA) __imp_RegGetValueA =
    LazySystemCall<decltype(&RegGetValueA)>::Call<kRegGetValueA, LONG{ERROR_PROC_NOT_FOUND}>;
decltype(&RegCloseKey) __imp_RegCloseKey =
    LazySystemCall<decltype(&RegCloseKey)>::Call<kRegCloseKey, LONG{ERROR_PROC_NOT_FOUND}>;
}
// NOLINTEND(bugprone-reserved-identifier)
