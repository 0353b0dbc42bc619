#pragma once

namespace pwc {

// A Read or Save holds the window's thread while it talks to the printer; what the user clicks
// or types meanwhile waits in the window system's queue and would be delivered, and a click
// replayed, once the handler returns. This delivers what is queued now and drops the user's input
// among it (buttons, keys, wheel, context menus, shortcuts); moves, paints and timers go through.
void DropQueuedInput();

}  // namespace pwc
