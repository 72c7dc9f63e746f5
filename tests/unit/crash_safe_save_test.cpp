// Saves that survive the process being killed: a child process writes a pack, or saves its
// sync tracks as sync client, and is killed with SIGKILL at many different moments; every
// file must then be the old one or the new one, whole.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "util/data/datafile.h"
#include "util/music/sync_device.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs work in a child process with its output silenced. With kill_after, the child is
// killed then (or as soon as trigger returns true, plus kill_after); returns whether it
// was killed before finishing.
bool RunChild(const std::function<void()>& work, std::chrono::microseconds kill_after,
              const std::function<bool()>& trigger = nullptr) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    work();
    std::_Exit(0);
  }
  if (pid < 0) return false;
  if (trigger) {
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (!trigger() && Clock::now() < give_up) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) return false;  // finished first
    }
  }
  std::this_thread::sleep_for(kill_after);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A payload of a given generation: mostly incompressible, so writing it takes time.
std::vector<unsigned char> Payload(int generation, size_t size) {
  std::vector<unsigned char> bytes(size);
  std::mt19937 random(static_cast<unsigned>(generation));
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

std::vector<DataFileEntry> PackEntries(int generation) {
  std::vector<DataFileEntry> entries;
  for (int i = 0; i < 4; ++i) {
    entries.push_back({"data/file" + std::to_string(i), Payload(generation * 10 + i, 1 << 18), false});
  }
  return entries;
}

void WritePack(const std::string& path, int generation) {
  ResetDataFileService();
  SetDataFileMode(DataFileModeWrite);
  for (DataFileEntry& e : PackEntries(generation)) AddDataFileEntry(std::move(e));
  WriteDataFile(path);
  ResetDataFileService();
}

// The generation whose pack the file holds, whole; -1 for anything else.
int PackGeneration(const std::string& path, const std::vector<int>& generations) {
  testsupport::ThrowOnFatal fatal;
  ResetDataFileService();
  SetDataFileMode(DataFileModeRead);
  try {
    ReadDataFile(path);
  } catch (const std::exception&) {
    ResetDataFileService();
    return -1;
  }
  int found = -1;
  for (const int g : generations) {
    const std::vector<DataFileEntry> want = PackEntries(g);
    const auto& got = DataFileEntries();
    bool same = got.size() == want.size();
    for (size_t i = 0; same && i < got.size(); ++i) same = got[i].name == want[i].name && got[i].bytes == want[i].bytes;
    if (same) found = g;
  }
  ResetDataFileService();
  return found;
}

bool TempFileIn(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().find(".tmp") != std::string::npos) return true;
  }
  return false;
}

TEST(CrashSafeSave, AKilledPackWriteLeavesTheOldPackOrTheNewOneWhole) {
  testsupport::TempDir dir(true);
  const std::string path = (dir / "data.zdr").string();
  WritePack(path, 1);
  ASSERT_EQ(PackGeneration(path, {1}), 1);

  // How long one whole write takes here, so that the kills spread over all of it.
  const auto start = Clock::now();
  WritePack(path, 2);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  ASSERT_EQ(PackGeneration(path, {2}), 2);

  std::mt19937 random(7);
  int current = 2, killed = 0, killed_writing = 0;
  for (int round = 0; round < 30; ++round) {
    const int next = current == 1 ? 2 : 1;
    bool during_write = round % 2 == 1;
    // Half of the kills fall anywhere in the job, half while the file itself is written.
    std::uniform_int_distribution<long> spread(0, during_write ? 3000 : whole.count() * 6 / 5);
    const std::chrono::microseconds delay(spread(random));
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path().filename().string().find(".tmp") != std::string::npos) fs::remove(e.path());
    }
    const bool was_killed = RunChild([&] { WritePack(path, next); }, delay,
                                     during_write ? std::function<bool()>([&] { return TempFileIn(dir.path()); })
                                                  : nullptr);
    const int found = PackGeneration(path, {current, next});
    ASSERT_NE(found, -1) << "round " << round << ": the pack is neither the old nor the new one";
    if (!was_killed) {
      EXPECT_EQ(found, next) << "round " << round;
    }
    killed += was_killed;
    killed_writing += was_killed && during_write;
    current = found;
  }
  // Most rounds must really have been cut short, or the test shows nothing.
  EXPECT_GE(killed, 15);
  EXPECT_GE(killed_writing, 8);
}

