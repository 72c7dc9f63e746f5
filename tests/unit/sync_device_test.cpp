// Sync tracks: evaluation between keys, key insertion, and the client against a small
// editor of the test's own on a loopback socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "util/music/sync_device.h"

using testsupport::TempDir;

namespace {

// ---------------------------------------------------------------------------------------
// Evaluation

TEST(SyncTrack, ValueAtFollowsTheKeyTypes) {
  // Each case varies only the first key's interpolation type. The first key always sits at row 0
  // with value 1, and the second at row 8 with value 3 and SyncHold.
  struct Case {
    int32_t first_type;
    double row;
    float expected;
  };
  // Worked rows: linear at 4.5 gives t = 4.5/8 = 0.5625 and 1 + 2 × 0.5625 = 2.125. Smoothstep at
  // 2 gives t = 0.25 and t²(3 − 2t) = 0.15625, so 1.3125. Quadratic at 2 gives t² = 0.0625, so
  // 1.125. Hold keeps 1 until row 8. Rows before the first key take its value, and rows past the
  // last take the last value.
  const Case cases[] = {
      {SyncLinear, -5.0, 1.0f},   {SyncLinear, -0.5, 1.0f},   {SyncLinear, 0.0, 1.0f},
      {SyncLinear, 4.0, 2.0f},    {SyncLinear, 4.5, 2.125f},  {SyncLinear, 6.0, 2.5f},
      {SyncLinear, 7.99, 2.9975f}, {SyncLinear, 8.0, 3.0f},   {SyncLinear, 1e9, 3.0f},
      {SyncSmoothstep, 4.0, 2.0f}, {SyncSmoothstep, 2.0, 1.3125f},
      {SyncQuadratic, 4.0, 1.5f}, {SyncQuadratic, 2.0, 1.125f},
      {SyncHold, 7.9, 1.0f},      {SyncHold, 8.0, 3.0f},
      {7, 4.0, 0.0f},  // a type nobody knows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.first_type << " row " << c.row);
    // A fresh track per case, so one case's keys never carry into the next.
    SyncTrack track{"t", {{0, 1.0f, c.first_type}, {8, 3.0f, SyncHold}}};
    EXPECT_FLOAT_EQ(track.value_at(c.row), c.expected);
  }

  // With no keys every row evaluates to 0. A single key's value holds on both sides of its row,
  // however far away the row is.
  SyncTrack none{"none", {}};
  SyncTrack single{"single", {{16, -2.5f, SyncLinear}}};
  for (double row : {-100.0, 0.0, 16.0, 16.5, 1e6}) {
    EXPECT_EQ(none.value_at(row), 0.0f);
    EXPECT_EQ(single.value_at(row), -2.5f);
  }
}

TEST(SyncTrack, InsertKeyKeepsRowsSortedAndReplacesOnTheSameRow) {
  SyncTrack track{"t", {}};
  // Rows go in out of order and one of them is negative. insert_key returns 0 for each, and the
  // keys must come out sorted by row.
  for (int32_t row : {8, 0, 4, -2, 100}) ASSERT_EQ(track.insert_key({row, float(row), SyncLinear}), 0);
  // A second key on row 4 must overwrite that key's value and type rather than add a sixth key.
  ASSERT_EQ(track.insert_key({4, 9.5f, SyncSmoothstep}), 0);

  std::vector<int32_t> rows;
  for (const SyncKey& k : track.keys) rows.push_back(k.row);
  EXPECT_EQ(rows, (std::vector<int32_t>{-2, 0, 4, 8, 100}));
  EXPECT_EQ(track.keys[2].value, 9.5f);
  EXPECT_EQ(track.keys[2].type, SyncSmoothstep);
}

// ---------------------------------------------------------------------------------------
// The editor side of the wire, written from the protocol: it listens on an ephemeral
// loopback port, answers the greeting, and then exchanges raw bytes with the device.

std::string BE32(uint32_t v) {
  // Most significant byte first: 0x00000105 becomes the bytes 00 00 01 05.
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
// memcpy takes the float's bit pattern without type punning, and the pattern goes on the wire as a
// big-endian 32-bit word.
std::string Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return BE32(bits);
}
// Fourteen bytes: command 0, track index, row, value bits and a type byte. A negative row is sent
// as its two's-complement pattern.
std::string SetKey(uint32_t track, int32_t row, float value, uint8_t type) {
  return std::string(1, '\0') + BE32(track) + BE32(static_cast<uint32_t>(row)) + Bits(value) +
         std::string(1, static_cast<char>(type));
}
// Nine bytes: command 1, then the track index and the row.
std::string DeleteKey(uint32_t track, int32_t row) {
  return std::string(1, '\x01') + BE32(track) + BE32(static_cast<uint32_t>(row));
}
// Five bytes: command 3 and the row, so Row(5) + Row(6) + Row(9) + Row(-1) makes the 20 bytes one
// test receives.
std::string Row(int32_t row) { return "\x03" + BE32(static_cast<uint32_t>(row)); }
std::string Pause(uint8_t flag) { return std::string("\x04", 1) + std::string(1, char(flag)); }
std::string Save() { return std::string("\x05", 1); }
// Command 2, then the name's length and the name. This is how the device asks for a track: "alpha"
// and "beta" give 10 + 9 = 19 bytes.
std::string GetTrack(const std::string& name) { return "\x02" + BE32(name.size()) + name; }

// Waits at most this long for bytes that must come; only a broken device ever waits.
constexpr int kPatienceMs = 5000;

// Plays the editor. It keeps one listening socket for the whole test and at most one accepted
// client in _client, which each connect replaces.
class EditorStub {
 public:
  // The zeroed address has port 0, so bind takes an ephemeral port and getsockname reads back
  // which one. Any failing step throws before a port is known.
  explicit EditorStub(std::string reply = "hello, demo!") : _reply(std::move(reply)) {
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(_listener, 4) != 0 ||
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on loopback");
    _port = ntohs(address.sin_port);
  }
  ~EditorStub() {
    drop_client();
    ::close(_listener);
  }
  int port() const { return _port; }

