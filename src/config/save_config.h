#pragma once

// Checks the SSID of Form1 and normalises its three address fields in place, each to the text of
// the four bytes a save sends. False, after the SSID message, when the SSID is refused.
bool ValidateInputs();
