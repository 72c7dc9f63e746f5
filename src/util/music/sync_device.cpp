// Sync tracks: evaluation, track files, and the client side of the sync-track editor.
#include "util/music/sync_device.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/net.h"
#include "util/log.h"

namespace {

// Port of the sync-track editor that connect() uses unless set_port() changes it.
constexpr int kEditorPort = 1338;
// The connect time-out bounds the connection and the greeting exchange in connect(); the payload
// time-out bounds each read or write of a command's body once its first byte has arrived.
constexpr int kDefaultConnectTimeoutMs = 250;
constexpr int kDefaultPayloadTimeoutMs = 2000;

// Both are exchanged without their terminating NUL: connect() sends sizeof - 1 bytes of the
// greeting and compares exactly sizeof - 1 bytes of the reply.
constexpr char kGreeting[] = "hello, synctracker!";
constexpr char kGreetingReply[] = "hello, demo!";

// First byte of each command on the editor connection. poll() then reads a fixed payload: set-key
// 13 bytes (track, row, value bits, type), delete-key 8 (track, row), set-row 4, pause 1,
// save-tracks none. This side sends kGetTrack, followed by a big-endian name length and the name.
enum EditorCommand : uint8_t {
  kSetKey = 0,
  kDeleteKey = 1,
  kGetTrack = 2,
  kSetRow = 3,
  kPause = 4,
  kSaveTracks = 5,
};

// An editor that sends without pause would otherwise keep one frame busy for ever; what is
// left over waits for the next frame.
constexpr int kMaxCommandsPerPoll = 4096;

// One key in a track file: a 4-byte little-endian row, 4 bytes of float bits, then 1 type byte.
constexpr size_t kKeyBytes = 9;  // row, value, type
// This is the largest file a non-negative int32 key count allows; request_track stops reading once
// a file grows past it, so an oversized file is refused without being read whole.
constexpr uint64_t kMaxTrackFileBytes = 4 + kKeyBytes * static_cast<uint64_t>(INT32_MAX);

// Editor commands use big-endian integers, while track files use little-endian (GetLE32/PutLE32),
// so the two pairs are not interchangeable.
uint32_t GetBE32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

void PutBE32(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

uint32_t GetLE32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutLE32(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 24));
}

// memcpy copies the bit pattern between float and uint32 without breaking aliasing rules; key
// values travel this way both on the wire and on disk.
float FloatFromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

uint32_t BitsOfFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// Default file access that the constructor installs into _io; the void* handle is a std::FILE*.
void* StdOpen(const char* path, const char* mode) { return std::fopen(path, mode); }
size_t StdRead(void* destination, size_t size, size_t count, void* handle) {
  return std::fread(destination, size, count, static_cast<std::FILE*>(handle));
}
int StdClose(void* handle) { return std::fclose(static_cast<std::FILE*>(handle)); }

// A track's name becomes part of a file name under the base path, so it must not lead
// anywhere else.
std::string TrackNameProblem(const std::string& name) {
  // Builds a printable copy with each NUL shown as \0, so the messages below stay readable.
  std::string shown;
  for (char c : name) {
    if (c == '\0')
      shown += "\\0";
    else
      shown += c;
  }
  // Checks run in order (NUL, separators, ".."), and only the first match is reported, so "a/b..c"
  // reports the separator; an empty result means the name is accepted.
  if (name.find('\0') != std::string::npos)
    return fmt::format("Track name \"{}\" contains a NUL character", shown);
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
    return fmt::format("Track name \"{}\" contains a path separator", shown);
  if (name.find("..") != std::string::npos)
    return fmt::format("Track name \"{}\" contains \"..\"", shown);
  return {};
}

// Base "sync/demo" and name "cam" give "sync/demo_cam.track"; both callers check the name with
// TrackNameProblem before building a path.
std::string TrackPath(const std::string& base_path, const std::string& name) {
  return base_path + "_" + name + ".track";
}

