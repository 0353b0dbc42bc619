#pragma once

// Requests that program-shim.so sends on the usbfs nodes it opens; usbfs has none of these
// numbers.
#include <linux/ioctl.h>

// Sent on each node before the program's own requests.
#define PRINTER_SIM_PROGRAM_REQUEST _IO('U', 0xF0)
// A program's reap (USBDEVFS_REAPURBNDELAY or USBDEVFS_REAPURB) in one round trip: the argument
// is none, and the address of the URB handed back comes as the simulator's write of the
// argument itself, to address 0, after the URB's own memory.
#define PRINTER_SIM_REAP_REQUEST _IO('U', 0xF1)

// Its argument points to this, in the program's memory.
struct PrinterSimProgram {
  long process;  // the program's process id
  // A datagram socket of the program's, bound to this path, to which the simulator sends a byte
  // whenever a reap on the file would hand back a URB; empty when there is none.
  char ready[108];  // as long as sockaddr_un's sun_path
};
