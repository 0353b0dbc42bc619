// printer-wifi's entry on Linux.

#include "cli/startup.h"

int main(int argc, char** argv) {
  return pwc::RunProgram(pwc::StartProgram(argc, argv));
}
