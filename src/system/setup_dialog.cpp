/*
 * Builds the setup dialog's template, fills its controls from SystemConfig when the dialog starts,
 * and writes each control's state back into SystemConfig as commands arrive. Both the real modal
 * dialog and the in-memory MemoryDialog drive the same SetupDialogProc. Initialise calls Send with
 * a command for each control, so SystemConfig already matches what is shown before the user acts.
 * Run, Quit and Get avi end the dialog with the whole command word as its result. Display modes
 * come from a replaceable source, so the resolution list can be filled from given modes.
 */
#include "system/setup_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/setup_dialog_gtk.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/log.h"

namespace {

// Kept in a function-local static so SetDisplayModeSource can replace it; the platform enumerator
// is the default.
DisplayModeSource& ModeSource() {
  static DisplayModeSource source = platform::EnumerateDisplayModes;
  return source;
}

// The procedure talks to the aspect list, the sync-client box and the host field although
// the template never creates them, so every call must be harmless on a missing control.
class ControlRef {
 public:
  explicit ControlRef(DialogControl* control) : _control(control) {}
  void AddString(const std::string& text) const {
    if (_control) _control->AddString(text);
  }
  void SetSelection(int index) const {
    if (_control) _control->SetSelection(index);
  }
  // A missing control reads as no selection (-1) and empty text, and Checked reports false.
  int Selection() const { return _control ? _control->Selection() : -1; }
  std::string SelectionText() const { return _control ? _control->SelectionText() : ""; }
  void SetChecked(bool checked) const {
    if (_control) _control->SetChecked(checked);
  }
  bool Checked() const { return _control && _control->Checked(); }
  void SetText(const std::string& text) const {
    if (_control) _control->SetText(text);
  }
  std::string Text() const { return _control ? _control->Text() : ""; }