  // The device connects while this side accepts and greets, as a real editor would.
  int connect(SyncDevice& device, const std::string& host = "127.0.0.1") {
    drop_client();
    // Accepting runs on its own thread because device.connect blocks until it reads the reply, so
    // doing both on one thread would wait for ever. The thread gives up after kPatienceMs with -1;
    // otherwise it reads the 19-byte greeting and answers with _reply, whatever that holds.
    auto accepted = std::async(std::launch::async, [this] {
      pollfd p{_listener, POLLIN, 0};
      if (::poll(&p, 1, kPatienceMs) != 1) return -1;
      int fd = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return -1;
      greeting = read_from(fd, 19);
      ::send(fd, _reply.data(), _reply.size(), MSG_NOSIGNAL);
      return fd;
    });
    int result = device.connect(host);
    // get() waits for the acceptor, so greeting can be read afterwards. _client is -1 when nothing
    // was accepted, and the device's own result is what gets returned.
    _client = accepted.get();
    return result;
  }

  // MSG_NOSIGNAL makes a write to a closed peer an error instead of SIGPIPE. A short or failed
  // write fails the test.
  void send(const std::string& bytes) {
    ASSERT_EQ(::send(_client, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // May return fewer than size bytes after a time-out or a closed stream, so a comparison shows
  // what is missing.
  std::string receive(size_t size) { return read_from(_client, size); }
  // Closing the accepted socket is how a test makes the editor go away; the device then sees the
  // end of its stream.
  void drop_client() {
    if (_client >= 0) ::close(_client);
    _client = -1;
  }

  std::string greeting;

 private:
  // Each poll waits at most kPatienceMs, and recv asks only for the bytes still wanted, so
  // anything past size stays queued for the next call. A time-out, an error or the end of the
  // stream ends the loop with whatever arrived.
  static std::string read_from(int fd, size_t size) {
    std::string bytes;
    while (bytes.size() < size) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, kPatienceMs) != 1) break;
      char buffer[256];
      ssize_t n = ::recv(fd, buffer, std::min(sizeof(buffer), size - bytes.size()), 0);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
  }

  std::string _reply;
  int _listener = -1;
  int _client = -1;
  int _port = 0;
};

// The music's side of the hooks.
struct Transport {
  bool playing = false;
  std::vector<int> seeks;
  std::vector<int> pauses;

