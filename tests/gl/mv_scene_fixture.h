// A working folder, music and wired scene for drawing the music-video scenes in tests:
// loose data files (the repository's and the generated ones), a track
// file for every track the scene and the scene manager open, and helpers that key a
// track to a value and count lit pixels.
#pragma once

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "scenes.h"
#include "scenes/scene.h"
#include "render3d_gl_fixture.h"
#include "util/music/track_table.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/music/music.h"

namespace mvtest {

// The shared camera, light and render tracks the scene manager opens before any scene
// exists.
inline const std::vector<TrackDefault>& SharedCameraTracks() {
  static const std::vector<TrackDefault> t = [] {
    std::vector<TrackDefault> tracks;
    for (const TrackDefault& c : CommonTracks()) {
      if (std::string(c.name).rfind("ActiveScene", 0) != 0) tracks.push_back(c);
    }
    return tracks;
  }();
  return t;
}

class SceneGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    gl_ = &testsupport::GLTestContext::Get();
    testsupport::UseSilentLooseConfig(4);
    // The repository's data (shaders) with the generated files (fonts, lookup tables)
    // laid over it, as in a run tree.
    render3d::LinkTree(fs::path(OXTRELLE_SOURCE_DIR) / "data", "data");
    render3d::LinkTree(fs::path(OXTRELLE_BINARY_DIR) / "generated/data", "data");
    fs::create_directories("data/sync_tracker");
  }
  void TearDown() override {
    scene_.reset();
    music_.reset();
    glUseProgram(0);
    glBindVertexArray(0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ResetDataFileService();
  }

  // Track files for the shared camera tracks and the given table (under the prefix),
  // then the music object.
  void MakeMusic(const std::string& prefix, const std::vector<TrackDefault>& tracks) {
    for (const TrackDefault& t : SharedCameraTracks()) WriteEmptyTrack(t.name);
    for (const TrackDefault& t : tracks) WriteEmptyTrack(prefix + t.name);
    music_ = std::make_unique<Music>();
    OpenTrackTable(*music_, "", SharedCameraTracks());
  }

  // Wires the scene as the scene manager does, then Init and Reshape.
  void Load(std::unique_ptr<Scene> scene, int width, int height) {
    scene_ = std::move(scene);
    scene_->_music = music_.get();
    scene_->_keyboard = &keyboard_;
    scene_->_frame_info = &frame_info_;
    scene_->_aspect = 21.0f / 9.0f;
    scene_->Init();
    scene_->Reshape(width, height);
  }

  // The track holds `value` from row 0 on.
  void Key(const std::string& name, float value) {
    for (SyncTrackEntry& e : music_->sync_tracks) {
      if (e.name == name && e.track) {
        e.track->keys = {SyncKey{0, value, SyncHold}};
        return;
      }
    }
    ADD_FAILURE() << "no track " << name;
  }

  // Clears the window and draws the scene once at the given size.
  void DrawFrame(int width, int height) {
    gl_->Reset(0, 0, 0, 0);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    scene_->Reshape(width, height);
    scene_->Draw();
    glFinish();
  }

  // Pixels of the window whose brightest channel exceeds `threshold`.
  int LitPixels(int threshold = 16) const {
    const auto px = testsupport::ReadPixels(0, 0, gl_->width(), gl_->height());
    int lit = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
      if (px[i] > threshold || px[i + 1] > threshold || px[i + 2] > threshold) ++lit;
    }
    return lit;
  }

  // Sum of all red, green and blue values.
  long Brightness() const {
    const auto px = testsupport::ReadPixels(0, 0, gl_->width(), gl_->height());
    long sum = 0;
    for (size_t i = 0; i < px.size(); i += 4) sum += px[i] + px[i + 1] + px[i + 2];
    return sum;
  }

  testsupport::GLTestContext* gl_ = nullptr;
  testsupport::ThrowOnFatal fatal_;
  testsupport::TempDir dir_{true};
  KeyboardState keyboard_{};
  FrameInfo frame_info_{};
  std::unique_ptr<Music> music_;
  std::unique_ptr<Scene> scene_;

 private:
  static void WriteEmptyTrack(const std::string& name) {
    testsupport::WriteAll("data/sync_tracker/_" + name + ".track", std::string(4, '\0'));
  }
};

}  // namespace mvtest