 private:
  DialogControl* _control;
};

// The returned reference may wrap a null control; every ControlRef call accounts for that.
ControlRef Find(DialogWindow& dialog, int id) { return ControlRef(dialog.Control(id)); }

void FillResolutionList(const ControlRef& list) {
  // The list is sorted by width, then height, without duplicates. Example: modes 800x600,
  // 1920x1080, 1920x1200, 1920x1080 give "800x600", "1920x1080", "1920x1200".
  const std::vector<Resolution> sizes = DistinctResolutions(ModeSource()());
  if (sizes.empty()) OX_EXIT("Assert failed");
  for (const Resolution& size : sizes) list.AddString(fmt::format("{}x{}", size.width, size.height));

  const SystemConfig& config = Config();
  int choice = 0;
  // In the example above, an unset size selects index 2, which is 1920x1200.
  if (config.width == -1 || config.height == -1) {
    // Nothing chosen yet: offer the widest (and of those the tallest) mode.
    choice = static_cast<int>(sizes.size()) - 1;
  } else {
    const Resolution wanted{static_cast<unsigned>(config.width),
                            static_cast<unsigned>(config.height)};
    auto it = std::find(sizes.begin(), sizes.end(), wanted);
    // A configured size not among the modes leaves the choice at index 0, the smallest.
    if (it != sizes.end()) choice = static_cast<int>(it - sizes.begin());
  }
  list.SetSelection(choice);
}

void FillAntiAliasList(const ControlRef& list) {
  list.AddString("None");
  list.AddString("2x");
  list.AddString("4x");
  const int32_t samples = Config().aaSamples;
  // Index 2 (4x) is the fallback. For example, 8 samples is logged and shown as 4x, and
  // Initialise's confirmation then stores 4.
  int choice = 2;
  if (samples == 1) {
    choice = 0;
  } else if (samples == 2) {
    choice = 1;
  } else if (samples != 4) {
    LogVerbose("Unrecognized number of default samples {}, going for 4x", samples);
  }
  list.SetSelection(choice);
}

void FillAspectList(const ControlRef& list) {
  list.AddString("4:3");
  list.AddString("16:9");
  list.AddString("16:10");
  list.AddString("21:9");
  const SystemConfig& config = Config();
  const int w = config.aspectW, h = config.aspectH;
  // Index 3 (21:9) is also the fallback, so 5:4 is shown as 21:9.
  int choice = 3;
  if (w == 4 && h == 3) {
    choice = 0;
  } else if (w == 16 && h == 9) {
    choice = 1;
  } else if (w == 16 && h == 10) {
    choice = 2;
  } else if (!(w == 21 && h == 9)) {
    LogVerbose("Unrecognized aspect ratio {}:{}, setting default", w, h);
  }
  list.SetSelection(choice);
}

void Initialise(DialogWindow& dialog) {
  const ControlRef resolution = Find(dialog, kSetupResolutionList);
  const ControlRef antiAlias = Find(dialog, kSetupAntiAliasList);
  const ControlRef fullscreen = Find(dialog, kSetupFullscreenBox);
  const ControlRef vsync = Find(dialog, kSetupVsyncBox);
  const ControlRef aspect = Find(dialog, kSetupAspectList);
  const ControlRef syncClient = Find(dialog, kSetupSyncClientBox);
  const ControlRef syncHost = Find(dialog, kSetupSyncHostField);

  FillResolutionList(resolution);
  FillAntiAliasList(antiAlias);
  FillAspectList(aspect);

  const SystemConfig& config = Config();
  fullscreen.SetChecked(config.fullscreen != 0);
  vsync.SetChecked(config.vsync != 0);
  syncClient.SetChecked(config.syncClient != 0);
  syncHost.SetText(config.syncHost);

  // The lists only show their preselection; going through the command handling makes
  // SystemConfig hold exactly what is shown, even if nobody touches a control.
  for (int id : {kSetupResolutionList, kSetupAntiAliasList, kSetupFullscreenBox, kSetupVsyncBox,
                 kSetupAspectList, kSetupSyncClientBox}) {
    // HandleCommand reads the control id from the low 16 bits and the notification from the high
    // 16. The lists act only on kNotifySelectionConfirmed, while the boxes read their checked
    // state whatever the code.
    dialog.Send(DialogMessage::Command, MakeCommand(id, kNotifySelectionConfirmed), 0);
  }
}

void StoreResolution(const ControlRef& list) {
  // With no selection, the configured size stays as it was.
  if (list.Selection() < 0) return;
  const std::string text = list.SelectionText();
  // "1920x1080" splits into "1920" and "1080". Text without an 'x' leaves nothing after the split,
  // and strtol of that yields a height of 0.
  const size_t x = text.find('x');
  const std::string before = text.substr(0, x);
  const std::string after = x == std::string::npos ? std::string() : text.substr(x + 1);
  Config().width = static_cast<int32_t>(std::strtol(before.c_str(), nullptr, 10));
  Config().height = static_cast<int32_t>(std::strtol(after.c_str(), nullptr, 10));
}

void StoreAntiAlias(const ControlRef& list) {
  const std::string text = list.SelectionText();
  // The text compared here is the text the list was filled with by FillAntiAliasList.
  if (text == "None") {
    // The framebuffers take a sample count, and one sample is no multisampling.
    Config().aaSamples = 1;
    return;
  }
  int samples = 0;
  // "%ix" reads the leading number, so "2x" gives 2 and "4x" gives 4.
  if (std::sscanf(text.c_str(), "%ix", &samples) != 1) OX_EXIT("Assert failed");
  Config().aaSamples = samples;
}

void StoreSyncHost(const ControlRef& field) {
  const std::string text = field.Text();
  // At most 255 bytes with the NUL come out of the field, so a longer host would arrive
  // cut short; better to stop than to connect somewhere else.
  if (text.size() >= sizeof(Config().syncHost) - 1) {
    OX_EXIT("IP address string too big for string buffer!");
  }
  // The copy includes the terminating NUL, so it moves size()+1 bytes, which the check above keeps
  // within the buffer.
  std::memcpy(Config().syncHost, text.c_str(), text.size() + 1);
}

void HandleCommand(DialogWindow& dialog, uintptr_t wparam) {
  // Example: wparam 196709 (3 << 16 | 101) gives id 101 and code 3.
  const unsigned id = static_cast<unsigned>(wparam & 0xFFFFu);
  const unsigned code = static_cast<unsigned>((wparam >> 16) & 0xFFFFu);
  switch (id) {
    case kSetupRun:
    case kSetupQuit:
      // The result is the whole command word, so the caller tells Run from Quit by its low 16
      // bits.
      dialog.EndDialog(static_cast<intptr_t>(wparam));
      break;
    case kSetupResolutionList:
      if (code == kNotifySelectionConfirmed) StoreResolution(Find(dialog, id));
      break;
    case kSetupFullscreenBox:
      Config().fullscreen = Find(dialog, id).Checked() ? 1 : 0;
      break;
    case kSetupAntiAliasList:
      if (code == kNotifySelectionConfirmed) StoreAntiAlias(Find(dialog, id));
      break;
    case kSetupVsyncBox:
      Config().vsync = Find(dialog, id).Checked() ? 1 : 0;
      break;
    // The dialog stays open after the export.
    case kSetupGetMp3:
      // The pack stays read afterwards; start-up's own read of it then finds it there.
      SetDataFileMode(Config().dataFileMode);
      ReadDataFile("data.zdr");
      ExportMp3Files();
      break;
    case kSetupGetAvi:
      // The button is created disabled, so no click reaches this case, but a sent command still
      // can.
      Config().dumpVideo = 1;
      dialog.EndDialog(static_cast<intptr_t>(wparam));
      break;
    case kSetupSyncClientBox:
      Config().syncClient = Find(dialog, id).Checked() ? 1 : 0;
      break;
    case kSetupSyncHostField:
      StoreSyncHost(Find(dialog, id));
      break;
    default:
      // The aspect list's confirmation from Initialise also arrives here, because no case matches
      // its id.
      LogVerbose("Unrecognized command {}, HIWORD {}, LOWORD {}", static_cast<uint64_t>(wparam),
                 code, id);
      break;
  }
}

int RunUnattended(const DialogTemplate& tmpl) {
  // Without a display the real dialog could not be created either.
  if (!platform::InitVideo()) return -1;
  MemoryDialog dialog(tmpl, SetupDialogProc);
  // Init runs Initialise, whose commands also pass through MemoryDialog::Send and are recorded
  // after this Init.
  dialog.Send(DialogMessage::Init, 0, 0);
  // Only when nothing has already ended the dialog, Run is pressed; its command word then becomes
  // the result.
  if (!dialog.Ended()) dialog.Send(DialogMessage::Command, MakeCommand(kSetupRun, kNotifyClicked), 0);
  const SystemConfig& config = Config();
  Log("[setup dialog] {}: unattended, answering Run with {}x{}, anti-aliasing {}, fullscreen {}, "
      "vsync {}",
      tmpl.caption, config.width, config.height, config.aaSamples, config.fullscreen,
      config.vsync);
  return static_cast<int>(dialog.Result());
}

}  // namespace

