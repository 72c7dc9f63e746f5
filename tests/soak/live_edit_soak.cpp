// Live editing for a long time: production 8 as sync client of a loopback editor that
// seeks across the whole song, changes keys on scene, camera and post-processing tracks
// and asks for saves, while the process's resident memory and the GL objects it holds
// are sampled. At the end the editor goes away (the program must keep playing and call
// again), comes back, and Escape must end the program cleanly.
//
//   tests_soak [--minutes N] [--sample-seconds S] [--csv FILE] [--edit PREFIXES] [--program PATH]
//
// PREFIXES: the tracks the editor changes, by comma-separated name prefixes (by default
// "ActiveScene,scene,camera,pp": scene choice and scene parameters, camera, post-processing).
// PATH: what to start in place of the program (a wrapper that execs it, e.g. under a heap
// profiler, so that the process keeps the pid the soak samples).
//
// Needs an X server binary (Xvfb) and xdotool, and the default target built (the run tree
// of production 8). Prints one line per sample and a verdict; exits 0 when every
// expectation held.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_editor.h"
#include "support/test_support.h"
#include "support/x_session.h"

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::LoopbackEditor;
using testsupport::TempDir;
using testsupport::XServer;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Production 8: 160 beats a minute, 8 rows a beat.
constexpr double kRowsPerSecond = 160.0 / 60.0 * 8.0;

namespace {

struct Key {
  float value = 0;
  uint8_t type = 0;
  bool operator==(const Key&) const = default;
};
using Keys = std::map<int32_t, Key>;

// A track file: key count, then row, value and type of each key (little-endian).
bool ReadTrackFile(const fs::path& file, Keys& keys, std::string& fault) {
  const std::vector<unsigned char> b = testsupport::ReadAll(file);
  if (b.size() < 4) {
    fault = "shorter than its key count";
    return false;
  }
  int32_t count = 0;
  std::memcpy(&count, b.data(), 4);
  if (count < 0 || b.size() != 4 + size_t(count) * 9) {
    fault = "holds " + std::to_string(b.size()) + " bytes for " + std::to_string(count) + " keys";
    return false;
  }
  keys.clear();
  int32_t previous = 0;
  for (int32_t k = 0; k < count; ++k) {
    int32_t row = 0;
    Key key;
    std::memcpy(&row, b.data() + 4 + 9 * size_t(k), 4);
    std::memcpy(&key.value, b.data() + 8 + 9 * size_t(k), 4);
    key.type = b[12 + 9 * size_t(k)];
    if ((k > 0 && row <= previous) || key.type > 3) {
      fault = "keys out of order or of an unknown type";
      return false;
    }
    previous = row;
    keys[row] = key;
  }
  return true;
}

long ResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_text, name, state;
  return stat >> pid_text >> name >> state && state != "Z";
}

// The last census line the program wrote: the total and the rest of the line.
std::pair<long, std::string> LastCensus(const std::string& out) {
  const size_t at = out.rfind("GL objects: ");
  if (at == std::string::npos) return {-1, ""};
  const size_t end = out.find('\n', at);
  const std::string line = out.substr(at + 12, end - at - 12);
  return {std::stol(line), line};
}

// The program's heap lines written since `from`, at most one every few seconds. Each is
// taken at the end of a frame, but with whatever the driver's threads and a scene's
// first frame after a seek still hold at that moment, so one reading can stand tens of
// MiB above the floor; the smallest readings are what the program keeps. KiB; -1 where
// no line was read.
struct HeapFigures {
  long in_use = -1;  // the smallest heap in use
  long held = -1;    // the smallest resident size less the free heap the allocator kept
  long kept = -1;    // free heap kept by the allocator, at the last line
  int lines = 0;
};
HeapFigures HeapSince(const std::string& out, size_t from) {
  HeapFigures h;
  for (size_t at = out.find("Heap: ", from); at != std::string::npos; at = out.find("Heap: ", at + 6)) {
    long in_use = 0, own = 0, kept = 0, resident = 0;
    if (std::sscanf(out.c_str() + at, "Heap: %ld KiB in use (%ld KiB in own mappings), %ld KiB free and kept; %ld KiB",
                    &in_use, &own, &kept, &resident) != 4 ||
        resident < 0)
      continue;
    h.in_use = h.lines == 0 ? in_use : std::min(h.in_use, in_use);
    h.held = h.lines == 0 ? resident - kept : std::min(h.held, resident - kept);
    h.kept = kept;
    ++h.lines;
  }
  return h;
}

