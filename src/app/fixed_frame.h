#pragma once

class QWidget;

namespace pwc {

// Tells an X11 window manager that window may be moved and closed but not resized: Qt offers
// resizing and resize handles in the window's Motif hints whatever its size limits are. Needs
// the native window; elsewhere than on X11 it does nothing.
void OfferNoResizing(QWidget* window);

}  // namespace pwc
