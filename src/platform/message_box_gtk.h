// Modal message boxes shown with GTK.
#pragma once

#include <optional>
#include <string>

#include "platform/window.h"

namespace platform {

// Shows the box and waits for an answer; nothing when GTK cannot show it.
std::optional<MessageBoxResult> ShowGtkMessageBox(const std::string& caption,
                                                  const std::string& text,
                                                  MessageBoxButtons buttons, MessageBoxIcon icon);

}  // namespace platform