struct Soak {
  LoopbackEditor* editor = nullptr;
  ChildProcess* player = nullptr;
  fs::path choreography;  // the run tree's compiled track files
  fs::path saves;         // where the program saves
  std::vector<std::string> names;     // by wire number
  std::map<std::string, Keys> model;  // what the editor has sent, by name
  std::map<std::string, Keys> authored;  // the production's own keys, by name
  int failures = 0;
  long reports = 0;  // row reports: one a frame while the row changes every frame
  std::mt19937 random{2077};

  void Fail(const std::string& what) {
    ++failures;
    std::printf("FAIL: %s\n", what.c_str());
    std::fflush(stdout);
  }

  // A track request: number it and send the keys the editor holds for it (at first the
  // production's own choreography).
  void Serve(const std::string& name) {
    const uint32_t number = uint32_t(names.size());
    names.push_back(name);
    if (!model.count(name)) {
      std::string fault;
      Keys keys;
      const fs::path file = choreography / ("_" + name + ".track");
      if (fs::exists(file) && ReadTrackFile(file, keys, fault)) model[name] = keys;
      else model[name] = {};
      authored[name] = model[name];
    }
    for (const auto& [row, key] : model[name]) editor->SetKey(number, uint32_t(row), key.value, key.type);
  }

  // Reads what the program sends for up to `timeout`; the rows it reported.
  std::vector<uint32_t> Listen(std::chrono::milliseconds timeout) {
    std::vector<uint32_t> rows;
    const auto until = Clock::now() + timeout;
    do {
      player->Drain();
      const auto c = editor->ReadCommand(5ms);
      if (c.type == 2) Serve(c.name);
      if (c.type == 3) {
        rows.push_back(c.row);
        ++reports;
      }
    } while (Clock::now() < until);
    return rows;
  }

  // Once everything sent so far is on the program's side, the reports waiting here are
  // older than that; of the reports that follow, the second comes from a frame that has
  // read it all (the first may have been on its way).
  bool Handled(std::chrono::seconds timeout) {
    if (!editor->Flush(timeout)) return false;
    DropWaitingReports();
    return NextReport(timeout) && NextReport(timeout);
  }

  void DropWaitingReports() {
    while (NextReport(0s)) {
    }
  }

  // Waits for the next row report.
  bool NextReport(std::chrono::seconds timeout, uint32_t* row = nullptr) {
    const auto until = Clock::now() + timeout;
    do {
      player->Drain();
      const auto c = editor->ReadCommand(timeout > 0s ? 20ms : 1ms);
      if (c.type == 2) Serve(c.name);
      if (c.type == 3) {
        ++reports;
        if (row) *row = c.row;
        return true;
      }
    } while (Clock::now() < until);
    return false;
  }

  // Every track file must be whole and hold exactly the editor's keys (and the default
  // the program put on row 0 where the editor has no key there).
  bool CheckSaves(const char* when) {
    bool ok = true;
    for (const auto& [name, keys] : model) {
      Keys saved;
      std::string fault;
      const fs::path file = saves / ("_" + name + ".track");
      if (!fs::exists(file)) fault = "missing";
      else if (ReadTrackFile(file, saved, fault)) {
        if (!keys.count(0) && saved.count(0)) saved.erase(0);
        if (saved != keys) {
          fault = "holds " + std::to_string(saved.size()) + " keys, the editor " + std::to_string(keys.size());
          for (const auto& [row, key] : keys) {
            if (!saved.count(row)) fault += "; row " + std::to_string(row) + " missing";
            else if (!(saved[row] == key))
              fault += "; row " + std::to_string(row) + ": " + std::to_string(saved[row].value) + "/" +
                       std::to_string(saved[row].type) + " for " + std::to_string(key.value) + "/" +
                       std::to_string(key.type);
          }
          for (const auto& [row, key] : saved) {
            if (!keys.count(row)) fault += "; row " + std::to_string(row) + " not the editor's";
          }
        }
      }
      if (!fault.empty()) {
        Fail(std::string(when) + ": " + file.filename().string() + " " + fault);
        ok = false;
      }
    }
    return ok;
  }
};

}  // namespace

