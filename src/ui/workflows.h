#pragma once

#include <cstdint>

#include "link/prn_channel.h"
#include "link/usb_prn.h"
#include "ui/field_rules.h"
#include "ui/form.h"

namespace pwc {

// The window's three buttons: Read and Save against the printer, and the hex converter. Each
// runs on the window's thread to its end; the printer connection is open only inside a click
// and closed before any box shows.
class Workflows {
 public:
  Workflows(Form& form, FieldRules& rules, UsbPrn& connection, PrnChannel& channel,
            std::int32_t language)
      : form_(form),
        rules_(rules),
        connection_(connection),
        channel_(channel),
        language_(language) {}

  // The seven values into their fields, in the order read; "Error Read Config" at the first
  // failure, the values read before it kept.
  void ReadConfigClick();
  // Checks the SSID and normalises the three address fields in place, each to the text of the
  // four bytes a save sends. False, after the SSID message, when the SSID is refused.
  bool ValidateInputs();
  // The seven values, the store and the restart; "Error Save Config" at the first failure.
  void SaveConfigClick();
  // The hex field's bytes in a plain message, then their text into the password field.
  void ConvertClick();

 private:
  Form& form_;
  FieldRules& rules_;
  UsbPrn& connection_;
  PrnChannel& channel_;
  const std::int32_t language_;
};

}  // namespace pwc
