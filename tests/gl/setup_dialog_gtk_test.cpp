// The set-up dialog as a real GTK window on the test's X server: its widgets, their
// labels and states, the lists filled from the display's own modes, and the answers it
// gives when driven the way a viewer would drive it.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/setup_dialog_gtk.h"
#include "platform/window.h"
#include "support/test_support.h"
#include "system/setup_dialog.h"
#include "system/system_config.h"
#include "util/data/datafile.h"

namespace {

const char* const kTitle = "Zendrift Star System";

// Walks every top-level window GTK knows and returns the last one whose title matches, or null
// when none does. g_list_free releases only the list links, not the windows, so the returned
// widget stays valid for as long as the dialog itself exists.
GtkWidget* FindDialogWindow() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) {
    GtkWindow* w = GTK_WINDOW(it->data);
    const char* title = gtk_window_get_title(w);
    if (title && std::string(title) == kTitle) found = GTK_WIDGET(w);
  }
  g_list_free(windows);
  return found;
}

// Runs `action` once the dialog is on the screen, from inside the dialog's own loop.
struct Driver {
  // Called with the dialog window exactly once, on the first poll that finds it mapped.
  std::function<void(GtkWidget*)> action;
  // Counts the polls that did not find the dialog. At 10 ms a poll, the limit of 1000 gives up
  // after about ten seconds.
  int polls = 0;
  bool acted = false;
  // ShowAndDrive reads this after ShowSetupDialog returns, so that it removes the timeout only
  // when the timeout is still registered.
  bool finished = false;  // the poll has removed itself
};

// Runs as a GLib timeout inside the main loop that ShowSetupDialog spins, so the action executes
// in the middle of the dialog's own event handling. Waiting for the window to be mapped, not just
// created, keeps the action away from a dialog that is not yet shown.
gboolean PollForDialog(gpointer data) {
  auto* driver = static_cast<Driver*>(data);
  GtkWidget* window = FindDialogWindow();
  if (window && gtk_widget_get_mapped(window)) {
    // Both flags are set before the action runs, because the action usually ends the dialog's
    // loop. By the time ShowSetupDialog returns, the source is already marked as finished.
    driver->acted = driver->finished = true;
    driver->action(window);
    return G_SOURCE_REMOVE;
  }
  if (++driver->polls < 1000) return G_SOURCE_CONTINUE;
  driver->finished = true;
  ADD_FAILURE() << "the dialog never appeared";
  // A window that exists but was never mapped is closed, so ShowSetupDialog can return and the
  // test reports the failure instead of hanging.
  if (window) gtk_window_close(GTK_WINDOW(window));
  return G_SOURCE_REMOVE;
}

// The poll is installed before the call because ShowSetupDialog blocks until the dialog answers,
// and the poll is the only test code that runs meanwhile. The answer is returned as is, for
// example 2 after Quit and 1 after Run in the tests below.
int ShowAndDrive(std::function<void(GtkWidget*)> action) {
  Driver driver{std::move(action)};
  const guint poll = g_timeout_add(10, PollForDialog, &driver);
  const int result = ShowSetupDialog();
  // If the dialog answered without the poll's final run, the source is still live and holds a
  // pointer to this stack frame's driver. Removing it here keeps it from firing after the function
  // returns.
  if (!driver.finished) g_source_remove(poll);
  EXPECT_TRUE(driver.acted);
  return result;
}

// Looks a control up by its numeric id. When the control is absent this records a non-fatal
// failure and still returns null.
GtkWidget* Control(GtkWidget* window, int id) {
  GtkWidget* w = platform::FindDialogControl(window, id);
  EXPECT_NE(w, nullptr) << "no control " << id;
  return w;
}

// Reads column 0 of each row of the combo box's model in row order. A row without text becomes an
// empty string, so the result always has one entry per row.
std::vector<std::string> ListEntries(GtkWidget* combo) {
  std::vector<std::string> entries;
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
  GtkTreeIter iter;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
       ok = gtk_tree_model_iter_next(model, &iter)) {
    gchar* text = nullptr;
    gtk_tree_model_get(model, &iter, 0, &text, -1);
    entries.emplace_back(text ? text : "");
    g_free(text);
  }
  return entries;
}

