#pragma once

class QWidget;

// One pass of the field rules over Form1's settings panel: what the mode buttons, "Dynamic"
// and the password "Visible" box make shown, enabled, checked and filled.
void UpdateFieldStates();

// Enables or disables container and each of its direct children; when it enables, one pass of
// the rules follows. Does nothing when the container's own flag already equals enabled.
void SetPanelEnabled(QWidget* container, bool enabled);
