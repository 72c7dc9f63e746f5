// The music clock: time formulas on the silent clock and on a stream, the editor hooks,
// the injected tick source, construction by file type, and the editor connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "music_fixtures.h"

namespace {

using musictest::MusicTest;

// ---- time formulas ----------------------------------------------------------------------------

struct TimeCase {
  double offset;
  double beat;  // at 1.5 s, tempo 120
  double row;
  int seek_row;  // the row that leads back to 1.5 s
};
const TimeCase kTimeCases[] = {{0.0, 3.0, 24.0, 24}, {2.0, 5.0, 40.0, 40}};

void CheckFormulas(Music& m) {
  for (const TimeCase& c : kTimeCases) {
    SCOPED_TRACE(c.offset);
    m.offset = c.offset;
    m.set_seconds(1.5);
    EXPECT_DOUBLE_EQ(m.get_seconds(), 1.5);
    EXPECT_DOUBLE_EQ(m.get_beat(), c.beat);
    EXPECT_DOUBLE_EQ(m.get_row(), c.row);
    m.set_seconds(0.25);
    tracker_seek(nullptr, c.seek_row);
    EXPECT_DOUBLE_EQ(m.get_seconds(), 1.5);
  }
}

TEST_F(MusicTest, TimeFormulasAndSeekRoundTripOnTheSilentClock) {
  auto m = MakeMusic();
  ASSERT_TRUE(m->dummy);
  EXPECT_DOUBLE_EQ(m->tempo, 120.0);
  CheckFormulas(*m);
  EXPECT_EQ(m->get_position(), 1500);
  EXPECT_DOUBLE_EQ(m->get_length_beats(), 99999999.0 / 60000.0 * 120.0);
}

TEST_F(MusicTest, TimeFormulasAndSeekRoundTripOnAStream) {
  auto m = MakeMusic(musictest::ToneMp3());
  ASSERT_FALSE(m->dummy);
  CheckFormulas(*m);
  EXPECT_EQ(m->get_position(), 66150 * 4);       // 1.5 s of 44.1 kHz 16-bit stereo
  EXPECT_DOUBLE_EQ(m->get_length_beats(), 6.0);  // 3 s at 120 bpm, offset not added
}

TEST_F(MusicTest, SilentClockSecondsAreTruncatedMillisecondsHeldIn32Bits) {
  auto m = MakeMusic();
  m->set_seconds(1.0019);
  EXPECT_EQ(m->clock_ms, 1001);
  m->set_seconds(-0.0029);
  EXPECT_EQ(m->clock_ms, -2);
  m->set_seconds(1e12);  // out of range: held, not undefined
  EXPECT_EQ(m->clock_ms, INT32_MAX);
}

// ---- the silent clock and its tick source ------------------------------------------------------

TEST_F(MusicTest, SilentClockAdvancesByTicksAcrossThe32BitWrap) {
  uint32_t tick = 0xFFFFFF00u;
  Music::SetTickSource([&] { return tick; });
  auto m = MakeMusic();
  m->start();
  EXPECT_EQ(m->clock_ms, 0);
  tick += 0x180;  // wraps to 0x80
  EXPECT_EQ(m->get_seconds(), 0.0) << "the silent clock moves only in update";
  m->update();
  EXPECT_EQ(m->clock_ms, 0x180);
  tick += 20;
  m->update();
  EXPECT_EQ(m->clock_ms, 0x180 + 20);
  EXPECT_TRUE(m->is_playing());
}

TEST_F(MusicTest, PausedSilentClockStandsStillAndResumingAddsNoPausedSpan) {
  uint32_t tick = 1000;
  Music::SetTickSource([&] { return tick; });
  auto m = MakeMusic();
  m->start();
  tick = 1100;
  m->update();
  EXPECT_EQ(m->clock_ms, 100);

  // The editor's pause counts the time up to the pause, and nothing while paused.
  tick = 1150;
  tracker_pause(nullptr, 1);
  EXPECT_EQ(m->clock_ms, 150);
  EXPECT_EQ(tracker_is_playing(nullptr), 0);
  EXPECT_TRUE(m->is_playing());
  tick = 5000;
  m->update();
  EXPECT_EQ(m->clock_ms, 150);
  tracker_pause(nullptr, 1);  // already paused: nothing
  tracker_pause(nullptr, 0);
  EXPECT_EQ(tracker_is_playing(nullptr), 1);
  tick = 5100;
  m->update();
  EXPECT_EQ(m->clock_ms, 250);

  // The same through toggle_pause.
  tick = 5200;
  m->toggle_pause();
  EXPECT_EQ(m->clock_ms, 350);
  tick = 9000;
  m->update();
  EXPECT_EQ(m->clock_ms, 350);
  m->toggle_pause();
  tick = 9050;
  m->update();
  EXPECT_EQ(m->clock_ms, 400);
}

TEST_F(MusicTest, StartingAPausedSilentClockIsFatal) {
  auto m = MakeMusic();
  m->toggle_pause();
  try {
    m->start();
    FAIL() << "no fatal error";
  } catch (const FatalException& e) {
    EXPECT_EQ(e.error.message, "Failed to start the music!");
  }
}

TEST_F(MusicTest, HooksDoNothingWithoutAMusicObject) {
  {
    auto m = MakeMusic();
    EXPECT_EQ(CurrentMusic(), m.get());
  }
  EXPECT_EQ(CurrentMusic(), nullptr);
  tracker_pause(nullptr, 1);
  tracker_seek(nullptr, 5);
  EXPECT_EQ(tracker_is_playing(nullptr), 0);
}

// ---- construction by file type -----------------------------------------------------------------

TEST_F(MusicTest, UnsupportedMusicFormatsNameTheirExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"song.MP3", "Music format .MP3 not supported"},
      {"song", "Music format  not supported"},
      {"data/.mp3", "Music format  not supported"},  // a dot-file has no extension
      {"music/song.wav", "Music format .wav not supported"},
  };
  for (const auto& [file, message] : cases) {
    try {
      MakeMusic(file);
      ADD_FAILURE() << file << ": no fatal error";
    } catch (const FatalException& e) {
      EXPECT_EQ(e.error.message, message) << file;
    }
    EXPECT_EQ(CurrentMusic(), nullptr) << file;
  }
}