int main(int argc, char** argv) {
  double minutes = 60, sample_seconds = 60;
  std::string csv, program = OXTRELLE_VERBOSE_PROGRAM;
  std::vector<std::string> prefixes{"ActiveScene", "scene", "camera", "pp"};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--minutes") minutes = std::stod(argv[i + 1]);
    else if (flag == "--sample-seconds") sample_seconds = std::stod(argv[i + 1]);
    else if (flag == "--csv") csv = argv[i + 1];
    else if (flag == "--program") program = argv[i + 1];
    else if (flag == "--edit") {
      prefixes.clear();
      std::istringstream list(argv[i + 1]);
      for (std::string prefix; std::getline(list, prefix, ',');) prefixes.push_back(prefix);
    }
    else {
      std::fprintf(stderr, "usage: %s [--minutes N] [--sample-seconds S] [--csv FILE] [--edit PREFIXES] [--program PATH]\n",
                   argv[0]);
      return 2;
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  const fs::path run = fs::path(OXTRELLE_BINARY_DIR) / "run/8";
  if (!fs::exists(run / "data.zdr")) {
    std::fprintf(stderr, "%s is missing: build the default target first\n", (run / "data.zdr").c_str());
    return 2;
  }
  TempDir dir;
  fs::copy_file(run / "data.zdr", dir / "data.zdr");
  fs::create_directories(dir / "data/sync_tracker");

  auto editor = std::make_unique<LoopbackEditor>();
  if (!editor->ok()) {
    std::fprintf(stderr, "port 1338 is taken\n");
    return 2;
  }
  XServer x("640x360x24");
  if (!x.ok()) return 2;
  const int census_seconds = std::max(1, int(sample_seconds / 6));
  ChildProcess player(program, dir.path().string(),
                      {{"DISPLAY", x.display()},
                       {"SDL_AUDIODRIVER", "dummy"},
                       {"OXTRELLE_UNATTENDED", "1"},
                       {"OXTRELLE_SYNC_HOST", "127.0.0.1"},
                       {"OXTRELLE_GL_CENSUS_SECONDS", std::to_string(census_seconds)}});
  Soak soak;
  soak.editor = editor.get();
  soak.player = &player;
  soak.choreography = run / "data/sync_tracker";
  soak.saves = dir / "data/sync_tracker";

  if (editor->Accept(120s) != "hello, synctracker!") {
    player.Drain();
    std::printf("no greeting\n%s\n", player.output().c_str());
    return 1;
  }
  uint32_t row = 0;
  if (!soak.NextReport(600s, &row)) {
    player.Drain();
    std::printf("the show did not start\n%s\n", player.output().c_str());
    return 1;
  }
  const size_t total_at = player.output().find("Music has ");
  const long total_rows = total_at == std::string::npos ? 0 : std::stol(player.output().substr(total_at + 10));
  if (total_rows < 800) {
    std::printf("no song length in the log\n%s\n", player.output().c_str());
    return 1;
  }
  const pid_t pid = player.pid();
  std::printf("song: %ld rows; %zu tracks; the show runs (pid %d)\n", total_rows, soak.names.size(), int(pid));

  // The tracks the editor changes, with the values it may give them.
  std::vector<std::string> edited;
  for (const std::string& name : soak.names) {
    for (const std::string& prefix : prefixes) {
      if (name.rfind(prefix, 0) == 0) {
        edited.push_back(name);
        break;
      }
    }
  }
  std::printf("editing %zu tracks\n", edited.size());
  // A value near one the production gives the track (scene choices exactly one of them),
  // as an author tries variations of the show. Values are drawn around the authored keys,
  // not around earlier edits: a walk from edit to edit would carry cameras and scene
  // parameters ever further from anything the show draws, and an hour of it would
  // measure where the walk went rather than whether the program keeps what it frees.
  auto new_value = [&](const std::string& name) {
    std::vector<float> values;
    for (const auto& [r, k] : soak.authored[name]) values.push_back(k.value);
    if (values.empty()) values.push_back(0.0f);
    const float v = values[soak.random() % values.size()];
    if (name.rfind("ActiveScene", 0) == 0) return v;
    return v * std::uniform_real_distribution<float>(0.8f, 1.2f)(soak.random) +
           std::uniform_real_distribution<float>(-0.05f, 0.05f)(soak.random);
  };

  // The first pass plays the song from its start (the editor changes keys but does not
  // seek), so that every part of it has been shown once. Then seeks step through the song
  // in order, a random stride at a time, and wrap. The last 20 s of the song are left out:
  // a stream that reaches its end stops.
  const long seek_span = total_rows - long(20 * kRowsPerSecond);
  const long stride = seek_span / 12;
  long next_target = 0;
  bool first_pass = true;
  long played_to = 0;
  editor->SetRow(0);
  int passes = 0;
  struct Sample {
    double minute;
    long rss_kib;
    HeapFigures heap;  // the program's own figures, from its census lines since the last sample
    long gl;
    std::string census;
    bool after_first_pass;
  };
  std::vector<Sample> samples;
  std::vector<std::pair<int32_t, std::string>> added;  // keys the editor added, oldest first
  long seeks = 0, seeks_late = 0, seeks_lost = 0, saves = 0, edits = 0, deletions = 0;
  double worst_seek_ms = 0;

  const auto start = Clock::now();
  // The program's latest census and heap lines, read beside its resident memory.
  size_t heap_from = 0;  // where the heap lines of the next sample begin in the output
  auto take_sample = [&](const char* note) {
    player.Drain();
    const auto [gl, census] = LastCensus(player.output());
    HeapFigures heap = HeapSince(player.output(), heap_from);
    // A sample close behind the one before may find no new line: then the latest serves.
    if (heap.lines == 0 && heap_from > 0) heap = HeapSince(player.output(), player.output().rfind("Heap: "));
    samples.push_back({std::chrono::duration<double>(Clock::now() - start).count() / 60.0, ResidentKib(pid), heap,
                       gl, census, !first_pass});
    heap_from = player.output().size();
    const Sample& s = samples.back();
    std::printf("%6.1f min  RSS %7.1f MiB  heap in use %7.1f MiB  held %7.1f MiB  (kept free %6.1f MiB)  "
                "GL objects %ld (%s)  %s\n",
                s.minute, s.rss_kib / 1024.0, s.heap.in_use / 1024.0, s.heap.held / 1024.0, s.heap.kept / 1024.0,
                s.gl, s.census.c_str(), note);
    std::fflush(stdout);
  };
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minutes * 60));
  auto next_sample = start;
  auto next_save = start + 10s;
  while (Clock::now() < end) {
    if (!Alive(pid)) {
      soak.Fail("the program ended during the soak");
      break;
    }
    const auto now = Clock::now();
    if (now >= next_sample) {
      const std::string note = "pass " + std::to_string(passes) + "  seeks " + std::to_string(seeks) + "  saves " +
                               std::to_string(saves) + "  edits " + std::to_string(edits);
      take_sample(note.c_str());
      next_sample += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sample_seconds));
    }
    if (now >= next_save) {
      editor->SaveTracks();
      ++saves;
      if (soak.Handled(30s)) soak.CheckSaves("save");
      else soak.Fail("no row report after a save");
      next_save = now + 20s;
    }

    long target = played_to;
    if (!first_pass) {
      // A seek, then the rows the program reports until it plays from there.
      target = std::min(seek_span - 1, next_target + long(soak.random() % uint32_t(stride / 2 + 1)));
      next_target += stride;
      if (next_target >= seek_span) {
        next_target = 0;
        ++passes;
      }
      // Timed from when the program's side has the command (the first keys, sent as the
      // tracks were asked for, can still be on their way).
      if (!editor->Flush(30s)) soak.Fail("the program takes no more commands");
      // Reports already waiting here come from frames before the seek.
      soak.DropWaitingReports();
      editor->SetRow(uint32_t(target));
      editor->Flush(30s);
      ++seeks;
      const auto sent = Clock::now();
      int reports = 0;
      bool followed = false;
      std::string seen;
      while (Clock::now() - sent < 20s) {
        uint32_t reported = 0;
        if (!soak.NextReport(20s, &reported)) break;
        // At the target, or as far past it as the song has played since the seek was sent
        // (frames are slow on a loaded machine), plus a beat.
        const double elapsed = std::chrono::duration<double>(Clock::now() - sent).count();
        // A report here within 5 ms of the seek (frames take tens of milliseconds) was on its
        // way before the program could read the seek.
        if (elapsed > 0.005) ++reports;
        seen += " " + std::to_string(reported) + (elapsed > 0.005 ? "" : "(on its way)");
        if (long(reported) >= target && double(reported) <= double(target) + elapsed * kRowsPerSecond + 8) {
          followed = true;
          worst_seek_ms = std::max(worst_seek_ms, elapsed * 1000);
          break;
        }
      }
      // The report of the frame that read the seek still carries the row before it; the
      // next frame's must be at the target.
      if (!followed || reports > 2) {
        std::printf("seek to row %ld: reported%s\n", target, seen.c_str());
        ++(followed ? seeks_late : seeks_lost);
      }
    }

    // Key changes around the target, so that they show at once; old ones are removed.
    for (int i = 0; i < 3 && !edited.empty(); ++i) {
      const std::string& name = edited[soak.random() % edited.size()];
      const int32_t key_row = int32_t(target + 1 + long(soak.random() % 96));
      const Key key{new_value(name), uint8_t(soak.random() % 4)};
      const uint32_t number = uint32_t(std::find(soak.names.begin(), soak.names.end(), name) - soak.names.begin());
      editor->SetKey(number, uint32_t(key_row), key.value, key.type);
      if (!soak.model[name].count(key_row)) added.emplace_back(key_row, name);
      soak.model[name][key_row] = key;
      ++edits;
    }
    while (added.size() > 300) {
      const auto [key_row, name] = added.front();
      added.erase(added.begin());
      const uint32_t number = uint32_t(std::find(soak.names.begin(), soak.names.end(), name) - soak.names.begin());
      editor->DeleteKey(number, uint32_t(key_row));
      soak.model[name].erase(key_row);
      ++deletions;
    }
    for (const uint32_t reported : soak.Listen(std::chrono::milliseconds(1500 + soak.random() % 1000)))
      played_to = std::max(played_to, long(reported));
    if (first_pass && played_to >= seek_span) {
      first_pass = false;
      std::printf("first pass: the song played through by %.1f min\n",
                  std::chrono::duration<double>(Clock::now() - start).count() / 60.0);
    }
  }
  const double soak_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("row reports: %.1f a second (about the frame rate)\n", double(soak.reports) / soak_seconds);
  if (!samples.empty()) take_sample("(end)");

  // The editor goes away: the program plays on and calls again; a new editor gets the
  // greeting and every track request once more.
  const size_t tracks = soak.names.size();
  editor->GoAway();
  std::this_thread::sleep_for(5s);
  player.Drain();
  if (!Alive(pid)) soak.Fail("the program ended when the editor went away");
  editor = std::make_unique<LoopbackEditor>();
  soak.editor = editor.get();
  soak.names.clear();
  const auto gone = Clock::now();
  if (editor->Accept(60s) != "hello, synctracker!") soak.Fail("no new greeting after the editor came back");
  std::printf("the program called again %.1f s after the editor went away\n",
              std::chrono::duration<double>(Clock::now() - gone).count() + 5.0);
  while (soak.names.size() < tracks && soak.NextReport(30s)) {
  }
  if (soak.names.size() != tracks) soak.Fail("not every track was asked for again");
  if (!soak.Handled(30s)) soak.Fail("the re-sent keys were not read");

  // Escape ends the show; the tracks are saved once more on the way out.
  std::string window;
  x.Run("xdotool search --name 'Zendrift Star System' | head -1", &window);
  while (!window.empty() && window.back() == '\n') window.pop_back();
  x.Run("xdotool windowfocus --sync " + window + " key Escape");
  const int exit_code = player.Wait(120s);
  const std::string& out = player.output();
  if (exit_code != 0) soak.Fail("exit code " + std::to_string(exit_code));
  if (out.find("[Clean exit from Zendrift Star System]") == std::string::npos) soak.Fail("no clean exit line");
  soak.CheckSaves("save on exit");
  // Lines that tell of a fault (warnings too once the show runs: while loading, the
  // model import reports the conversions it makes).
  const size_t show_start = out.find("  Music started...");
  std::istringstream lines(out);
  size_t at = 0;
  for (std::string line; std::getline(lines, line); at += line.size() + 1) {
    for (const char* word : {"rror", "WARNING", "Failed", "unknown cmd", "Caught", "Assert"}) {
      if (std::string(word) == "WARNING" && at < show_start) continue;
      if (line.find(word) != std::string::npos) {
        soak.Fail("log: " + line);
        break;
      }
    }
  }

  // The samples after the first pass through the song.
  std::vector<const Sample*> after;
  for (const Sample& s : samples) {
    if (s.after_first_pass) after.push_back(&s);
  }
  if (!csv.empty()) {
    std::ofstream file(csv);
    file << "minute,rss_kib,heap_in_use_kib,held_kib,heap_kept_free_kib,gl_objects,after_first_pass\n";
    for (const Sample& s : samples)
      file << s.minute << ',' << s.rss_kib << ',' << s.heap.in_use << ',' << s.heap.held << ',' << s.heap.kept << ','
           << s.gl << ',' << s.after_first_pass << '\n';
  }
  std::printf("seeks %ld (followed within a frame: %ld; later: %ld; never: %ld; slowest %.0f ms), saves %ld, "
              "edits %ld, deletions %ld, passes %d\n",
              seeks, seeks - seeks_late - seeks_lost, seeks_late, seeks_lost, worst_seek_ms, saves, edits, deletions,
              passes);
  if (seeks_lost > 0) soak.Fail(std::to_string(seeks_lost) + " seeks never followed");
  if (seeks_late > 0) soak.Fail(std::to_string(seeks_late) + " seeks followed only after more than a frame");
  if (after.size() < 2) {
    std::printf("too short for a growth figure: no two samples after the first pass\n");
  } else {
    // Growth after the first pass: the first minutes after it against the last ones, each
    // by its smallest reading (the floor under the moment-to-moment swings). Judged is
    // what the program holds: the heap in use (its own and the GL driver's allocations)
    // and its resident memory less the free heap the allocator keeps. The process's
    // resident size is shown but not judged: the allocator keeps freed memory in the
    // process (the window's settings let it keep up to 256 MB rather than hand it back
    // and fault it in again next frame), so it climbs to the high-water mark of
    // short-lived allocations, which a new peak raises now and then.
    const size_t span = std::clamp<size_t>(after.size() / 4, 1, 5);
    auto floor_of = [&](size_t first, auto field) {
      long least = -1;
      for (size_t i = first; i < first + span; ++i) {
        const long v = field(*after[i]);
        if (v < 0) return -1L;
        least = least < 0 ? v : std::min(least, v);
      }
      return least;
    };
    struct Figure {
      const char* name;
      long (*field)(const Sample&);
      bool judged;
    };
    const Figure figures[] = {
        {"heap in use (KiB)", [](const Sample& s) { return s.heap.in_use; }, true},
        {"held (KiB)", [](const Sample& s) { return s.heap.held; }, true},
        {"GL objects", [](const Sample& s) { return s.gl; }, true},
        {"resident (KiB, not judged)", [](const Sample& s) { return s.rss_kib; }, false},
    };
    std::printf("after the first pass: minutes %.1f-%.1f against %.1f-%.1f, the smallest reading of each:\n",
                after.front()->minute, after[span - 1]->minute, after[after.size() - span]->minute,
                after.back()->minute);
    for (const Figure& f : figures) {
      const long from = floor_of(0, f.field), to = floor_of(after.size() - span, f.field);
      const double growth = from > 0 && to >= 0 ? 100.0 * double(to - from) / double(from) : 1e9;
      std::printf("  %-27s %10ld -> %10ld  %+.2f %%\n", f.name, from, to, growth);
      if (f.judged && growth >= 2.0) soak.Fail(std::string(f.name) + " grew by 2 % or more (or went unread)");
    }
    std::printf("  free heap kept by the allocator: %.1f -> %.1f MiB\n", after.front()->heap.kept / 1024.0,
                after.back()->heap.kept / 1024.0);
  }
  std::printf("%s: %d failure(s)\n", soak.failures == 0 ? "PASS" : "FAIL", soak.failures);
  return soak.failures == 0 ? 0 : 1;
}
