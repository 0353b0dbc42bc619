// printer-wifi.exe's entry: wmain (-municode), whose words are UTF-16.

#include "cli/startup.h"

int wmain(int argc, wchar_t** argv) {
  return pwc::RunProgram(pwc::StartProgram(argc, argv));
}
