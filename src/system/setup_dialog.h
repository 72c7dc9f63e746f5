// The set-up dialog shown before the window opens: its layout as a template of items in
// dialog units, and the procedure that fills the controls from SystemConfig and writes
// every change back. Nothing here knows a toolkit; platform/setup_dialog_gtk shows the
// template as a real window, and MemoryDialog runs it without one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/window.h"

// The set-up dialog's template with the given caption (the production title).
DialogTemplate BuildSetupDialogTemplate(const std::string& caption);

// ---- controls -----------------------------------------------------------------------------

enum SetupControlId : int {
  kSetupRun = 1,
  kSetupQuit = kDialogCancel,
  kSetupResolutionList = 100,
  kSetupFullscreenBox = 101,
  kSetupAntiAliasList = 102,
  kSetupVsyncBox = 103,
  kSetupAspectList = 104,  // served by the procedure, not in the template
  kSetupGetMp3 = 105,
  kSetupGetAvi = 106,
  kSetupSyncClientBox = 107,  // served by the procedure, not in the template
  kSetupSyncHostField = 108,  // served by the procedure, not in the template
};

// ---- the procedure ------------------------------------------------------------------------

// Handles the initialisation message and commands; every message answers 0.
intptr_t SetupDialogProc(DialogWindow& dialog, DialogMessage message, uintptr_t wparam,
                         intptr_t lparam);

// Where the procedure takes the display modes from; platform::EnumerateDisplayModes
// unless replaced. Returns the previous source. Tests supply their own modes here.
using DisplayModeSource = std::function<std::vector<platform::DisplayMode>()>;
DisplayModeSource SetDisplayModeSource(DisplayModeSource source);

struct Resolution {
  unsigned width = 0, height = 0;
  bool operator==(const Resolution&) const = default;
};
// Each distinct size once, whatever its depth or refresh rate, by width then height.
std::vector<Resolution> DistinctResolutions(const std::vector<platform::DisplayMode>& modes);

// ---- running it --------------------------------------------------------------------------

// Shows the set-up dialog modally and returns how it ended: 1 Run, 2 Quit (also closing
// the window or Escape), 106 Get avi, or -1 when it cannot be created (no display).
// SystemConfig already holds every choice when it returns, whatever the result.
// Unattended, no window is shown: the preselected choices are written and it answers 1.
int ShowSetupDialog(void* instance = nullptr);

// A dialog with no window: its controls live in memory, created from a template's items.
// Unattended runs answer through it, and tests drive the procedure with it.
class MemoryControl : public DialogControl {
 public:
  void AddString(const std::string& text) override { _strings.push_back(text); }
  void SetSelection(int index) override;
  int Selection() const override { return _selection; }
  std::string SelectionText() const override;
  void SetChecked(bool checked) override { _checked = checked; }
  bool Checked() const override { return _checked; }
  void SetText(const std::string& text) override { _text = text; }
  std::string Text() const override { return _text; }

  const std::vector<std::string>& Strings() const { return _strings; }

 private:
  std::vector<std::string> _strings;
  int _selection = -1;
  bool _checked = false;
  std::string _text;
};

class MemoryDialog : public DialogWindow {
 public:
  struct SentMessage {
    DialogMessage message;
    uintptr_t wparam;
  };

  MemoryDialog(const DialogTemplate& dialog, DialogProcedure procedure);

  DialogControl* Control(int id) override;
  intptr_t Send(DialogMessage message, uintptr_t wparam, intptr_t lparam) override;
  void EndDialog(intptr_t result) override;

  // Adds a control that the template does not create (for example 107 or 108).
  MemoryControl& AddControl(int id);
  MemoryControl* Find(int id);

  bool Ended() const { return _result.has_value(); }
  intptr_t Result() const { return _result.value_or(0); }
  // Every message delivered so far, in order.
  const std::vector<SentMessage>& Sent() const { return _sent; }

 private:
  DialogProcedure _procedure;
  std::vector<std::pair<int, std::unique_ptr<MemoryControl>>> _controls;
  std::optional<intptr_t> _result;
  std::vector<SentMessage> _sent;
};
