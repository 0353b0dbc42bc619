#pragma once

// The request that program-shim.so sends on each usbfs node it opens, before the program's own:
// its argument is the program's process id. usbfs has no request of this number.
#include <linux/ioctl.h>

#define PRINTER_SIM_PROGRAM_REQUEST _IO('U', 0xF0)
