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

#include "platform/window.h"

// ---- the template ---------------------------------------------------------------------

// Style bits of the dialog and its items.
namespace dialogstyle {
inline constexpr uint32_t kPopup = 0x80000000u;
inline constexpr uint32_t kChild = 0x40000000u;
inline constexpr uint32_t kVisible = 0x10000000u;
inline constexpr uint32_t kDisabled = 0x08000000u;
inline constexpr uint32_t kCaption = 0x00C00000u;
inline constexpr uint32_t kSystemMenu = 0x00080000u;
inline constexpr uint32_t kMinimizeBox = 0x00020000u;
inline constexpr uint32_t kTabStop = 0x00010000u;
inline constexpr uint32_t kModalFrame = 0x00000080u;
// Extended style of a dialog whose children take part in its keyboard navigation.
inline constexpr uint32_t kControlParent = 0x00010000u;

// The low four bits say which kind of button or list an item is.
inline constexpr uint32_t kKindMask = 0x0000000Fu;
inline constexpr uint32_t kPushButton = 0x0u;
inline constexpr uint32_t kDefaultPushButton = 0x1u;
inline constexpr uint32_t kCheckBox = 0x2u;
inline constexpr uint32_t kAutoCheckBox = 0x3u;
inline constexpr uint32_t kDropDownList = 0x3u;
}  // namespace dialogstyle

struct DialogItem {
  std::string className;            // "STATIC", "COMBOBOX" or "BUTTON"
  std::optional<std::string> text;  // empty optional: the item has no text at all
  int id = 0;
  uint32_t style = 0;  // always includes dialogstyle::kChild
  uint32_t exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units; a list's cy is its dropped-down height
};

struct DialogTemplate {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units; cx and cy are the client area
  std::string caption;
  std::vector<DialogItem> items;  // in creation (and so tab) order
};

// Appends one item; the child bit is added to the style.
void AddDialogItem(DialogTemplate& dialog, const std::string& className,
                   std::optional<std::string> text, int id, uint32_t style, int x, int y,
                   int cx, int cy);

// The set-up dialog's template with the given caption (the production title).
DialogTemplate BuildSetupDialogTemplate(const std::string& caption);

// ---- controls and messages --------------------------------------------------------------

enum SetupControlId : int {
  kSetupRun = 1,
  kSetupQuit = 2,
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

// Notification codes carried in the high word of a command.
inline constexpr unsigned kNotifyClicked = 0;
inline constexpr unsigned kNotifySelectionConfirmed = 9;

// A command's wParam: control id in the low word, notification code in the high word.
constexpr uintptr_t MakeCommand(unsigned id, unsigned code) {
  return (static_cast<uintptr_t>(code & 0xFFFFu) << 16) | (id & 0xFFFFu);
}

enum class DialogMessage { Init, Command, Other };

// One control of a dialog. A call that does not fit the kind of control does nothing
// and reads as no selection, unchecked or empty.
class DialogControl {
 public:
  virtual ~DialogControl() = default;
  virtual void AddString(const std::string& text) = 0;
  // An index outside the list clears the selection.
  virtual void SetSelection(int index) = 0;
  virtual int Selection() const = 0;  // -1 for none
  virtual std::string SelectionText() const = 0;
  virtual void SetChecked(bool checked) = 0;
  virtual bool Checked() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual std::string Text() const = 0;
};

class DialogWindow;
using DialogProcedure = intptr_t (*)(DialogWindow& dialog, DialogMessage message,
                                     uintptr_t wparam, intptr_t lparam);

// A dialog as its procedure sees it.
class DialogWindow {
 public:
  virtual ~DialogWindow() = default;
  // nullptr when the dialog has no control with that id (the first one wins).
  virtual DialogControl* Control(int id) = 0;
  // Delivers a message through the dialog's procedure at once and returns its answer.
  virtual intptr_t Send(DialogMessage message, uintptr_t wparam, intptr_t lparam) = 0;
  // Marks the dialog as finished; it closes once the current message is handled.
  virtual void EndDialog(intptr_t result) = 0;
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