  // The lambdas capture nothing, so they serve as plain callbacks. Each casts the self pointer it
  // is handed back to the Transport, then records the call or reports playing as 1 or 0.
  SyncCallbacks callbacks() const {
    SyncCallbacks c;
    c.pause = [](void* self, int flag) { static_cast<Transport*>(self)->pauses.push_back(flag); };
    c.set_row = [](void* self, int row) { static_cast<Transport*>(self)->seeks.push_back(row); };
    c.is_playing = [](void* self) { return static_cast<Transport*>(self)->playing ? 1 : 0; };
    return c;
  }
};

// Members are built in declaration order: the temporary directory first, then the editor, whose
// port the constructor passes to the device. They are destroyed in reverse.
class SyncClient : public testing::Test {
 protected:
  SyncClient() : device("data/sync_tracker/", 1) {
    device.set_port(editor.port());
    // Generous: the stub's thread may be slow to answer on a busy machine.
    device.set_connect_timeout_ms(kPatienceMs);
  }

  // Hands the device the callbacks with the transport as their self pointer. The tests expect 0
  // while connected and nonzero when not.
  int poll(int row = 0) { return device.poll(row, transport.callbacks(), &transport); }

  // Bytes on loopback arrive a moment after they are sent, so poll frames until the
  // effect shows; the device must stay connected meanwhile.
  testing::AssertionResult poll_until(const std::function<bool()>& done, int row = 0) {
    // Polls once per millisecond until done holds. A nonzero poll means the device dropped, and
    // the deadline catches a device that never acts.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (!done()) {
      if (poll(row) != 0)
        return testing::AssertionFailure() << "dropped: " << device.last_error();
      if (std::chrono::steady_clock::now() > give_up)
        return testing::AssertionFailure() << "the device never acted";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return testing::AssertionSuccess();
  }
  // Succeeds only once poll reports failure and the device also says it is no longer connected.
  testing::AssertionResult poll_until_dropped() {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (poll() == 0) {
      if (std::chrono::steady_clock::now() > give_up)
        return testing::AssertionFailure() << "the device never dropped the connection";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (device.connected()) return testing::AssertionFailure() << "poll failed but still connected";
    return testing::AssertionSuccess();
  }
  // An editor command whose effect is visible: once it is seen, everything the editor
  // sent before it has been handled too.
  void sync_with_pause_marker() {
    // Bytes on one stream are handled in order, so once the marker's pause shows, every earlier
    // command has been handled. The marker is popped so later checks see only the test's own
    // pauses.
    size_t before = transport.pauses.size();
    editor.send(Pause(77));
    ASSERT_TRUE(poll_until([&] { return transport.pauses.size() > before; }));
    ASSERT_EQ(transport.pauses.back(), 77);
    transport.pauses.pop_back();
  }

  TempDir dir{true};
  EditorStub editor;
  SyncDevice device;
  Transport transport;
};

TEST_F(SyncClient, GreetsAndAsksForTracksInOrder) {
  // Before any editor is there, opening tracks works and holds their defaults.
  SyncTrack* alpha = device.find_or_add_track("alpha", 1.5f);
  SyncTrack* beta = device.find_or_add_track("beta", -2.0f);
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(beta->value_at(40.0), -2.0f);
  EXPECT_FALSE(device.connected());
  // With no editor connected, poll returns -1.
  EXPECT_EQ(poll(), -1);

  ASSERT_EQ(editor.connect(device), 0) << device.last_error();
  EXPECT_TRUE(device.connected());
  EXPECT_EQ(editor.greeting, "hello, synctracker!");
  // GetTrack("alpha") is 10 bytes and GetTrack("beta") is 9. The requests arrive in the order the
  // tracks were opened.
  EXPECT_EQ(editor.receive(2 * 5 + 9), GetTrack("alpha") + GetTrack("beta"));
  EXPECT_TRUE(alpha->keys.empty()) << "the editor's keys replace the defaults";

  // A track opened while connected is asked for at once, numbered after the others,
  // and holds its default until the editor answers.
  SyncTrack* gamma = device.find_or_add_track("gamma", 4.0f);
  ASSERT_NE(gamma, nullptr);
  EXPECT_EQ(editor.receive(5 + 5), GetTrack("gamma"));
  EXPECT_EQ(gamma->value_at(100.0), 4.0f);
  // gamma is track index 2, after alpha at 0 and beta at 1. The new key at row 8 joins the default
  // key at row 0, hence two keys.
  editor.send(SetKey(2, 8, 6.0f, SyncLinear));
  ASSERT_TRUE(poll_until([&] { return gamma->keys.size() == 2; }));
  EXPECT_EQ(gamma->value_at(100.0), 6.0f);
  EXPECT_EQ(gamma->value_at(0.0), 4.0f) << "the default on row 0 stays until a reconnection";
}

TEST_F(SyncClient, RefusesAnEditorThatAnswersTheGreetingWrongly) {
  // One reply differs in a single byte; the other is only a prefix of the expected reply.
  for (const char* reply : {"hello, demX!", "hello"}) {
    SCOPED_TRACE(reply);
    EditorStub wrong(reply);
    device.set_port(wrong.port());
    device.set_connect_timeout_ms(200);
    EXPECT_EQ(wrong.connect(device), -1);
    EXPECT_FALSE(device.connected());
    // The device still sends its whole greeting before it judges the reply.
    EXPECT_EQ(wrong.greeting, "hello, synctracker!");
    EXPECT_FALSE(device.last_error().empty());
  }
}

TEST_F(SyncClient, ConnectionFailuresAreReportedNotWaitedFor) {
  // Nothing listens on a port whose socket was just closed.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(probe);
  device.set_port(ntohs(address.sin_port));
  EXPECT_EQ(device.connect("127.0.0.1"), -1);
  EXPECT_NE(device.last_error().find("cannot connect to 127.0.0.1"), std::string::npos)
      << device.last_error();

  // An editor that accepts but never answers the greeting costs the connect time-out.
  device.set_port(editor.port());
  device.set_connect_timeout_ms(100);
  EXPECT_EQ(device.connect("127.0.0.1"), -1);
  EXPECT_NE(device.last_error().find("no greeting"), std::string::npos) << device.last_error();
  EXPECT_FALSE(device.connected());
}

TEST_F(SyncClient, EditorCommandsChangeKeysAndMoveTheMusic) {
  SyncTrack* a = device.find_or_add_track("a", 0.0f);
  SyncTrack* b = device.find_or_add_track("b", 0.0f);
  ASSERT_EQ(editor.connect(device), 0) << device.last_error();
  // Each single-letter name makes a 6-byte request.
  ASSERT_EQ(editor.receive(12), GetTrack("a") + GetTrack("b"));

  // b's keys arrive out of row order, and a's key has a negative row. b ends up with row 0 at 0.5
  // and row 16 at 2.5, so row 8 is halfway: 0.5 + 2 × 0.5 = 1.5.
  editor.send(SetKey(1, 16, 2.5f, SyncLinear) + SetKey(1, 0, 0.5f, SyncLinear) +
              SetKey(0, -4, 1.0f, SyncHold));
  ASSERT_TRUE(poll_until([&] { return b->keys.size() == 2 && a->keys.size() == 1; }));
  EXPECT_EQ(b->value_at(8.0), 1.5f);
  EXPECT_EQ(a->keys[0].row, -4);

  // The same row again replaces value and type; the count stays.
  editor.send(SetKey(1, 16, 4.0f, SyncHold));
  // keys[1] is row 16 because the keys are kept sorted by row.
  ASSERT_TRUE(poll_until([&] { return b->keys[1].value == 4.0f; }));
  EXPECT_EQ(b->keys.size(), 2u);
  EXPECT_EQ(b->keys[1].type, SyncHold);

  editor.send(DeleteKey(1, 0));
  ASSERT_TRUE(poll_until([&] { return b->keys.size() == 1; }));
  EXPECT_EQ(b->keys[0].row, 16);

  // Four commands go in one write. Waiting for the second pause, which is the last command, means
  // both seeks were handled too, in order and with the negative row as sent.
  editor.send(Row(96) + Row(-3) + Pause(1) + Pause(0));
  ASSERT_TRUE(poll_until([&] { return transport.pauses.size() == 2; }));
  EXPECT_EQ(transport.seeks, (std::vector<int>{96, -3}));
  EXPECT_EQ(transport.pauses, (std::vector<int>{1, 0}));
}

TEST_F(SyncClient, CommandsNamingNothingAreIgnored) {
  SyncTrack* a = device.find_or_add_track("a", 0.0f);
  ASSERT_EQ(editor.connect(device), 0) << device.last_error();
  ASSERT_EQ(editor.receive(6), GetTrack("a"));
  // This key has no wait of its own; the pause marker below proves it arrived.
  editor.send(SetKey(0, 8, 1.0f, SyncLinear));

  // Track 1, 0xffffffff and 0x80000000 name no track, and row 9 of track 0 holds no key. The test
  // expects none of these, nor the key of type 4, to change the keys, add a track or drop the
  // connection.
  editor.send(SetKey(1, 0, 9.0f, SyncHold) + SetKey(0xffffffffu, 0, 9.0f, SyncHold) +
              DeleteKey(1, 8) + DeleteKey(0x80000000u, 8) + DeleteKey(0, 9) +
              SetKey(0, 4, 9.0f, 4));
  ASSERT_NO_FATAL_FAILURE(sync_with_pause_marker());
  EXPECT_TRUE(device.connected());
  ASSERT_EQ(a->keys.size(), 1u);
  EXPECT_EQ(a->keys[0].row, 8);
  EXPECT_EQ(a->keys[0].value, 1.0f);
  EXPECT_EQ(device.tracks().size(), 1u);
}

TEST_F(SyncClient, RowsAreSentWhilePlayingAndOnlyWhenTheyChange) {
  ASSERT_EQ(editor.connect(device), 0) << device.last_error();
  // is_playing reads this flag on each poll.
  transport.playing = false;
  ASSERT_EQ(poll(5), 0);  // paused: nothing
  transport.playing = true;
  ASSERT_EQ(poll(5), 0);
  ASSERT_EQ(poll(5), 0);  // unchanged: nothing
  ASSERT_EQ(poll(6), 0);
  transport.playing = false;
  ASSERT_EQ(poll(9), 0);
  transport.playing = true;
  // A row is sent only while playing and only when it differs from the last row sent. 9 goes out
  // now because the last row sent was 6.
  ASSERT_EQ(poll(9), 0);
  ASSERT_EQ(poll(-1), 0);
  // Four rows of 5 bytes each.
  EXPECT_EQ(editor.receive(20), Row(5) + Row(6) + Row(9) + Row(-1));
}

TEST_F(SyncClient, SaveCommandWritesEveryTrackFile) {
  device.find_or_add_track("a", 0.0f);
  device.find_or_add_track("b", 0.0f);
  ASSERT_EQ(editor.connect(device), 0) << device.last_error();
  // Save comes last, so by the time the marker shows, both track files have been written.
  editor.send(SetKey(0, 0, 1.0f, SyncLinear) + SetKey(0, 8, 3.0f, SyncHold) + Save());
  ASSERT_NO_FATAL_FAILURE(sync_with_pause_marker());

  // A second device reads the files from the same directory. The checks below show a file's keys
  // replacing the default passed when the track is opened.
  SyncDevice player("data/sync_tracker/", 0);
  SyncTrack* a = player.find_or_add_track("a", 0.0f);
  SyncTrack* b = player.find_or_add_track("b", 7.0f);
  ASSERT_NE(a, nullptr) << player.last_error();
  ASSERT_NE(b, nullptr) << player.last_error();
  // a holds row 0 at 1 (linear) and row 8 at 3, so row 4 gives 2.
  EXPECT_EQ(a->value_at(4.0), 2.0f);
  // b was saved with no keys, so its default of 7 stays as its only key.
  EXPECT_TRUE(b->keys.size() == 1 && b->keys[0].value == 7.0f) << "b was saved without keys";
  EXPECT_EQ(testsupport::ReadAll("data/sync_tracker/_b.track").size(), 4u);
}

TEST_F(SyncClient, UnknownCommandDropsTheConnectionWithALine) {
  // 0x02 is the device's own request command, so coming from the editor it is unknown too. Each
  // pass reconnects because the previous pass dropped.
  for (unsigned char command : {0x07, 0x02, 0xff}) {
    SCOPED_TRACE(int(command));
    ASSERT_EQ(editor.connect(device), 0) << device.last_error();
    testing::internal::CaptureStderr();
    editor.send(std::string(1, static_cast<char>(command)));
    ASSERT_TRUE(poll_until_dropped());
    char expected[32];
    // The line must match exactly: two lowercase hex digits and a newline.
    std::snprintf(expected, sizeof(expected), "unknown cmd: %02x\n", command);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
  }
}

TEST_F(SyncClient, ReconnectionDropsKeysAndAsksAgainInTheSameOrder) {
  SyncTrack* first = device.find_or_add_track("first", 0.0f);
  SyncTrack* second = device.find_or_add_track("second", 0.0f);
  ASSERT_EQ(editor.connect(device), 0) << device.last_error();
  // "first" makes a 10-byte request and "second" an 11-byte one.
  ASSERT_EQ(editor.receive(2 * 5 + 11), GetTrack("first") + GetTrack("second"));
  editor.send(SetKey(0, 0, 1.0f, SyncHold) + SetKey(1, 0, 2.0f, SyncHold));
  ASSERT_TRUE(poll_until([&] { return first->keys.size() == 1 && second->keys.size() == 1; }));

  editor.drop_client();  // the editor goes away
  ASSERT_TRUE(poll_until_dropped());
  EXPECT_EQ(first->value_at(0.0), 1.0f) << "the keys stay while the editor is away";

  // A host name instead of an address must connect too. The requests come again in the first
  // order, and the keys are cleared.
  ASSERT_EQ(editor.connect(device, "localhost"), 0) << device.last_error();
  EXPECT_EQ(editor.receive(2 * 5 + 11), GetTrack("first") + GetTrack("second"));
  EXPECT_TRUE(first->keys.empty());
  EXPECT_TRUE(second->keys.empty());
  // Index 1 still names second after reconnecting.
  editor.send(SetKey(1, 3, 5.0f, SyncHold));
  ASSERT_TRUE(poll_until([&] { return second->keys.size() == 1; }));
}

TEST_F(SyncClient, PayloadThatNeverArrivesDropsTheConnection) {
  device.find_or_add_track("a", 0.0f);
  // The device waits 50 ms for the rest of a payload before giving up.
  device.set_payload_timeout_ms(50);
  // Each piece has its command byte but not the whole payload: 7 of 14, 3 of 9, 1 of 5 and 1 of 2
  // bytes.
  const std::string halves[] = {SetKey(0, 1, 1.0f, 0).substr(0, 7), DeleteKey(0, 1).substr(0, 3),
                                Row(5).substr(0, 1), Pause(1).substr(0, 1)};
  for (const std::string& half : halves) {
    SCOPED_TRACE(int(half[0]));
    ASSERT_EQ(editor.connect(device), 0) << device.last_error();
    editor.send(half);
    ASSERT_TRUE(poll_until_dropped());
    EXPECT_NE(device.last_error().find("timed out"), std::string::npos) << device.last_error();
  }
  // No partial Row or Pause reached the transport.
  EXPECT_TRUE(transport.seeks.empty());
  EXPECT_TRUE(transport.pauses.empty());
}

}  // namespace