// Checks everything before taking anything: the reader relies on sorted, unique rows.
std::string ParseTrackFile(const std::string& path, const std::string& bytes,
                           std::vector<SyncKey>& keys) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  // The layout is a 4-byte little-endian key count followed by count keys of kKeyBytes each; the
  // size must match exactly, so both trailing and missing bytes are refused.
  if (bytes.size() < 4)
    return fmt::format("Track file {}: {} bytes, too short to hold the key count", path,
                       bytes.size());
  int32_t count = static_cast<int32_t>(GetLE32(data));
  if (count < 0) return fmt::format("Track file {}: negative key count {}", path, count);
  // The count is widened to 64 bits before multiplying, so even INT32_MAX cannot overflow; a count
  // of 2 needs 4 + 18 = 22 bytes.
  uint64_t expected = 4 + kKeyBytes * static_cast<uint64_t>(count);
  if (bytes.size() != expected)
    return fmt::format("Track file {}: {} bytes, but a key count of {} needs {}", path,
                       bytes.size(), count, expected);
  // Keys are parsed into a local vector, so on any error the caller's keys are left as they were.
  std::vector<SyncKey> parsed(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    const unsigned char* p = data + 4 + kKeyBytes * static_cast<size_t>(k);
    SyncKey& key = parsed[static_cast<size_t>(k)];
    key.row = static_cast<int32_t>(GetLE32(p));
    key.value = FloatFromBits(GetLE32(p + 4));
    key.type = p[8];
    // Only types 0 to 3 are accepted, which are the ones value_at interpolates.
    if (key.type > SyncQuadratic)
      return fmt::format("Track file {}: key {} on row {} has type {}, not 0 to 3", path, k,
                         key.row, key.type);
    // Rows must strictly increase, so a repeated row counts as out of order; value_at, insert_key
    // and remove_key all binary-search on this order.
    if (k > 0 && key.row <= parsed[static_cast<size_t>(k) - 1].row)
      return fmt::format("Track file {}: key {} on row {} does not come after row {}", path, k,
                         key.row, parsed[static_cast<size_t>(k) - 1].row);
  }
  keys = std::move(parsed);
  return {};
}

// Writes the layout that ParseTrackFile reads: the count, then row, value bits and type per key.
// save_tracks refuses more than INT32_MAX keys before calling this, so the count fits the signed
// field.
std::string EncodeTrackFile(const std::vector<SyncKey>& keys) {
  std::string out;
  out.reserve(4 + kKeyBytes * keys.size());
  PutLE32(out, static_cast<uint32_t>(keys.size()));
  for (const SyncKey& key : keys) {
    PutLE32(out, static_cast<uint32_t>(key.row));
    PutLE32(out, BitsOfFloat(key.value));
    out.push_back(static_cast<char>(key.type));
  }
  return out;
}

// Creates each folder of the base path that is missing. Where that is impossible it
// stops quietly: the file that follows then fails and is reported with its name.
void CreateBaseFolders(const std::string& base_path) {
  // The search starts at index 1, so a leading '/' of an absolute path yields no empty folder
  // name. The part after the last slash is a file-name prefix and is not created: "out/sync/demo"
  // creates "out" and "out/sync".
  for (size_t slash = base_path.find('/', 1); slash != std::string::npos;
       slash = base_path.find('/', slash + 1)) {
    std::string folder = base_path.substr(0, slash);
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
      // Something other than a folder in the way ends the loop; an existing folder is skipped.
      if (!S_ISDIR(info.st_mode)) return;
      continue;
    }
    // EEXIST covers a folder that appeared between the stat and the mkdir.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return;
  }
}

