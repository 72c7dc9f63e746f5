#include "platform/setup_dialog_gtk.h"

#include "platform/gtk_session.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "util/log.h"

namespace platform {

namespace {

// A drop-down list's template height is that of its dropped-down part; closed, it is one
// line high. This is the height reserved for it, in dialog units.
constexpr int kClosedListHeight = 12;

// The caption holds one character per byte of the title.
std::string Latin1ToUtf8(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

enum class Kind { Label, List, PushButton, CheckBox };

class GtkDialogHost;

class GtkControl : public DialogControl {
 public:
  GtkControl(GtkDialogHost& owner, GtkWidget* w, Kind k, const DialogItem& from)
      : host(owner), widget(w), kind(k), item(from), text(from.text.value_or("")) {}

  void AddString(const std::string& s) override {
    if (kind == Kind::List) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(widget), s.c_str());
  }
  void SetSelection(int index) override;
  int Selection() const override {
    return kind == Kind::List ? gtk_combo_box_get_active(GTK_COMBO_BOX(widget)) : -1;
  }
  std::string SelectionText() const override {
    if (kind != Kind::List) return {};
    gchar* s = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(widget));
    std::string result = s ? s : "";
    g_free(s);
    return result;
  }
  void SetChecked(bool checked) override;
  bool Checked() const override {
    return kind == Kind::CheckBox && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget));
  }
  void SetText(const std::string& s) override {
    text = s;
    const std::string shown = ToGtkMnemonic(s);
    if (kind == Kind::Label) {
      gtk_label_set_text_with_mnemonic(GTK_LABEL(widget), shown.c_str());
    } else if (kind == Kind::PushButton || kind == Kind::CheckBox) {
      gtk_button_set_label(GTK_BUTTON(widget), shown.c_str());
    }
  }
  // The text as the procedure set it, with "&" marks, not as GTK shows it.
  std::string Text() const override { return text; }

  GtkDialogHost& host;
  GtkWidget* widget;
  Kind kind;
  DialogItem item;
  std::string text;
};

class GtkDialogHost : public DialogWindow {
 public:
  GtkDialogHost(const DialogTemplate& dialog, DialogProcedure procedure)
      : _template(dialog), _procedure(procedure) {}

  ~GtkDialogHost() override {
    Destroy();
    if (_loop) g_main_loop_unref(_loop);
  }

  intptr_t Run();

  DialogControl* Control(int id) override {
    for (auto& control : _controls) {
      if (control->item.id == id) return control.get();
    }
    return nullptr;
  }

  intptr_t Send(DialogMessage message, uintptr_t wparam, intptr_t lparam) override {
    return _procedure(*this, message, wparam, lparam);
  }

  void EndDialog(intptr_t result) override {
    if (_ended) return;
    _ended = true;
    _result = result;
    if (_loop) g_main_loop_quit(_loop);
  }

  // A command caused by the user (or the window system). Commands caused by the
  // procedure's own changes to the controls are dropped, as the procedure does not expect
  // to hear back about them, and so is anything after the dialog has ended.
  void UserCommand(uintptr_t wparam) {
    if (_quiet > 0 || _ended) return;
    try {
      Send(DialogMessage::Command, wparam, 0);
    } catch (...) {
      // Exceptions must not unwind through the toolkit's C frames.
      _error = std::current_exception();
      EndDialog(-1);
    }
  }

  // Changes to controls made on the procedure's behalf.
  struct Quiet {
    explicit Quiet(GtkDialogHost& h) : host(h) { ++host._quiet; }
    ~Quiet() { --host._quiet; }
    GtkDialogHost& host;
  };

  GtkWidget* Window() const { return _window; }
  GtkWidget* DefaultButton() const { return _default_button; }

 private:
  void Build();
  void Layout();
  void Destroy();

  DialogTemplate _template;
  DialogProcedure _procedure;
  GtkWidget* _window = nullptr;
  GtkWidget* _fixed = nullptr;
  GtkWidget* _default_button = nullptr;
  std::vector<std::unique_ptr<GtkControl>> _controls;
  GMainLoop* _loop = nullptr;
  int _quiet = 0;
  bool _ended = false;
  intptr_t _result = 0;
  std::exception_ptr _error;
};

void GtkControl::SetSelection(int index) {
  if (kind != Kind::List) return;
  GtkDialogHost::Quiet quiet(host);
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(widget));
  const int count = model ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
  gtk_combo_box_set_active(GTK_COMBO_BOX(widget), index >= 0 && index < count ? index : -1);
}

void GtkControl::SetChecked(bool checked) {
  if (kind != Kind::CheckBox) return;
  GtkDialogHost::Quiet quiet(host);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), checked ? TRUE : FALSE);
}

// ---- signals ----------------------------------------------------------------------------