// Builds the expected contents of the resolution list from the display's own modes, reduced by
// DistinctResolutions. Each entry is formatted as width x height, for example "1920x1080".
std::vector<std::string> ExpectedResolutions() {
  std::vector<std::string> entries;
  for (const Resolution& r : DistinctResolutions(platform::EnumerateDisplayModes())) {
    entries.push_back(fmt::format("{}x{}", r.width, r.height));
  }
  return entries;
}

// Synthesises a key press and dispatches it directly with gtk_main_do_event, so no X input is
// involved. The hardware keycode and group come from the keymap, and the seat's keyboard is
// attached as the event's device, so handlers see a complete event.
void SendKey(GtkWidget* window, guint keyval, GdkModifierType state) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  // The event holds its own reference to the GDK window, and gdk_event_free drops that reference
  // again.
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.state = state;
  event->key.keyval = keyval;
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  // When the keymap has no entry for the keyval, the event goes out with only the keyval and the
  // modifier state set.
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) &&
      n > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

class SetupDialogGtk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs on an X server (xvfb-run)";
    // These tests answer the dialog themselves, whatever the rest of the run wants.
    if (const char* v = std::getenv("OXTRELLE_UNATTENDED")) _unattended = v;
    // Clearing the variable makes ShowSetupDialog put up a window. The value saved just above lets
    // TearDown restore it exactly, including restoring its absence.
    unsetenv("OXTRELLE_UNATTENDED");
    CreateSystemConfig(8, 1);
    // A null source makes the dialog list the display's real modes, which ExpectedResolutions also
    // enumerates.
    SetDisplayModeSource(nullptr);  // the display's own modes
  }
  void TearDown() override {
    if (_unattended) {
      setenv("OXTRELLE_UNATTENDED", _unattended->c_str(), 1);
    } else {
      unsetenv("OXTRELLE_UNATTENDED");
    }
  }

 private:
  // Holds the run's value of the variable, or nothing when it was unset. TearDown uses this to
  // choose between setenv and unsetenv.
  std::optional<std::string> _unattended;
};