constexpr int kTracks = 150;
constexpr int kKeys = 400;

std::string TrackName(int i) { return "part" + std::to_string(i / 10) + ":value" + std::to_string(i % 10); }

void SaveTracks(const std::string& base, int generation) {
  SyncDevice device(base, 1);  // as sync client, not connected
  for (int i = 0; i < kTracks; ++i) {
    SyncTrack* track = device.find_or_add_track(TrackName(i), 0.0f);
    for (int k = 0; k < kKeys; ++k) track->insert_key(SyncKey{k * 4, static_cast<float>(generation * 1000 + k), SyncLinear});
  }
  if (device.save_tracks() != 0) std::_Exit(3);
}

// The generation of the keys in a track file, or -1 when the file is not a whole track of
// one generation.
int TrackGeneration(const std::string& base, int i) {
  SyncDevice player(base, 0);
  SyncTrack* track = player.find_or_add_track(TrackName(i), -1.0f);
  if (track == nullptr || track->keys.size() != static_cast<size_t>(kKeys)) return -1;
  const int generation = static_cast<int>(track->keys[0].value) / 1000;
  for (int k = 0; k < kKeys; ++k) {
    const SyncKey& key = track->keys[static_cast<size_t>(k)];
    if (key.row != k * 4 || key.value != static_cast<float>(generation * 1000 + k) || key.type != SyncLinear) return -1;
  }
  return generation;
}

TEST(CrashSafeSave, AKilledTrackSaveLeavesEachTrackOldOrNewWhole) {
  testsupport::TempDir dir(true);
  const std::string base = (dir / "data/sync_tracker/").string();
  SaveTracks(base, 1);

  // How long the saving itself takes here; the kills fall once the first track is being
  // written, spread over that time. Each file is flushed to the disk, whose time varies
  // with the machine's load: the shortest of a few saves keeps the kills inside one.
  SyncDevice timing(base, 1);
  for (int i = 0; i < kTracks; ++i) timing.find_or_add_track(TrackName(i), 0.0f)->keys.push_back({0, 2000.0f, SyncLinear});
  auto whole = std::chrono::microseconds::max();
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    ASSERT_EQ(timing.save_tracks(), 0);
    whole = std::min(whole, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start));
  }
  SaveTracks(base, 2);

  std::mt19937 random(11);
  std::vector<int> on_disk(kTracks, 2);
  int killed = 0, mixed = 0;
  const fs::path folder = dir / "data/sync_tracker";
  for (int round = 0; round < 30; ++round) {
    const int next = 3 + round;
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.path().extension() == ".tmp") fs::remove(e.path());
    }
    std::uniform_int_distribution<long> spread(0, whole.count());
    killed += RunChild([&] { SaveTracks(base, next); }, std::chrono::microseconds(spread(random)),
                       [&] { return TempFileIn(folder); });
    int renewed = 0;
    for (int i = 0; i < kTracks; ++i) {
      const int g = TrackGeneration(base, i);
      ASSERT_TRUE(g == on_disk[static_cast<size_t>(i)] || g == next)
          << "round " << round << ", track " << TrackName(i) << ": generation " << g;
      renewed += g == next;
      on_disk[static_cast<size_t>(i)] = g;
    }
    mixed += renewed > 0 && renewed < kTracks;
  }
  EXPECT_GE(killed, 15);
  EXPECT_GE(mixed, 4) << "few kills fell inside the save";
}

}  // namespace
