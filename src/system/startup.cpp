#include "system/startup.h"

#include <GL/glew.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/heap_prefault.h"
#include "platform/window.h"
#include "scenes.h"
#include "system/extensions.h"
#include "system/os_window.h"
#include "system/setup_dialog.h"
#include "system/system_config.h"
#include "util/gl_capabilities.h"
#include "util/gl_resources.h"
#include "util/data/datafile.h"
#include "util/data/loading_screen.h"
#include "util/log.h"
#include "util/texture/decode_ahead.h"
#include "util/texture/image_loader.h"
#include "util/texture/texture.h"

namespace {

const char* GLString(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

// 0 when there is no pack to read (the data-file writing mode).
uint64_t PackFileBytes(const char* name) {
  std::error_code error;
  const uintmax_t bytes = std::filesystem::file_size(name, error);
  return error ? 0 : static_cast<uint64_t>(bytes);
}

void ClearBothBuffers() {
  for (int i = 0; i < 2; ++i) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
    platform::SwapWindowBuffers(Config().hdc);
  }
}

int RunShow(bool stop_after_pack) {
  SystemConfig& config = Config();

  const int choice = ShowSetupDialog();
  if (choice != 1 && choice != 106) {
    if (choice == -1) Log("-1 returned, last error is {}", errno);
    Log("Bye!");
    return 0;
  }
  ApplyEnvironmentSwitches(config);
  // The loading's heap is faulted in by helpers meanwhile too.
  platform::HeapPrefault heap;
  heap.Start(platform::LoadingHeapBytes(config.width, config.height, PackFileBytes("data.zdr")));
  // The pack is read and inflated while the window and its context are made.
  if (config.dataFileMode == DataFileModeRead) StartReadingDataFile("data.zdr");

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
  // What the toolkit relies on beyond the checked extensions is only reported: the viewer
  // has already chosen to go on at their own risk.
  for (const std::string& missing : MissingToolkitCapabilities())
    Log("WARNING: OpenGL feature missing: {}", missing);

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
  // The pack's pictures are decoded on a helper while the scenes load.
  PictureDecodeAhead pictures;
  if (config.dataFileMode == DataFileModeRead) pictures.Start(DataFileEntries(), LargestPictureSide());

  // A production without a loading image still gets an (empty) texture object in the slot.
  if (!config.loadingImage.empty()) {
    SetLoadingImage(std::make_shared<Texture>(config.loadingImage, true, false, GL_LINEAR, GL_LINEAR));
  } else {
    SetLoadingImage(std::make_shared<Texture>());
  }
  UpdateLoadingScreen(1.0f, false);

  auto scenes = std::make_unique<Scenes>();
  pictures.Stop();

  WriteDataFile("data.zdr");

  if (stop_after_pack) {
    Log("Wrote data.zdr with {} files; stopping before playback", DataFileEntryCount());
  } else {
    LogVerbose("Starting scenes");
    scenes->Start();
    try {
      // What the loading left unused of its heap goes back once the show runs.
      MainLoop(*scenes, [&heap] { heap.Finish(); });
    } catch (const std::exception& e) {
      Log("Caught exception in message loop: {}", e.what());
      OX_EXITF("Exception: {}", e.what());
    }
  }

  LogVerbose("Destroying loading screen data");
  ClearLoadingImage();
  LogVerbose("Destroying scenes");
  scenes.reset();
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

void ApplyEnvironmentSwitches(SystemConfig& config) {
  const char* dump = std::getenv("OXTRELLE_DUMP_VIDEO");
  if (dump && std::strcmp(dump, "1") == 0) config.dumpVideo = 1;
  const char* host = std::getenv("OXTRELLE_SYNC_HOST");
  if (host && host[0] != '\0') {
    const size_t length = std::strlen(host);
    if (length >= sizeof config.syncHost)
      OX_EXITF("OXTRELLE_SYNC_HOST is {} characters long; at most {} fit", length,
               sizeof config.syncHost - 1);
    std::memcpy(config.syncHost, host, length + 1);
    config.syncClient = 1;
  }
}

int RunPlayer(int32_t production, int32_t data_file_mode, bool stop_after_pack) {
  try {
    CreateSystemConfig(production, data_file_mode);
    RedrawLoadingScreenAfterEachLoad();
    LogVerbose("[Starting run of {}]", Config().title);
    return RunShow(stop_after_pack);
  } catch (const std::exception& e) {
    OX_EXITF("Caught Exception in main: {}", e.what());
  }
}