TEST_F(SetupDialogGtk, ShowsTheTemplatesWidgets) {
  const int result = ShowAndDrive([](GtkWidget* window) {
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), kTitle);

    // Every item, in the template's order (which is also the tab order).
    GtkWidget* fixed = gtk_bin_get_child(GTK_BIN(window));
    ASSERT_TRUE(GTK_IS_FIXED(fixed));
    std::vector<std::string> names;
    GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
    for (GList* it = children; it; it = it->next) {
      names.emplace_back(gtk_widget_get_name(GTK_WIDGET(it->data)));
    }
    // Widget names have the form "ctl-<id>". Id 0 occurs twice, so the names alone do not tell
    // every item apart.
    const std::vector<std::string> expected_names = {
        "ctl-0", "ctl-100", "ctl-0", "ctl-102", "ctl-1",
        "ctl-106", "ctl-101", "ctl-2", "ctl-105", "ctl-103"};
    EXPECT_EQ(names, expected_names);

    // Laid out without overlaps and inside the window.
    GtkAllocation area;
    gtk_widget_get_allocation(fixed, &area);
    std::vector<GtkAllocation> boxes;
    for (GList* it = children; it; it = it->next) {
      GtkAllocation a;
      gtk_widget_get_allocation(GTK_WIDGET(it->data), &a);
      EXPECT_GT(a.width, 1);
      // Every child must end inside the fixed container's allocation. Both sides of the comparison
      // use allocation coordinates.
      EXPECT_LE(a.x + a.width, area.x + area.width) << gtk_widget_get_name(GTK_WIDGET(it->data));
      EXPECT_LE(a.y + a.height, area.y + area.height) << gtk_widget_get_name(GTK_WIDGET(it->data));
      // Each child is checked against every earlier one, which makes 45 comparisons for the ten
      // items.
      for (const GtkAllocation& other : boxes) {
        EXPECT_FALSE(gdk_rectangle_intersect(&a, &other, nullptr))
            << gtk_widget_get_name(GTK_WIDGET(it->data)) << " overlaps another control";
      }
      boxes.push_back(a);
    }
    g_list_free(children);

    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(Control(window, 0))), "Choose resolution");
    struct Button {
      int id;
      const char* label;
      bool sensitive;
    };
    // Labels keep their underscore mnemonics; "_Run" and "_Quit" are what the Alt+R and Alt+Q
    // cases in KeyboardAndWindowCloseAnswers press. Only Get avi starts out insensitive.
    const Button buttons[] = {{1, "_Run", true},          {106, "Get _avi", false},
                              {101, "_Fullscreen", true}, {2, "_Quit", true},
                              {105, "Get _mp3", true},    {103, "_Vsync enable", true}};
    for (const Button& b : buttons) {
      GtkWidget* w = Control(window, b.id);
      ASSERT_TRUE(GTK_IS_BUTTON(w)) << b.id;
      EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(w)), b.label);
      EXPECT_TRUE(gtk_button_get_use_underline(GTK_BUTTON(w)));
      EXPECT_EQ(gtk_widget_is_sensitive(w) != FALSE, b.sensitive) << b.id;
    }
    // Run being the default widget is why Return pressed in a list or on a check box answers 1 in
    // the keyboard test.
    EXPECT_EQ(gtk_window_get_default_widget(GTK_WINDOW(window)), Control(window, 1));
    EXPECT_TRUE(GTK_IS_CHECK_BUTTON(Control(window, 101)));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Control(window, 101))));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Control(window, 103))));

    const std::vector<std::string> resolutions = ExpectedResolutions();
    ASSERT_FALSE(resolutions.empty());
    GtkWidget* resolution = Control(window, 100);
    EXPECT_EQ(ListEntries(resolution), resolutions);
    // The preselected resolution is the last entry of the list.
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(resolution)),
              static_cast<int>(resolutions.size()) - 1);
    GtkWidget* anti_alias = Control(window, 102);
    EXPECT_EQ(ListEntries(anti_alias), (std::vector<std::string>{"None", "2x", "4x"}));
    // Index 2 is the "4x" entry.
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(anti_alias)), 2);

    // These ids have no control in this dialog at all.
    for (int missing : {104, 107, 108}) {
      EXPECT_EQ(platform::FindDialogControl(window, missing), nullptr) << missing;
    }
    // Quit ends the dialog from inside its loop, and ShowAndDrive then returns 2.
    gtk_button_clicked(GTK_BUTTON(Control(window, 2)));
  });
  EXPECT_EQ(result, 2);
  // Quit keeps what the dialog wrote.
  const std::vector<std::string> resolutions = ExpectedResolutions();
  // Even after Quit, the configuration holds the preselected resolution, the last entry of the
  // list.
  EXPECT_EQ(fmt::format("{}x{}", Config().width, Config().height), resolutions.back());
  // Gone from the screen once it has answered.
  EXPECT_EQ(FindDialogWindow(), nullptr);
}

TEST_F(SetupDialogGtk, ChoicesMadeInTheWindowReachTheConfiguration) {
  const int result = ShowAndDrive([](GtkWidget* window) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(Control(window, 100)), 0);
    gtk_combo_box_set_active(GTK_COMBO_BOX(Control(window, 102)), 0);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Control(window, 103)), FALSE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Control(window, 101)), FALSE);
    // Turning fullscreen off and then on again checks that the final state of the box reaches the
    // configuration, not its first change.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Control(window, 101)), TRUE);
    gtk_button_clicked(GTK_BUTTON(Control(window, 1)));
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(fmt::format("{}x{}", Config().width, Config().height), ExpectedResolutions().front());
  // The "None" entry (index 0) becomes 1 sample.
  EXPECT_EQ(Config().aaSamples, 1);
  EXPECT_EQ(Config().vsync, 0);
  EXPECT_EQ(Config().fullscreen, 1);
  EXPECT_EQ(Config().dumpVideo, 0);
}

