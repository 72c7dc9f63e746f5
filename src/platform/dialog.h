// A dialog as a template of items in dialog units, and the procedure that answers its
// messages: what the platform layer shows as a real window (setup_dialog_gtk) and what a
// dialog's own code fills and reads, without knowing a toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// ---- controls and messages --------------------------------------------------------------

// The id a dialog's procedure receives as a clicked command when the window is closed or
// Escape is pressed, and the result of a dialog destroyed before its procedure ended it.
inline constexpr int kDialogCancel = 2;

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
