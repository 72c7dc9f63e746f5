/*
 * Checks a fixed table of GLEW capability flags, collects the names of those absent, and puts them
 * into one warning box. Each flag is wrapped in a small function, so it is read when the check
 * runs rather than when the table is statically initialised. The table's order is also the order
 * of the names reported by CheckedExtensionNames.
 */
#include "system/extensions.h"

#include <GL/glew.h>

#include "platform/window.h"

namespace {

struct Capability {
  const char* name;
  bool (*present)();
};

// The stringised flag is the listed name, for example "GLEW_ARB_multitexture". The capture-less
// lambda converts to the plain function pointer the table holds.
#define OX_CAPABILITY(flag) {#flag, [] { return static_cast<bool>(flag); }}

const Capability kCapabilities[] = {
    OX_CAPABILITY(GLEW_ARB_vertex_program),
    OX_CAPABILITY(GLEW_ARB_fragment_program),
    OX_CAPABILITY(GLEW_ARB_multitexture),
    OX_CAPABILITY(GLEW_ARB_vertex_shader),
    OX_CAPABILITY(GLEW_ARB_fragment_shader),
    OX_CAPABILITY(GLEW_ARB_multisample),
    OX_CAPABILITY(GLEW_ARB_point_sprite),
    OX_CAPABILITY(GLEW_EXT_texture_filter_anisotropic),
    OX_CAPABILITY(GLEW_ARB_vertex_buffer_object),
    OX_CAPABILITY(GLEW_EXT_framebuffer_object),
    OX_CAPABILITY(GLEW_ARB_texture_non_power_of_two),
    OX_CAPABILITY(GLEW_ARB_texture_float),
    OX_CAPABILITY(GLEW_ARB_draw_buffers),
    OX_CAPABILITY(GLEW_ARB_depth_texture),
};

#undef OX_CAPABILITY

constexpr const char* kWarning =
    " not supported, which means this demo probably won't run very well or at all. If you still "
    "want to risk it, press OK. \n\n(Side effects may include bubonic plague, outbreaks of "
    "cholera, Spontaneous Massive Existence Failures and other conditions too horrible for mere "
    "words. The author of this application does not take responsibility for any damages, "
    "injuries or death resulting from the erroneous use of this product.)";

}  // namespace

const std::vector<std::string>& CheckedExtensionNames() {
  // Built once, on the first call; function-local static initialisation is thread-safe.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const Capability& c : kCapabilities) out.emplace_back(c.name);
    return out;
  }();
  return names;
}

std::string MissingExtensionsText(const std::vector<std::string>& missing) {
  if (missing.empty()) return {};
  // Example: {"A", "B"} gives "Extensions A, B" followed by the warning, which supplies its own
  // leading space.
  std::string text = missing.size() == 1 ? "Extension " : "Extensions ";
  for (size_t i = 0; i < missing.size(); ++i) {
    if (i) text += ", ";
    text += missing[i];
  }
  return text + kWarning;
}

void CheckExtensions() {
  std::vector<std::string> missing;
  for (const Capability& c : kCapabilities)
    if (!c.present()) missing.emplace_back(c.name);
  if (missing.empty()) return;
  const auto answer =
      platform::MessageBox("Missing extension(s)", MissingExtensionsText(missing),
                           platform::MessageBoxButtons::OkCancel, platform::MessageBoxIcon::Question);
  // Any answer other than OK, closing the box included, ends the process.
  if (answer != platform::MessageBoxResult::Ok) platform::QuickExit(1);
}