TEST_F(SetupDialogGtk, KeyboardAndWindowCloseAnswers) {
  struct Case {
    const char* what;
    std::function<void(GtkWidget*)> act;
    int result;
  };
  const Case cases[] = {
      {"Escape", [](GtkWidget* w) { SendKey(w, GDK_KEY_Escape, GdkModifierType(0)); }, 2},
      {"close box",
       [](GtkWidget* w) {
         // A delete event is what the window manager's close box delivers to the window.
         GdkEvent* event = gdk_event_new(GDK_DELETE);
         event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
         event->any.send_event = TRUE;
         gtk_main_do_event(event);
         gdk_event_free(event);
       },
       2},
      {"Alt+Q", [](GtkWidget* w) { SendKey(w, GDK_KEY_q, GDK_MOD1_MASK); }, 2},
      {"Alt+R", [](GtkWidget* w) { SendKey(w, GDK_KEY_r, GDK_MOD1_MASK); }, 1},
      {"Return in a list",
       [](GtkWidget* w) {
         // Return pressed while a list has focus activates the default widget, Run.
         gtk_widget_grab_focus(Control(w, 102));
         SendKey(w, GDK_KEY_Return, GdkModifierType(0));
       },
       1},
      {"Return on a check box",
       [](GtkWidget* w) {
         gtk_widget_grab_focus(Control(w, 103));
         SendKey(w, GDK_KEY_Return, GdkModifierType(0));
       },
       1},
      {"Return on Quit",
       [](GtkWidget* w) {
         // Return pressed on a focused button activates that button instead of the default.
         gtk_widget_grab_focus(Control(w, 2));
         SendKey(w, GDK_KEY_Return, GdkModifierType(0));
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh configuration for every case keeps one answer's settings from leaking into the next
    // case's checks.
    CreateSystemConfig(8, 1);
    EXPECT_EQ(ShowAndDrive(c.act), c.result);
    // None of these answers touch the vsync box, so its checked default has to survive.
    EXPECT_EQ(Config().vsync, 1);
  }
}

TEST_F(SetupDialogGtk, FatalErrorInsideTheDialogLeavesThroughTheCaller) {
  // While this object lives, fatal errors surface as FatalException.
  testsupport::ThrowOnFatal fatal;
  ResetDataFileService();
  // With the loose data mode, Get mp3 has no pack to read from, so clicking it must raise a fatal
  // error.
  Config().dataFileMode = DataFileModeLoose;  // Get mp3 is only possible from the pack
  try {
    ShowAndDrive([](GtkWidget* window) { gtk_button_clicked(GTK_BUTTON(Control(window, 105))); });
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalException& e) {
    EXPECT_EQ(e.error.message, "Can only get mp3 in read mode!");
  }
  // The exception must have taken the window down on its way out of ShowSetupDialog.
  EXPECT_EQ(FindDialogWindow(), nullptr);
  ResetDataFileService();
}

TEST_F(SetupDialogGtk, UnattendedAnswersRunWithThePreselection) {
  setenv("OXTRELLE_UNATTENDED", "1", 1);
  // 3 samples is not a count the list offers; the unattended answer comes back as 4.
  Config().aaSamples = 3;
  // Should a window appear after all, close it rather than wait for ever.
  Driver driver{[](GtkWidget* window) { gtk_window_close(GTK_WINDOW(window)); }};
  const guint poll = g_timeout_add(10, PollForDialog, &driver);
  const int result = ShowSetupDialog();
  if (!driver.finished) g_source_remove(poll);
  unsetenv("OXTRELLE_UNATTENDED");
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(driver.acted);
  EXPECT_EQ(fmt::format("{}x{}", Config().width, Config().height), ExpectedResolutions().back());
  EXPECT_EQ(Config().aaSamples, 4);
}

}  // namespace
