#include "platform/message_box_gtk.h"

#include <gtk/gtk.h>

#include "platform/gtk_session.h"

namespace platform {

std::optional<MessageBoxResult> ShowGtkMessageBox(const std::string& caption,
                                                  const std::string& text,
                                                  MessageBoxButtons buttons, MessageBoxIcon icon) {
  if (!GtkReady()) return std::nullopt;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  switch (icon) {
    case MessageBoxIcon::Information: type = GTK_MESSAGE_INFO; break;
    case MessageBoxIcon::Question: type = GTK_MESSAGE_QUESTION; break;
    case MessageBoxIcon::Warning: type = GTK_MESSAGE_WARNING; break;
    case MessageBoxIcon::Error: type = GTK_MESSAGE_ERROR; break;
    case MessageBoxIcon::None: break;
  }
  // The text is shown as it is: "%s" keeps any format characters in it literal.
  GtkWidget* dialog = gtk_message_dialog_new(
      nullptr, GTK_DIALOG_MODAL, type,
      buttons == MessageBoxButtons::OkCancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
      text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  GtkDrainEvents();
  if (response == GTK_RESPONSE_OK) return MessageBoxResult::Ok;
  // Closing a box with only OK counts as OK; with Cancel, as Cancel.
  return buttons == MessageBoxButtons::Ok ? MessageBoxResult::Ok : MessageBoxResult::Cancel;
}

}  // namespace platform
