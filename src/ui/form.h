#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pwc {

// The window and its components, in the order the window declares them.
enum class Control : int {
  Window,
  PanelPrinterInfo,
  ImagePrinter,
  SeparatorLine,
  LabelPrinterInfo,
  ImagePrinterDark,
  LabelPrinterInfoDark,
  PanelConfig,
  LabelWifiMode,
  LabelSSID,
  LabelEncryption,
  LabelPassword,
  LabelIPAddress,
  LabelNetmask,
  RadioButtonSTA,
  RadioButtonAP,
  EditSSID,
  ComboBoxEncryption,
  EditPassword,
  EditIPAddress,
  EditNetmask,
  LabelGateway,
  EditGateway,
  ButtonReadConfig,
  ButtonSaveConfig,
  CheckBoxPasswordVisible,
  CheckBoxDynamic,
  CheckBoxAPVisible,
  LabelPasswordConvert,
  EditHexPassword,
  ButtonConvert,
};
inline constexpr std::size_t kControlCount = static_cast<std::size_t>(Control::ButtonConvert) + 1;

// A window as the field rules, the texts and the workflows see it: its controls with the
// properties and events of a form toolkit. Each window implements it over its own controls.
// Text is UTF-8.
class Form {
 public:
  // Radio buttons and check boxes. Setting the state runs the handler that a click runs: a radio
  // button's when it becomes checked (unchecking the other of its group), a check box's whenever
  // its state changes. Setting the state it has runs nothing.
  virtual bool Checked(Control control) const = 0;
  virtual void SetChecked(Control control, bool checked) = 0;
  // The control's own flags, whatever its parent's are.
  virtual void SetVisible(Control control, bool visible) = 0;
  virtual void SetEnabled(Control control, bool enabled) = 0;
  // An edit's text, or the caption of a label, a button or the window; setting it runs no rule.
  // A label sizes itself to a new caption and keeps the edge it is aligned to.
  virtual std::string Text(Control control) const = 0;
  virtual void SetText(Control control, std::string_view text) = 0;
  // The password shows each character as "*", or in clear.
  virtual void SetPasswordMasked(bool masked) = 0;
  // The encryption list's selected index; setting it runs no handler.
  virtual std::int32_t Encryption() const = 0;
  virtual void SetEncryption(std::int32_t index) = 0;
  // The settings panel's own flag, and its direct children by index (the count may change).
  virtual bool PanelEnabled() const = 0;
  virtual std::size_t PanelChildCount() const = 0;
  // Sets the child's own flag; the screen shows it by the time SetPanelOwnEnabled returns.
  virtual void SetPanelChildEnabled(std::size_t index, bool enabled) = 0;
  // Sets the panel's own flag and repaints the panel with its children at once.
  virtual void SetPanelOwnEnabled(bool enabled) = 0;
  virtual void SelectAllAndFocus(Control control) = 0;
  // Modal, with one OK button; each returns once the user closed it. The error box has the error
  // icon, the plain message none.
  virtual void ShowErrorBox(std::string_view text, std::string_view caption) = 0;
  virtual void ShowPlainMessage(std::string_view text) = 0;
  // A save refused before sending, since a field holds a character the printer's 8-bit text
  // cannot carry; why names the field and the character. A window whose log has a reader (a
  // terminal) may show "Error Save Config" instead and leave why to the log line before it.
  virtual void ShowUnsentText(std::string_view why, std::string_view caption) = 0;
  // One line on why a workflow failed, for the person at the terminal; the box says less.
  virtual void LogFailure(std::string_view line) = 0;
  // Drops what the user clicked or typed while a workflow held the thread.
  virtual void DropQueuedInput() = 0;

 protected:
  ~Form() = default;
};

}  // namespace pwc
