#include "workflow_fixture.h"

// The window's process-wide connection starts libusb during start-up, and libusb sees emulated
// printers only when their testbed exists by then: so this one is made before anything else.
__attribute__((init_priority(101))) printer_sim::Simulator WorkflowSimulator;