// ---- the editor connection ---------------------------------------------------------------------

// A stand-in for the sync-track editor on port 1338 of a loopback address of its own: it
// answers the greeting of every connection and then either closes it at once or collects
// the rows the client reports.
class FakeEditor {
 public:
  FakeEditor(const std::string& address, bool drop,
             std::chrono::milliseconds answer_after = std::chrono::milliseconds(0))
      : _drop(drop), _answer_after(answer_after) {
    _listen = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(1338);
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    _ok = bind(_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(_listen, 8) == 0;
    if (_ok) _thread = std::thread([this] { serve(); });
  }
  ~FakeEditor() {
    _stop = true;
    if (_thread.joinable()) _thread.join();
    close(_listen);
  }
  bool ok() const { return _ok; }
  int connections() const { return _connections; }
  std::vector<int32_t> rows() const {
    std::lock_guard lock(_mutex);
    return _rows;
  }

 private:
  // Waits for data, giving up when asked to stop.
  bool readable(int fd) {
    while (!_stop) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }
  bool receive(int fd, void* out, size_t n) {
    auto* p = static_cast<char*>(out);
    while (n) {
      if (!readable(fd)) return false;
      const ssize_t got = recv(fd, p, n, 0);
      if (got <= 0) return false;
      p += got;
      n -= static_cast<size_t>(got);
    }
    return true;
  }
  void serve() {
    while (readable(_listen)) {
      const int fd = accept(_listen, nullptr, nullptr);
      if (fd < 0) continue;
      char hello[19];
      if (receive(fd, hello, sizeof hello) && std::memcmp(hello, "hello, synctracker!", 19) == 0) {
        ++_connections;  // counted before the client can see the answer
        std::this_thread::sleep_for(_answer_after);
        send(fd, "hello, demo!", 12, MSG_NOSIGNAL);
        unsigned char command = 0;
        while (!_drop && receive(fd, &command, 1) && command == 3) {
          uint32_t row = 0;
          if (!receive(fd, &row, 4)) break;
          std::lock_guard lock(_mutex);
          _rows.push_back(static_cast<int32_t>(ntohl(row)));
        }
      }
      close(fd);
    }
  }

  bool _drop;
  std::chrono::milliseconds _answer_after;
  int _listen = -1;
  bool _ok = false;
  std::atomic<bool> _stop{false};
  std::atomic<int> _connections{0};
  mutable std::mutex _mutex;
  std::vector<int32_t> _rows;
  std::thread _thread;
};

// A loopback address that no other test program is likely to listen on.
std::string OwnLoopbackAddress() {
  const unsigned pid = static_cast<unsigned>(getpid());
  return "127.0." + std::to_string(1 + pid % 250) + "." + std::to_string(2 + (pid / 250) % 250);
}

void UseEditorAt(const std::string& address) {
  Config().syncClient = 1;
  std::snprintf(Config().syncHost, sizeof Config().syncHost, "%s", address.c_str());
}

template <typename Predicate>
bool WaitFor(Predicate done) {
  for (int i = 0; i < 500 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

TEST_F(MusicTest, RowReportedToTheEditorIsTheFloorOfTheRow) {
  const std::string address = OwnLoopbackAddress();
  FakeEditor editor(address, false);
  ASSERT_TRUE(editor.ok()) << "cannot listen on " << address << ":1338";
  UseEditorAt(address);
  Config().bpm = 60.0f;
  uint32_t tick = 0;
  Music::SetTickSource([&] { return tick; });
  auto m = MakeMusic();
  m->start();
  m->offset = 2.99 / 8;  // row 2.99 at 0 s
  m->update();
  m->offset = -0.5 / 8;  // row -0.5
  m->update();
  ASSERT_TRUE(WaitFor([&] { return editor.rows().size() >= 2; }));
  EXPECT_EQ(editor.rows(), (std::vector<int32_t>{2, -1}));
}

TEST_F(MusicTest, LostEditorIsReconnectedAtTheConfiguredHostAtMostOncePerSecond) {
  const std::string address = OwnLoopbackAddress();
  FakeEditor editor(address, true);  // drops every connection after the greeting
  ASSERT_TRUE(editor.ok()) << "cannot listen on " << address << ":1338";
  UseEditorAt(address);
  uint32_t tick = 1000;
  Music::SetTickSource([&] { return tick; });
  auto m = MakeMusic();
  ASSERT_EQ(editor.connections(), 1);
  m->start();
  // Three seconds of frames at 10 Hz of tick time. Reconnecting every frame would make 30
  // connections; one attempt per second makes one right after the first drop and two more.
  for (int frame = 0; frame < 30; ++frame) {
    tick += 100;
    m->update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GE(editor.connections(), 3);
  EXPECT_LE(editor.connections(), 4);
}

TEST_F(MusicTest, AtStartAnEditorSlowToAnswerIsWaitedFor) {
  // A loaded machine: the editor answers the greeting a second late.
  const std::string address = OwnLoopbackAddress();
  FakeEditor editor(address, false, std::chrono::milliseconds(1000));
  ASSERT_TRUE(editor.ok()) << "cannot listen on " << address << ":1338";
  UseEditorAt(address);
  auto m = MakeMusic();
  EXPECT_EQ(editor.connections(), 1);
  EXPECT_EQ(CurrentMusic(), m.get());
}

TEST_F(MusicTest, EditorUnreachableAtStartIsFatal) {
  UseEditorAt(OwnLoopbackAddress());  // nothing listens there
  try {
    MakeMusic();
    FAIL() << "no fatal error";
  } catch (const FatalException& e) {
    EXPECT_EQ(e.error.message,
              "Sync tracker failed to connect to host " + OwnLoopbackAddress() + ":1338");
  }
  EXPECT_EQ(CurrentMusic(), nullptr);
}

}  // namespace
