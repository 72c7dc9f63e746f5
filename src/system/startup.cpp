#include "system/startup.h"

#include <GL/glew.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>

#include "platform/window.h"
#include "system/extensions.h"
#include "system/os_window.h"
#include "system/setup_dialog.h"
#include "system/system_config.h"
#include "util/gl_capabilities.h"
#include "util/gl_resources.h"
#include "util/data/datafile.h"
#include "util/data/loading_screen.h"
#include "util/log.h"
#include "util/texture/texture.h"

namespace {

// Stands in for the scene manager until it exists: every frame just clears the window.
class ClearingFrame final : public FrameClient {
 public:
  void Frame() override {
    glViewport(0, 0, _width, _height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    platform::SwapWindowBuffers(Config().hdc);
  }
  void Reshape(int width, int height) override {
    _width = width;
    _height = height < 1 ? 1 : height;
  }

 private:
  int _width = 1, _height = 1;
};

const char* GLString(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

void ClearBothBuffers() {
  for (int i = 0; i < 2; ++i) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
    platform::SwapWindowBuffers(Config().hdc);
  }
}

int RunShow() {
  SystemConfig& config = Config();

  const int choice = ShowSetupDialog();
  if (choice != 1 && choice != 106) {
    if (choice == -1) Log("-1 returned, last error is {}", errno);
    Log("Bye!");
    return 0;
  }

  // Window sizes are physical pixels here already: the window is created without
  // high-DPI scaling.
  if (MustForceWindowed(config)) config.fullscreen = 0;

  CreateAppWindow();

  const GLenum glew = glewInit();
  if (glew != GLEW_OK) {
    OX_EXITF("GLEW Error: {}", reinterpret_cast<const char*>(glewGetErrorString(glew)));
  }
  LogVerbose("Using GLEW {}", reinterpret_cast<const char*>(glewGetString(GLEW_VERSION)));

  CheckExtensions();
  CheckToolkitCapabilities();

  if (config.syncClient && config.dataFileMode == DataFileModeWrite) {
    platform::MessageBox("Warning", "Can't act as Sync Client in data file write mode!",
                         platform::MessageBoxButtons::Ok, platform::MessageBoxIcon::Warning);
    config.syncClient = 0;
  }

  GLint max_attribs = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &max_attribs);
  LogVerbose("OpenGL version: {}", GLString(GL_VERSION));
  LogVerbose("Driver vendor: {}", GLString(GL_VENDOR));
  LogVerbose("GL_MAX_VERTEX_ATTRIBS: {}", max_attribs);
  LogVerbose("=== Initializing data ===");

  SetDataFileMode(config.dataFileMode);
  SetLoadingScreenWindow(config.width, config.height,
                         static_cast<float>(config.aspectW) / static_cast<float>(config.aspectH));

  ClearBothBuffers();

  ClearLoadingImage();
  UpdateLoadingScreen(1.0f, false);

  ReadDataFile("data.zdr");

  // A production without a loading image still gets an (empty) texture object in the slot.
  if (!config.loadingImage.empty()) {
    SetLoadingImage(std::make_shared<Texture>(config.loadingImage, true, false, GL_LINEAR, GL_LINEAR));
  } else {
    SetLoadingImage(std::make_shared<Texture>());
  }
  UpdateLoadingScreen(1.0f, false);

  ClearingFrame frame;
  frame.Reshape(config.width, config.height);

  WriteDataFile("data.zdr");

  LogVerbose("Starting scenes");
  // Playback starts here: from now on the loading screen stays away and, in write
  // mode, only files loaded so far may be loaded again.
  SetDataFileInitFinished();

  try {
    MainLoop(frame);
  } catch (const std::exception& e) {
    Log("Caught exception in message loop: {}", e.what());
    OX_EXITF("Exception: {}", e.what());
  }

  LogVerbose("Destroying loading screen data");
  ClearLoadingImage();
  LogVerbose("Destroying scenes");
  LogVerbose("Taking down window context");
  // Objects kept in function statics (default programs, shared quads) go while the
  // context still exists.
  ReleaseSharedGLResources();
  platform::DeleteGLContext(config.hglrc);
  config.hglrc = nullptr;
  LogVerbose("[Clean exit from {}]", config.title);
  return 0;
}

}  // namespace

bool MustForceWindowed(const SystemConfig& config) {
  if (config.dumpVideo) return true;
  if (!config.syncClient) return false;
  const char* host = config.syncHost;
  return std::strcmp(host, "localhost") == 0 || std::strcmp(host, "127.0.0.1") == 0 ||
         host[0] == '\0';
}

int RunPlayer(int32_t production, int32_t data_file_mode) {
  try {
    CreateSystemConfig(production, data_file_mode);
    LogVerbose("[Starting run of {}]", Config().title);
    return RunShow();
  } catch (const std::exception& e) {
    OX_EXITF("Caught Exception in main: {}", e.what());
  }
}
