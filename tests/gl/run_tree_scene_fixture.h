// A scene drawn from its production's run tree (the loose files beside the pack, the
// choreography's tracks) and wired as the scene manager wires it; tests can hold a track
// at one value and read the picture back at a beat.
#pragma once

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "objects3d/model_cache.h"
#include "scenes.h"
#include "scenes/scene.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/gl_state.h"
#include "util/music/music.h"

namespace runtreetest {

class RunTreeSceneGL : public ::testing::Test {
 protected:
  // Works in build/run/<production> from here to the tear-down. `silent` leaves the song
  // out (the silent clock), for scenes that would analyse the whole song while loading.
  void EnterRunTree(int32_t production, bool silent = false) {
    namespace fs = std::filesystem;
    setenv("OXTRELLE_UNATTENDED", "1", 1);
    _previous = fs::current_path();
    const fs::path run = fs::path(OXTRELLE_BINARY_DIR) / "run" / std::to_string(production);
    ASSERT_TRUE(fs::exists(run / "data")) << "build the run tree: oxtrelle-run-" << production;
    fs::current_path(run);
    testsupport::GLTestContext::Get().Reset();
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    CreateSystemConfig(production, DataFileModeLoose);
    if (silent) Config().musicFile.clear();
  }
  void TearDown() override {
    scene.reset();
    cache.reset();
    music.reset();
    ResetDataFileService();
    if (!_previous.empty()) std::filesystem::current_path(_previous);
    testsupport::GLTestContext::Get().Reset();
  }
  // Wires the scene to the fixture's music, model cache and input, then loads it and
  // shapes it to the picture's size, as the scene manager does.
  void Load(std::unique_ptr<Scene> created, int width, int height) {
    scene = std::move(created);
    _width = width;
    _height = height;
    scene->_music = music.get();
    scene->_model_cache = cache.get();
    scene->_keyboard = &keys;
    scene->_frame_info = &info;
    scene->_aspect = float(width) / float(height);
    ResetGLState();
    scene->Init();
    scene->Reshape(width, height);
  }
  // The picture at a beat, read back as RGBA rows from the bottom.
  std::vector<uint8_t> DrawAt(double beat) {
    testsupport::GLTestContext::Get().Reset();
    music->set_seconds(beat * 60.0 / music->tempo);
    ResetGLState();
    scene->Reshape(_width, _height);
    scene->Draw();
    glFinish();
    return testsupport::ReadPixels(0, 0, _width, _height);
  }
  // Replaces a track's keys by one held value; returns the keys it had.
  std::vector<SyncKey> Hold(const std::string& name, float value) {
    for (SyncTrackEntry& entry : music->sync_tracks) {
      if (entry.name == name && entry.track) {
        std::vector<SyncKey> old = entry.track->keys;
        entry.track->keys = {SyncKey{0, value, SyncHold}};
        return old;
      }
    }
    ADD_FAILURE() << "no track " << name;
    return {};
  }
  void Restore(const std::string& name, std::vector<SyncKey> old) {
    for (SyncTrackEntry& entry : music->sync_tracks)
      if (entry.name == name && entry.track) entry.track->keys = std::move(old);
  }

  std::unique_ptr<Music> music;
  std::unique_ptr<ModelCache> cache = std::make_unique<ModelCache>();
  KeyboardState keys{};
  FrameInfo info{};
  std::unique_ptr<Scene> scene;
  testsupport::ThrowOnFatal fatal_;

 private:
  std::filesystem::path _previous;
  int _width = 0, _height = 0;
};

}  // namespace runtreetest