void OnListChanged(GtkComboBox*, gpointer data) {
  auto* control = static_cast<GtkControl*>(data);
  // A choice made in the list counts as confirmed at once; there is no separate step.
  control->host.UserCommand(MakeCommand(control->item.id, kNotifySelectionConfirmed));
}

void OnButton(GtkWidget*, gpointer data) {
  auto* control = static_cast<GtkControl*>(data);
  control->host.UserCommand(MakeCommand(control->item.id, kNotifyClicked));
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  // Closing the window is the same as cancelling; the procedure decides when it goes away.
  static_cast<GtkDialogHost*>(data)->UserCommand(MakeCommand(kDialogCancel, kNotifyClicked));
  return TRUE;
}

void OnDestroyed(GtkWidget*, gpointer data) {
  // Destroyed from outside while still running: nobody can answer any more.
  static_cast<GtkDialogHost*>(data)->EndDialog(kDialogCancel);
}

gboolean OnMapped(GtkWidget* window, GdkEvent*, gpointer) {
  // Like any dialog it takes the keyboard when it appears. Asking before the window is
  // mapped is refused by servers with no window manager, so ask again now.
  gdk_window_focus(gtk_widget_get_window(window), gtk_get_current_event_time());
  return FALSE;
}

gboolean OnKeyPress(GtkWidget* window, GdkEventKey* event, gpointer data) {
  auto* host = static_cast<GtkDialogHost*>(data);
  if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return FALSE;
  switch (event->keyval) {
    case GDK_KEY_Escape:
      host->UserCommand(MakeCommand(kDialogCancel, kNotifyClicked));
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: {
      // A focused push button takes Return itself; anywhere else (a list, a check box)
      // Return means the default button, as in any dialog.
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
      if (focus && GTK_IS_BUTTON(focus) && !GTK_IS_TOGGLE_BUTTON(focus)) return FALSE;
      GtkWidget* def = host->DefaultButton();
      if (def && gtk_widget_is_sensitive(def)) {
        gtk_button_clicked(GTK_BUTTON(def));
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// ---- building and running ---------------------------------------------------------------

void GtkDialogHost::Build() {
  _window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_add_weak_pointer(G_OBJECT(_window), reinterpret_cast<gpointer*>(&_window));
  gtk_window_set_title(GTK_WINDOW(_window), Latin1ToUtf8(_template.caption).c_str());
  gtk_window_set_resizable(GTK_WINDOW(_window), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(_window), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_modal(GTK_WINDOW(_window), TRUE);
  g_signal_connect(_window, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(_window, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(_window, "destroy", G_CALLBACK(OnDestroyed), this);
  g_signal_connect(_window, "map-event", G_CALLBACK(OnMapped), this);

  _fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(_window), _fixed);

  for (const DialogItem& item : _template.items) {
    const uint32_t kind_bits = item.style & dialogstyle::kKindMask;
    const std::string text = ToGtkMnemonic(item.text.value_or(""));
    GtkWidget* widget = nullptr;
    Kind kind;
    if (item.className == "STATIC") {
      kind = Kind::Label;
      widget = gtk_label_new_with_mnemonic(text.c_str());
      gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
      gtk_label_set_yalign(GTK_LABEL(widget), 0.5f);
    } else if (item.className == "COMBOBOX") {
      kind = Kind::List;
      widget = gtk_combo_box_text_new();
    } else if (item.className == "BUTTON" && (kind_bits == dialogstyle::kAutoCheckBox ||
                                              kind_bits == dialogstyle::kCheckBox)) {
      kind = Kind::CheckBox;
      widget = gtk_check_button_new_with_mnemonic(text.c_str());
    } else if (item.className == "BUTTON") {
      kind = Kind::PushButton;
      widget = gtk_button_new_with_mnemonic(text.c_str());
    } else {
      Log("Dialog item of unknown class {} left out", item.className);
      continue;
    }
    gtk_widget_set_name(widget, fmt::format("ctl-{}", item.id).c_str());
    gtk_widget_set_sensitive(widget, (item.style & dialogstyle::kDisabled) ? FALSE : TRUE);
    gtk_fixed_put(GTK_FIXED(_fixed), widget, 0, 0);

    _controls.push_back(std::make_unique<GtkControl>(*this, widget, kind, item));
    GtkControl* control = _controls.back().get();
    if (kind == Kind::List) {
      g_signal_connect(widget, "changed", G_CALLBACK(OnListChanged), control);
    } else if (kind == Kind::CheckBox) {
      g_signal_connect(widget, "toggled", G_CALLBACK(OnButton), control);
    } else if (kind == Kind::PushButton) {
      g_signal_connect(widget, "clicked", G_CALLBACK(OnButton), control);
      if (kind_bits == dialogstyle::kDefaultPushButton && !_default_button) {
        gtk_widget_set_can_default(widget, TRUE);
        gtk_window_set_default(GTK_WINDOW(_window), widget);
        _default_button = widget;
      }
    }
  }
}

void GtkDialogHost::Layout() {
  // One dialog unit is a quarter of the font's average character width across and an
  // eighth of its height down. GTK's widgets are roomier than the ones the layout was
  // drawn for, so the scale grows until every widget's natural size fits its box; the
  // proportions of the layout stay as they are.
  PangoLayout* layout = gtk_widget_create_pango_layout(
      _window, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int text_w = 0, text_h = 0;
  pango_layout_get_pixel_size(layout, &text_w, &text_h);
  g_object_unref(layout);
  const double font_sx = std::max(1.0, text_w / 52.0 / 4.0);
  const double font_sy = std::max(1.0, text_h / 8.0);

  auto box_height = [](const GtkControl& c) {
    return c.kind == Kind::List ? std::min(c.item.cy, kClosedListHeight) : c.item.cy;
  };

  double sx = font_sx, sy = font_sy;
  for (const auto& control : _controls) {
    GtkRequisition natural{};
    gtk_widget_get_preferred_size(control->widget, nullptr, &natural);
    if (control->item.cx > 0) sx = std::max(sx, natural.width / double(control->item.cx));
    if (box_height(*control) > 0) sy = std::max(sy, natural.height / double(box_height(*control)));
  }

  for (const auto& control : _controls) {
    const DialogItem& item = control->item;
    gtk_fixed_move(GTK_FIXED(_fixed), control->widget, int(std::lround(item.x * sx)),
                   int(std::lround(item.y * sy)));
    gtk_widget_set_size_request(control->widget, int(std::lround(item.cx * sx)),
                                int(std::lround(box_height(*control) * sy)));
  }
  const int client_w = int(std::lround(_template.cx * sx));
  const int client_h = int(std::lround(_template.cy * sy));
  gtk_widget_set_size_request(_fixed, client_w, client_h);

  // The template's position is in the font's own units; keep the dialog on the screen.
  int px = int(std::lround(_template.x * font_sx));
  int py = int(std::lround(_template.y * font_sy));
  GdkDisplay* display = gtk_widget_get_display(_window);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    px = std::max(area.x, std::min(px, area.x + area.width - client_w));
    py = std::max(area.y, std::min(py, area.y + area.height - client_h));
  }
  gtk_window_move(GTK_WINDOW(_window), px, py);
}

void GtkDialogHost::Destroy() {
  if (!_window) return;
  _ended = true;  // nothing that tearing down the widgets emits reaches the procedure
  gtk_widget_destroy(_window);  // clears _window through the weak pointer
  _window = nullptr;
  // Let the window system hear of it now, not whenever GTK next runs: the program goes
  // on to open its own window and the dialog must not linger on the screen.
  GdkDisplay* display = gdk_display_get_default();
  if (display) gdk_display_sync(display);
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  if (display) gdk_display_flush(display);
}

intptr_t GtkDialogHost::Run() {
  Build();
  // The procedure fills the controls before anything is shown; a dialog it ends right
  // away never appears.
  Send(DialogMessage::Init, 0, 0);
  if (!_ended && _window) {
    // Shown first: GTK measures only the widgets that are to be seen.
    for (const auto& control : _controls) {
      if (control->item.style & dialogstyle::kVisible) gtk_widget_show(control->widget);
    }
    gtk_widget_show(_fixed);
    Layout();
    gtk_window_present(GTK_WINDOW(_window));
    _loop = g_main_loop_new(nullptr, FALSE);
    if (!_ended) g_main_loop_run(_loop);
  }
  Destroy();
  if (_error) std::rethrow_exception(_error);
  return _result;
}

void CollectNamed(GtkWidget* widget, const std::string& name, GtkWidget*& found) {
  if (found) return;
  if (name == gtk_widget_get_name(widget)) {
    found = widget;
    return;
  }
  // Only the dialog's own containers are searched; a list's or button's insides are not.
  if (GTK_IS_CONTAINER(widget) && !GTK_IS_COMBO_BOX(widget) && !GTK_IS_BUTTON(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* it = children; it; it = it->next) {
      CollectNamed(static_cast<GtkWidget*>(it->data), name, found);
    }
    g_list_free(children);
  }
}

}  // namespace

intptr_t RunModalDialog(const DialogTemplate& dialog, DialogProcedure procedure) {
  if (!GtkReady()) return -1;
  GtkDialogHost host(dialog, procedure);
  return host.Run();
}

GtkWidget* FindDialogControl(GtkWidget* root, int id) {
  GtkWidget* found = nullptr;
  if (root) CollectNamed(root, fmt::format("ctl-{}", id), found);
  return found;
}

std::string ToGtkMnemonic(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out.push_back('&');
        ++i;
      } else if (i + 1 < text.size()) {
        out.push_back('_');
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace platform
