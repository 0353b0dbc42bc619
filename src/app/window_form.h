#pragma once

#include <QLoggingCategory>

#include "ui/form.h"

namespace pwc {

// Declared only, as a reference needs no more; code that reaches into the window includes its
// header itself.
class MainWindow;

// The Qt window's controls as the shared rules and workflows see them.
class WindowForm final : public Form {
 public:
  explicit WindowForm(MainWindow& window) : window_(window) {}

  bool Checked(Control control) const override;
  void SetChecked(Control control, bool checked) override;
  void SetVisible(Control control, bool visible) override;
  void SetEnabled(Control control, bool enabled) override;
  std::string Text(Control control) const override;
  void SetText(Control control, std::string_view text) override;
  void SetPasswordMasked(bool masked) override;
  std::int32_t Encryption() const override;
  void SetEncryption(std::int32_t index) override;
  bool PanelEnabled() const override;
  std::size_t PanelChildCount() const override;
  void SetPanelChildEnabled(std::size_t index, bool enabled) override;
  void SetPanelOwnEnabled(bool enabled) override;
  void SelectAllAndFocus(Control control) override;
  void ShowErrorBox(std::string_view text, std::string_view caption) override;
  void ShowPlainMessage(std::string_view text) override;
  // "Error Save Config": the log says why.
  void ShowUnsentText(std::string_view why, std::string_view caption) override;
  void LogFailure(std::string_view line) override;
  void DropQueuedInput() override;

 private:
  // Not owned: the window must outlive this form.
  MainWindow& window_;
  // Why a workflow failed goes to standard error as "printer-wifi-config: …".
  const QLoggingCategory printerLog_{"printer-wifi-config"};
};

}  // namespace pwc