// Writes next to the file and renames, so that a failed save never leaves a cut-off
// track where a whole one was.
std::string WriteTrackFile(const std::string& path, const std::string& bytes) {
  // The temporary file sits in the same folder as the target, so rename can replace the target in
  // one step.
  std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr)
    return fmt::format("cannot create {}: {}", temporary, std::strerror(errno));
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // errno is saved at once because later calls may overwrite it; only the first failure's error is
  // reported.
  int write_error = errno;
  // On disk before the rename: a crash right after it must not leave an empty track.
  if (written && (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0)) {
    written = false;
    write_error = errno;
  }
  // A failing fclose counts only if everything before it succeeded, so an earlier error is kept.
  if (std::fclose(file) != 0 && written) {
    written = false;
    write_error = errno;
  }
  if (!written) {
    // The partial temporary file is removed on every failure path, so the previous track file
    // stays as it was.
    std::remove(temporary.c_str());
    return fmt::format("cannot write {}: {}", temporary, std::strerror(write_error));
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    int rename_error = errno;
    std::remove(temporary.c_str());
    return fmt::format("cannot replace {}: {}", path, std::strerror(rename_error));
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------
// SyncTrack

float SyncTrack::value_at(double row) const {
  // A track without keys always reads 0.
  if (keys.empty()) return 0.0f;
  // Finds the first key after floor(row); the key before it starts the segment. With keys on rows
  // 0 and 10 and row 4.5: floor is 4, next is row 10, key is row 0, and t = 0.45. A row exactly on
  // a key gives t = 0.
  double floor_row = std::floor(row);
  auto next = std::upper_bound(keys.begin(), keys.end(), floor_row,
                               [](double r, const SyncKey& key) { return r < key.row; });
  // Rows before the first key take the first key's value; rows on or past the last key take the
  // last key's value.
  if (next == keys.begin()) return keys.front().value;
  const SyncKey& key = *(next - 1);
  if (next == keys.end()) return key.value;
  // Distances in double, from the unrounded row, so that fractions of rows interpolate.
  double t = (row - key.row) / (static_cast<double>(next->row) - key.row);
  double from = key.value;
  double span = static_cast<double>(next->value) - key.value;
  // The start key's type chooses the curve. At t = 0.5, smoothstep gives from + span * 0.5 and
  // quadratic gives from + span * 0.25; hold ignores the next key.
  switch (key.type) {
    case SyncHold:
      return key.value;
    case SyncLinear:
      return static_cast<float>(from + span * t);
    case SyncSmoothstep:
      return static_cast<float>(from + span * t * t * (3.0 - 2.0 * t));
    case SyncQuadratic:
      return static_cast<float>(from + span * t * t);
    default:
      return 0.0f;
  }
}

// lower_bound finds the first key on or after the row. A key already on that row is overwritten in
// place; otherwise the new key goes before the found one, so rows stay sorted and unique.
int SyncTrack::insert_key(const SyncKey& key) {
  auto at = std::lower_bound(keys.begin(), keys.end(), key.row,
                             [](const SyncKey& k, int32_t row) { return k.row < row; });
  if (at != keys.end() && at->row == key.row) {
    at->value = key.value;
    at->type = key.type;
    return 0;
  }
  // Returns -1 only when the vector cannot grow; it never throws.
  try {
    keys.insert(at, key);
  } catch (const std::bad_alloc&) {
    return -1;
  } catch (const std::length_error&) {
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// SyncDevice

struct SyncDevice::Impl {
  // The socket is invalid while no editor is connected; connected() and poll() test exactly this.
  platform::TcpSocket socket;
  int port = kEditorPort;
  int connect_timeout_ms = kDefaultConnectTimeoutMs;
  int payload_timeout_ms = kDefaultPayloadTimeoutMs;
  // Holds the message of the most recent failure, which last_error() returns.
  std::string last_error;

  // Records the reason and returns -1, so callers can end with return fail(...).
  int fail(std::string reason) {
    last_error = std::move(reason);
    return -1;
  }

  // Closes the socket before recording the failure, so connected() turns false and the next
  // connect() starts afresh.
  int drop(std::string reason) {
    socket.close();
    Log("Sync editor connection dropped: {}", reason);
    return fail(std::move(reason));
  }

  // The rest of a command once its first byte is here; an editor that stops half-way
  // costs at most the payload time-out, not the show.
  bool receive(void* data, size_t size, const char* what) {
    std::string error;
    if (platform::TcpReceiveExact(socket, data, size, payload_timeout_ms, error)) return true;
    drop(fmt::format("{}: {}", what, error));
    return false;
  }

  bool send(const std::string& bytes, const char* what) {
    std::string error;
    if (platform::TcpSendAll(socket, bytes.data(), bytes.size(), payload_timeout_ms, error))
      return true;
    drop(fmt::format("{}: {}", what, error));
    return false;
  }

  // The editor numbers tracks by the order of these requests, and set-key and delete-key commands
  // refer to tracks by that number, which is the index into _tracks.
  bool send_track_request(const SyncTrack& track) {
    std::string bytes(1, static_cast<char>(kGetTrack));
    PutBE32(bytes, static_cast<uint32_t>(track.name.size()));
    bytes += track.name;
    return send(bytes, "sending a track request");
  }
};

// _client chooses between the editor connection and reading track files from disk; the stdio
// functions fill _io here.
SyncDevice::SyncDevice(std::string base_path, int client)
    : _base_path(std::move(base_path)), _client(client), _impl(std::make_unique<Impl>()) {
  _io.open = StdOpen;
  _io.read = StdRead;
  _io.close = StdClose;
}

SyncDevice::~SyncDevice() = default;

const std::string& SyncDevice::last_error() const { return _impl->last_error; }
void SyncDevice::set_port(int port) { _impl->port = port; }
void SyncDevice::set_connect_timeout_ms(int milliseconds) {
  _impl->connect_timeout_ms = milliseconds;
}
int SyncDevice::connect_timeout_ms() const { return _impl->connect_timeout_ms; }
void SyncDevice::set_payload_timeout_ms(int milliseconds) {
  _impl->payload_timeout_ms = milliseconds;
}

bool SyncDevice::connected() const { return _impl->socket.valid(); }

// Without _client this does nothing and returns 0.
int SyncDevice::connect(const std::string& host) {
  if (!_client) return 0;
  Impl& impl = *_impl;
  // The old connection is closed first, and the new socket stays local until the greeting checks
  // out, so a failed attempt leaves connected() false.
  impl.socket.close();

  std::string error;
  platform::TcpSocket socket = platform::TcpConnect(host, impl.port, impl.connect_timeout_ms, error);
  if (!socket.valid()) {
    // The music object retries every frame while the editor is away: no log line here.
    return impl.fail(error);
  }
  const size_t greeting_size = sizeof(kGreeting) - 1;
  const size_t reply_size = sizeof(kGreetingReply) - 1;
  if (!platform::TcpSendAll(socket, kGreeting, greeting_size, impl.connect_timeout_ms, error))
    return impl.fail(fmt::format("greeting the sync editor at {}:{}: {}", host, impl.port, error));
  char reply[sizeof(kGreetingReply) - 1];
  if (!platform::TcpReceiveExact(socket, reply, reply_size, impl.connect_timeout_ms, error))
    return impl.fail(
        fmt::format("no greeting from the sync editor at {}:{}: {}", host, impl.port, error));
  if (std::memcmp(reply, kGreetingReply, reply_size) != 0)
    return impl.fail(fmt::format("{}:{} answered the greeting with something other than \"{}\"",
                                 host, impl.port, kGreetingReply));
  impl.socket = std::move(socket);

  // The editor numbers tracks by the order of their requests, so a new editor must see
  // the same order again; its keys replace whatever we held.
  for (auto& track : _tracks) track->keys.clear();
  // A failed request has already dropped the connection; the next connect() asks for every track
  // again.
  for (auto& track : _tracks) {
    if (!impl.send_track_request(*track)) return -1;
  }
  LogVerbose("Connected to the sync editor at {}:{}", host, impl.port);
  return 0;
}

// Returns -1 without a connection or when the connection breaks, and 0 once no command is waiting.
int SyncDevice::poll(int row, const SyncCallbacks& callbacks, void* context) {
  if (!_client) return 0;
  Impl& impl = *_impl;
  if (!impl.socket.valid()) return -1;

  // After kMaxCommandsPerPoll commands the readiness check is skipped and treated as Nothing,
  // which ends the call the same way an idle socket does.
  for (int handled = 0;; ++handled) {
    platform::TcpReadiness ready = handled < kMaxCommandsPerPoll
                                       ? platform::TcpPollReadable(impl.socket)
                                       : platform::TcpReadiness::Nothing;
    if (ready == platform::TcpReadiness::Failed) return impl.drop("the socket failed");
    if (ready == platform::TcpReadiness::Nothing) {
      bool playing = callbacks.is_playing != nullptr && callbacks.is_playing(context) != 0;
      // The row is sent only while playing and only when it differs from the last row sent, so a
      // paused demo or an unchanged row sends nothing.
      if (playing && row != _last_row_sent) {
        std::string bytes(1, static_cast<char>(kSetRow));
        PutBE32(bytes, static_cast<uint32_t>(row));
        if (!impl.send(bytes, "sending the row")) return -1;
        _last_row_sent = row;
      }
      return 0;
    }

    unsigned char command = 0;
    if (!impl.receive(&command, 1, "reading a command")) return -1;
    switch (command) {
      case kSetKey: {
        unsigned char p[13];
        if (!impl.receive(p, sizeof(p), "reading a set-key command")) return -1;
        uint32_t number = GetBE32(p);
        SyncKey key;
        key.row = static_cast<int32_t>(GetBE32(p + 4));
        key.value = FloatFromBits(GetBE32(p + 8));
        key.type = p[12];
        // Each payload is read in full before it is checked, so ignoring a bad track number keeps
        // the stream aligned for the next command.
        if (number >= _tracks.size()) {
          LogVerbose("Sync editor set a key on track {}, but there are {} tracks; ignored", number,
                     _tracks.size());
          break;
        }
        // A key of unknown type would be saved into a file that could not be read back.
        if (key.type > SyncQuadratic) {
          LogVerbose("Sync editor set a key of type {} on row {} of track {}; ignored", key.type,
                     key.row, _tracks[number]->name);
          break;
        }
        // The only way a valid set-key drops the connection is when memory for the key runs out.
        if (_tracks[number]->insert_key(key) != 0)
          return impl.drop(fmt::format("no memory for a key of track {}", _tracks[number]->name));
        break;
      }
      case kDeleteKey:
        if (remove_key() != 0) return -1;
        break;
      case kSetRow: {
        unsigned char p[4];
        if (!impl.receive(p, sizeof(p), "reading a set-row command")) return -1;
        if (callbacks.set_row != nullptr)
          callbacks.set_row(context, static_cast<int32_t>(GetBE32(p)));
        break;
      }
      case kPause: {
        unsigned char flag = 0;
        if (!impl.receive(&flag, 1, "reading a pause command")) return -1;
        if (callbacks.pause != nullptr) callbacks.pause(context, flag);
        break;
      }
      case kSaveTracks:
        save_tracks();  // failures are logged with the file's name; the show goes on
        break;
      // An unknown command has a payload of unknown length, so the stream can no longer be
      // followed and the connection is dropped.
      default:
        std::fprintf(stderr, "unknown cmd: %02x\n", command);
        return impl.drop(fmt::format("unknown command byte {}", command));
    }
  }
}

// Reads the track number and row. As with set-key, an unknown track or a row without a key is
// logged and ignored with 0; only a failed read returns -1.
int SyncDevice::remove_key() {
  Impl& impl = *_impl;
  unsigned char p[8];
  if (!impl.receive(p, sizeof(p), "reading a delete-key command")) return -1;
  uint32_t number = GetBE32(p);
  int32_t row = static_cast<int32_t>(GetBE32(p + 4));
  if (number >= _tracks.size()) {
    LogVerbose("Sync editor deleted a key on track {}, but there are {} tracks; ignored", number,
               _tracks.size());
    return 0;
  }
  std::vector<SyncKey>& keys = _tracks[number]->keys;
  // Keys are sorted by row, so a binary search finds the exact row or proves it absent.
  auto at = std::lower_bound(keys.begin(), keys.end(), row,
                             [](const SyncKey& k, int32_t r) { return k.row < r; });
  if (at == keys.end() || at->row != row) {
    LogVerbose("Sync editor deleted row {} of track {}, which holds no key; ignored", row,
               _tracks[number]->name);
    return 0;
  }
  keys.erase(at);
  return 0;
}

// An existing track is returned by name as it is, without touching its keys or applying
// default_value.
SyncTrack* SyncDevice::find_or_add_track(const std::string& name, float default_value) {
  for (auto& track : _tracks) {
    if (track->name == name) return track.get();
  }
  // Refused before it joins the array: such a track could never be saved.
  if (std::string problem = TrackNameProblem(name); !problem.empty()) {
    Log("{}", problem);
    _impl->fail(std::move(problem));
    return nullptr;
  }
  try {
    auto track = std::make_unique<SyncTrack>();
    track->name = name;
    _tracks.push_back(std::move(track));
  } catch (const std::bad_alloc&) {
    _impl->fail(fmt::format("no memory for track {}", name));
    return nullptr;
  }
  // If the request fails, the track stays in _tracks but nullptr is returned.
  SyncTrack& track = *_tracks.back();
  if (request_track(track) != 0) return nullptr;
  // A client track is still empty here, because its keys arrive later as set-key commands; an
  // empty file gives no keys either. Such a track gets a hold key on row 0 with default_value,
  // which a later key on row 0 overwrites.
  if (track.keys.empty() && track.insert_key(SyncKey{0, default_value, SyncHold}) != 0) {
    _impl->fail(fmt::format("no memory for the default key of track {}", name));
    return nullptr;
  }
  return &track;
}

int SyncDevice::request_track(SyncTrack& track) {
  Impl& impl = *_impl;
  if (std::string problem = TrackNameProblem(track.name); !problem.empty()) {
    Log("{}", problem);
    return impl.fail(std::move(problem));
  }

  // In client mode the keys come from the editor, and no file is read.
  if (_client) {
    bool ours = std::any_of(_tracks.begin(), _tracks.end(),
                            [&](const auto& t) { return t.get() == &track; });
    if (!ours)
      return impl.fail(fmt::format(
          "Track {} is not one of this device's tracks; the editor would number it wrongly",
          track.name));
    // Without an editor the request waits: connect() asks for every track in order, so
    // a lost editor never makes a track fail to open.
    if (!impl.socket.valid()) return 0;
    // A failed send drops the connection, and connect() asks for every track again, so this still
    // returns 0.
    impl.send_track_request(track);
    return 0;
  }

  std::string path = TrackPath(_base_path, track.name);
  // Fields of _io left null are reported instead of called.
  if (_io.open == nullptr || _io.read == nullptr || _io.close == nullptr)
    return impl.fail(fmt::format("Track file {}: no file access is set", path));
  void* handle = _io.open(path.c_str(), "rb");
  if (handle == nullptr) {
    std::string error = fmt::format("Track file {}: cannot be opened", path);
    Log("{}", error);
    return impl.fail(std::move(error));
  }
  std::string bytes;
  std::string error;
  try {
    char chunk[4096];
    for (;;) {
      // Reads 4 KB chunks until the reader returns 0, which ends the loop at end of file and on a
      // read error alike; ParseTrackFile's exact-size check then refuses a cut-short file.
      size_t got = _io.read(chunk, 1, sizeof(chunk), handle);
      if (got == 0) break;
      // Guards against a replaced reader that claims more bytes than the buffer holds.
      if (got > sizeof(chunk)) {
        error = fmt::format("Track file {}: the reader returned more than was asked", path);
        break;
      }
      bytes.append(chunk, got);
      if (bytes.size() > kMaxTrackFileBytes) {
        error = fmt::format("Track file {}: larger than any key count allows", path);
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    error = fmt::format("Track file {}: no memory to read it", path);
  }
  // The handle is closed on every path once opened, including after bad_alloc.
  _io.close(handle);

  // The file is parsed only if reading succeeded, and track.keys changes only when the whole file
  // is valid.
  std::vector<SyncKey> keys;
  if (error.empty()) error = ParseTrackFile(path, bytes, keys);
  if (!error.empty()) {
    Log("{}", error);
    return impl.fail(std::move(error));
  }
  track.keys = std::move(keys);
  return 0;
}

// Only a client saves. Every track is tried even after a failure, and all messages are joined with
// "; " into last_error.
int SyncDevice::save_tracks() {
  if (!_client) return 0;
  // Folder creation failures are not reported here; the write that follows fails and names its
  // file.
  CreateBaseFolders(_base_path);
  std::string errors;
  for (auto& track : _tracks) {
    std::string path = TrackPath(_base_path, track->name);
    std::string error = TrackNameProblem(track->name);
    // A track file's count field is a signed 32-bit number, so more keys than INT32_MAX cannot be
    // written.
    if (error.empty() && track->keys.size() > static_cast<size_t>(INT32_MAX))
      error = "too many keys for a track file";
    if (error.empty()) error = WriteTrackFile(path, EncodeTrackFile(track->keys));
    if (error.empty()) continue;
    std::string message = fmt::format("Failed to save sync track {} to {}: {}", track->name, path,
                                      error);
    Log("{}", message);
    if (!errors.empty()) errors += "; ";
    errors += message;
  }
  if (errors.empty()) return 0;
  return _impl->fail(std::move(errors));
}
