#pragma once

#include <windows.h>

#include <string>

namespace pwc {

// Gives control the name that screen readers say for it (through MSAA), in place of the one the
// system derives from its text or its label. The control keeps it until it is destroyed.
void SetAccessibleName(HWND control, std::wstring name);

}  // namespace pwc