DialogTemplate BuildSetupDialogTemplate(const std::string& caption) {
  using namespace dialogstyle;
  DialogTemplate d;
  d.style = kPopup | kCaption | kSystemMenu | kMinimizeBox | kModalFrame;
  d.exStyle = kControlParent;
  d.x = 300;
  d.y = 300;
  d.cx = 135;
  d.cy = 65;
  d.caption = caption;

  // Shared style masks: every item is a visible child, and all interactive items are tab stops.
  const uint32_t shown = kChild | kVisible;
  const uint32_t list = shown | kTabStop | kDropDownList;
  const uint32_t push = shown | kTabStop | kPushButton;
  const uint32_t check = shown | kTabStop | kAutoCheckBox;
  AddDialogItem(d, "STATIC", "Choose resolution", 0, shown, 5, 5, 65, 10);
  // The height of 500 applies to the combo box item as a whole, not only to its visible field.
  AddDialogItem(d, "COMBOBOX", std::nullopt, kSetupResolutionList, list, 75, 5, 55, 500);
  AddDialogItem(d, "STATIC", "Anti-aliasing", 0, shown, 5, 20, 65, 10);
  AddDialogItem(d, "COMBOBOX", std::nullopt, kSetupAntiAliasList, list, 75, 20, 55, 500);
  // Run is the default button, so Enter chooses it.
  AddDialogItem(d, "BUTTON", "&Run", kSetupRun, shown | kTabStop | kDefaultPushButton, 5, 35, 30,
                10);
  // Rendering to video files is not offered from the dialog.
  AddDialogItem(d, "BUTTON", "Get &avi", kSetupGetAvi, push | kDisabled, 40, 35, 30, 10);
  AddDialogItem(d, "BUTTON", "&Fullscreen", kSetupFullscreenBox, check, 75, 35, 55, 10);
  AddDialogItem(d, "BUTTON", "&Quit", kSetupQuit, push, 5, 45, 30, 10);
  AddDialogItem(d, "BUTTON", "Get &mp3", kSetupGetMp3, push, 40, 45, 30, 10);
  AddDialogItem(d, "BUTTON", "&Vsync enable", kSetupVsyncBox, check, 75, 45, 55, 10);
  return d;
}

