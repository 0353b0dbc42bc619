#include "workflow_fixture.h"

namespace pwc {

// libusb sees emulated printers only when their testbed exists before its context starts, which
// each window's connection does: so this one is made before anything else.
__attribute__((init_priority(101))) printer_sim::Simulator WorkflowSimulator;

}  // namespace pwc
