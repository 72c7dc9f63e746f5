// Sound files for the music tests, made at test time with sox (tones), LAME (MP3) and
// oggenc (Ogg Vorbis) into one folder for the whole test program, plus a fixture that
// gives each test a fresh working folder, loose data files and a configuration.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "support/test_support.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/music/music.h"

namespace musictest {

// Absolute path of `name` (for example "tone.mp3") in the shared folder, made on first use
// by sox with the output format options and effects given; the extension picks the
// encoder. Fails the test if a tool fails.
inline std::string SoundFile(const std::string& name, const std::string& format,
                             const std::string& effects) {
  static testsupport::TempDir folder;
  static std::map<std::string, std::string> made;
  if (auto it = made.find(name); it != made.end()) return it->second;
  const std::filesystem::path out = folder / name;
  const std::filesystem::path wav = folder / (name + ".wav");
  const std::string ext = out.extension().string();
  std::string command = "sox -n -b 16 " + format + " '" + wav.string() + "' " + effects;
  if (ext == ".mp3")
    command += " && lame --quiet '" + wav.string() + "' '" + out.string() + "'";
  else
    command += " && oggenc -Q '" + wav.string() + "' -o '" + out.string() + "'";
  const testsupport::RunResult r = testsupport::RunCommand(command, 60);
  EXPECT_EQ(r.exit_code, 0) << command << "\n" << r.out;
  made[name] = out.string();
  return out.string();
}

// 3 s of a 1000 Hz sine, 44.1 kHz stereo.
inline std::string ToneMp3() { return SoundFile("tone.mp3", "-r 44100 -c 2", "synth 3 sine 1000"); }

// A fresh working folder with loose data files, fatal errors as exceptions, the real tick
// source and a configuration without music, sync client or offset.
class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::UseSilentLooseConfig(8);
    Music::SetTickSource(nullptr);
  }
  void TearDown() override {
    Music::SetTickSource(nullptr);
    ResetDataFileService();
  }

  std::unique_ptr<Music> MakeMusic(const std::string& music_file = "",
                                   Music::SongLoad load = Music::SongLoad::Now) {
    Config().musicFile = music_file;
    return std::make_unique<Music>(load);
  }

  testsupport::ThrowOnFatal _fatal;
  testsupport::TempDir _dir{true};
};

}  // namespace musictest
