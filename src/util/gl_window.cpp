/*
 * Opens a windowed, non-vsynced main window through the platform layer, then initialises GLEW
 * against its context. Either failure is reported through error.
 */
#include "util/gl_window.h"

#include <GL/glew.h>

#include "platform/window.h"

bool OpenGLWindow(const std::string& title, int width, int height, std::string& error) {
  platform::WindowRequest request;
  request.title = title;
  request.width = width;
  request.height = height;
  request.fullscreen = false;
  request.vsync = false;
  platform::CreatedWindow created;
  if (platform::CreateMainWindow(request, created) != platform::WindowError::None) {
    error = "cannot create a GL window: " + platform::LastVideoError();
    return false;
  }
  // Makes GLEW load entry points even when the driver does not advertise the matching extension.
  glewExperimental = GL_TRUE;
  const GLenum status = glewInit();
  if (status != GLEW_OK) {
    error = std::string("glewInit: ") + reinterpret_cast<const char*>(glewGetErrorString(status));
    return false;
  }
  glGetError();  // GLEW may leave an error behind on some drivers
  return true;
}