intptr_t SetupDialogProc(DialogWindow& dialog, DialogMessage message, uintptr_t wparam,
                         intptr_t) {
  switch (message) {
    case DialogMessage::Init:
      Initialise(dialog);
      break;
    case DialogMessage::Command:
      HandleCommand(dialog, wparam);
      break;
    case DialogMessage::Other:
      break;
  }
  // Every message gets 0, whatever was handled.
  return 0;
}

DisplayModeSource SetDisplayModeSource(DisplayModeSource source) {
  DisplayModeSource previous = std::move(ModeSource());
  // A null source restores the platform enumerator. The previous source is returned, so the caller
  // can put it back.
  ModeSource() = source ? std::move(source) : DisplayModeSource(platform::EnumerateDisplayModes);
  return previous;
}

std::vector<Resolution> DistinctResolutions(const std::vector<platform::DisplayMode>& modes) {
  std::vector<Resolution> sizes;
  sizes.reserve(modes.size());
  for (const platform::DisplayMode& mode : modes) sizes.push_back({mode.width, mode.height});
  // Width first, then height, so ties in width are ordered by height. std::unique then only needs
  // to drop adjacent equal pairs.
  std::sort(sizes.begin(), sizes.end(), [](const Resolution& a, const Resolution& b) {
    return a.width != b.width ? a.width < b.width : a.height < b.height;
  });
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

int ShowSetupDialog(void*) {
  const DialogTemplate tmpl = BuildSetupDialogTemplate(Config().title);
  // Without a user present, the in-memory dialog answers Run by itself.
  if (platform::Unattended()) return RunUnattended(tmpl);
  return static_cast<int>(platform::RunModalDialog(tmpl, SetupDialogProc));
}

// ---- MemoryDialog -------------------------------------------------------------------------

void MemoryControl::SetSelection(int index) {
  // An out-of-range index clears the selection. For example, SetSelection(3) on three strings sets
  // -1.
  _selection = index >= 0 && index < static_cast<int>(_strings.size()) ? index : -1;
}

std::string MemoryControl::SelectionText() const {
  // An empty string is returned when nothing is selected.
  return _selection >= 0 ? _strings[static_cast<size_t>(_selection)] : std::string();
}

MemoryDialog::MemoryDialog(const DialogTemplate& dialog, DialogProcedure procedure)
    : _procedure(procedure) {
  // One control per template item, labels included, so several controls can share id 0; Find
  // returns the first of them.
  for (const DialogItem& item : dialog.items) {
    MemoryControl& control = AddControl(item.id);
    // Items without text start with none set.
    if (item.text) control.SetText(*item.text);
  }
}

DialogControl* MemoryDialog::Control(int id) { return Find(id); }

MemoryControl* MemoryDialog::Find(int id) {
  // A linear search in creation order, which makes the first control with a given id the one
  // returned.
  for (auto& [control_id, control] : _controls) {
    if (control_id == id) return control.get();
  }
  return nullptr;
}

MemoryControl& MemoryDialog::AddControl(int id) {
  _controls.emplace_back(id, std::make_unique<MemoryControl>());
  return *_controls.back().second;
}

intptr_t MemoryDialog::Send(DialogMessage message, uintptr_t wparam, intptr_t lparam) {
  // The message is recorded before the procedure runs, so nested Sends appear after the message
  // that caused them.
  _sent.push_back({message, wparam});
  return _procedure(*this, message, wparam, lparam);
}

void MemoryDialog::EndDialog(intptr_t result) {
  // Once a result is held, later EndDialog calls leave it unchanged.
  if (!_result) _result = result;
}
