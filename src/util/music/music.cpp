// The music object's clock, construction and shut-down, the hooks through which the
// sync-track editor moves it, the track-file readers over the data-file service, and the
// registry of sync tracks.
#include "util/music/music.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/log.h"
#include "util/music/modulators/modulator.h"

namespace {

constexpr int kSyncPort = 1338;
constexpr uint32_t kReconnectIntervalMs = 1000;
constexpr int kStartConnectTimeoutMs = 10000;
// The silent clock stands for a song this long.
constexpr double kSilentLengthMs = 99999999.0;
// Track values are read a little after the row, so that a key lands on the frame whose
// time reaches its row even when the time falls a hair short of it.
constexpr double kLookupRowBias = 0.03;

Music* g_current = nullptr;

std::function<uint32_t()>& TickSource() {
  static std::function<uint32_t()> source;
  return source;
}

// The row handed to the editor: the largest integer not above the row, held inside the
// range of the wire's 32-bit field.
int32_t FloorRow(double row) {
  if (!(row == row)) return 0;
  const double f = std::floor(row);
  if (f <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  if (f >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(f);
}

// Milliseconds of the silent clock; the clock is a signed 32-bit count, and a time
// outside it is held at its ends instead of converting out of range.
int32_t SecondsToClockMs(double seconds) {
  const double ms = std::trunc(seconds * 1000.0);
  if (!(ms == ms)) return 0;
  if (ms <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  if (ms >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(ms);
}

// Adds the ticks elapsed since the last reading; unsigned arithmetic makes the 32-bit
// counter's wrap-around (every 49.7 days) and the clock's own wrap harmless.
void AdvanceSilentClock(Music& m) {
  const uint32_t now = Music::Tick();
  m.clock_ms = static_cast<int32_t>(static_cast<uint32_t>(m.clock_ms) + (now - m.last_tick));
  m.last_tick = now;
}

struct PackReader {
  std::vector<unsigned char> bytes;
  int32_t size = 0;
  int32_t position = 0;
};

const SyncCallbacks kTrackerCallbacks{tracker_pause, tracker_seek, tracker_is_playing};

}  // namespace

Music* CurrentMusic() { return g_current; }

void Music::SetTickSource(std::function<uint32_t()> source) { TickSource() = std::move(source); }

uint32_t Music::Tick() {
  const auto& source = TickSource();
  return source ? source() : platform::TickCount32();
}

// ---- construction and shut-down ---------------------------------------------------------------

Music::Music(SongLoad song_load) : _song_load(song_load) {
  const SystemConfig& config = Config();
  tempo = config.bpm;
  offset = config.timeOffset;
  paused = false;
  dump_video = config.dumpVideo != 0;
  _sync_host.assign(config.syncHost, strnlen(config.syncHost, sizeof config.syncHost));

  if (config.musicFile.empty()) {
    LogVerbose("=== Music in dummy mode ===");
  } else {
    LogVerbose("=== Loading music ===");
    dummy = false;
    const std::string extension = std::filesystem::path(config.musicFile).extension().string();
    if (extension == ".mp3" || extension == ".ogg")
      load_stream(config.musicFile);
    else if (extension == ".xml")
      load_music_xml(config.musicFile);
    else
      OX_EXITF("Music format {} not supported", extension);
  }

  g_current = this;
  try {
    rows_per_beat = 8;
    sync_client = config.syncClient;
    try {
      sync_device = std::make_unique<SyncDevice>("data/sync_tracker/", sync_client);
    } catch (const std::exception&) {
      OX_EXIT("Failed to create sync device!");
    }
    // The device reads track files from disk by itself; the player reads them from the pack.
    if (!sync_client) sync_device->set_file_io({pack_open, pack_read, pack_close});
    // Before the show nothing waits on the connection, so the editor may take its time to
    // answer the greeting on a busy machine; reconnections during the show keep the
    // device's short limit, since each attempt holds up a frame.
    const int reconnect_limit_ms = sync_device->connect_timeout_ms();
    sync_device->set_connect_timeout_ms(kStartConnectTimeoutMs);
    const int connected = sync_device->connect(_sync_host);
    sync_device->set_connect_timeout_ms(reconnect_limit_ms);
    if (connected != 0) OX_EXITF("Sync tracker failed to connect to host {}:{}", _sync_host, kSyncPort);
  } catch (...) {
    // A failure handler that throws (as in tests) must not leave the pointer dangling.
    g_current = nullptr;
    throw;
  }
  // A song decoding in the background gives its length when it is there.
  if (_song_load == SongLoad::Now || dummy) LogSongLength();
}

void Music::LogSongLength() const {
  if (!LogVerboseEnabled()) return;
  const double beats = get_length_beats();
  LogVerbose("  Music has {} total rows ({} beats).", beats * rows_per_beat, beats);
}

Music::~Music() {
  LogVerbose("=== Music exiting cleanly ===");
  if (sync_device && sync_device->save_tracks() != 0) {
    platform::MessageBox("Failed to save sync tracks!",
                         "Failed to save sync tracks, check your directory structure!",
                         platform::MessageBoxButtons::Ok);
  }
  sync_device.reset();
  if (_song.valid()) _song.wait();  // the decoding thread reads file_bytes
  player.reset();  // stops the device before the song's samples go
  if (g_current == this) g_current = nullptr;
}

// ---- clock ----------------------------------------------------------------------------------

void Music::start() {
  LogVerbose("  Starting music....");
  await_song();
  bool running = false;
  if (dummy) {
    clock_ms = 0;
    last_tick = Tick();
    running = !paused;
  } else if (player) {
    running = player->play() && player->is_playing();
  }
  if (!running) OX_EXIT("Failed to start the music!");
  LogVerbose("  Music started...");
  paused = false;
}

void Music::update() {
  if (dummy && !paused) AdvanceSilentClock(*this);
  if (!sync_device) return;
  if (sync_device->poll(FloorRow(get_row()), kTrackerCallbacks, this) == 0) return;

  // The editor went away. Try the configured host again, but not on every frame: an
  // attempt can take a while, and the show must keep running meanwhile.
  const uint32_t now = Tick();
  if (_reconnect_tried && now - _last_reconnect_tick < kReconnectIntervalMs) return;
  _reconnect_tried = true;
  _last_reconnect_tick = now;
  if (sync_device->connect(_sync_host) == 0)
    Log("Reconnected to the sync tracker at {}", _sync_host);
}

bool Music::is_playing() const {
  if (dummy || paused) return true;
  return player && player->is_playing();
}

// A song still being decoded reads 0 here, as a loaded song that has not started does.
double Music::get_seconds() const {
  if (dummy) return clock_ms * 0.001;
  return player ? player->bytes_to_seconds(player->position()) : 0.0;
}

double Music::get_beat() const { return get_seconds() * (1.0 / 60.0) * tempo + offset; }

double Music::get_row() const {
  return rows_per_beat * tempo * (get_seconds() / 60.0) + rows_per_beat * offset;
}

int32_t Music::get_position() const {
  if (dummy) return clock_ms;
  return player ? static_cast<int32_t>(player->position()) : 0;
}

void Music::set_seconds(double seconds) {
  await_song();
  if (dummy) {
    clock_ms = SecondsToClockMs(seconds);
  } else if (player) {
    player->set_position(player->seconds_to_bytes(seconds));  // refused past the end
  }
}

void Music::set_volume(float volume) {
  await_song();
  if (!dummy && player) player->set_volume(volume);
}

void Music::toggle_pause() {
  await_song();
  if (dummy) {
    if (!paused)
      AdvanceSilentClock(*this);
    else
      last_tick = Tick();
  } else if (player) {
    if (paused)
      player->play();
    else
      player->pause();
  }
  paused = !paused;
}

double Music::get_length_beats() const {
  if (dummy) return kSilentLengthMs * 0.001 / 60.0 * tempo;
  // Waiting for the song changes what the object holds, not what it is.
  const_cast<Music*>(this)->await_song();
  if (!player) return 0.0;
  return player->bytes_to_seconds(player->length()) / 60.0 * tempo;
}

// ---- editor hooks ---------------------------------------------------------------------------

void tracker_pause(void*, int flag) {
  Music* m = g_current;
  if (!m) return;
  m->await_song();
  if (flag && !m->paused) {
    if (m->dummy)
      AdvanceSilentClock(*m);
    else if (m->player)
      m->player->pause();
    m->paused = true;
  } else if (!flag && m->paused) {
    if (m->dummy)
      m->last_tick = Music::Tick();
    else if (m->player)
      m->player->play();
    m->paused = false;
  }
}

void tracker_seek(void*, int row) {
  Music* m = g_current;
  if (!m) return;
  m->await_song();
  const double seconds =
      (row - m->rows_per_beat * m->offset) * 60.0 / (m->rows_per_beat * m->tempo);
  if (m->dummy)
    m->clock_ms = SecondsToClockMs(seconds);
  else if (m->player)
    m->player->set_position(m->player->seconds_to_bytes(seconds));
}

int tracker_is_playing(void*) {
  const Music* m = g_current;
  if (!m) return 0;
  if (m->dummy) return m->paused ? 0 : 1;
  return m->player && m->player->is_playing() ? 1 : 0;
}

// ---- track files through the data-file service -------------------------------------------------

void* pack_open(const char* path, const char* mode) {
  std::vector<unsigned char> bytes = LoadFile(path, mode, false);
  if (bytes.empty()) return nullptr;
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return nullptr;
  auto reader = std::make_unique<PackReader>();
  reader->size = static_cast<int32_t>(bytes.size());
  reader->bytes = std::move(bytes);
  return reader.release();  // the device hands it back to pack_close
}

size_t pack_read(void* destination, size_t size, size_t count, void* handle) {
  auto* reader = static_cast<PackReader*>(handle);
  if (!reader || !destination) return 0;
  const size_t left = static_cast<size_t>(reader->size - reader->position);
  // size x count may not fit; anything beyond what is left is cut to it anyway.
  const size_t wanted = (count != 0 && size > left / count) ? left : size * count;
  const size_t n = std::min(wanted, left);
  if (n) std::memcpy(destination, reader->bytes.data() + reader->position, n);
  reader->position += static_cast<int32_t>(n);
  return n;
}

int pack_close(void* handle) {
  std::unique_ptr<PackReader> reader(static_cast<PackReader*>(handle));
  return 0;
}

// ---- sync-track registry ----------------------------------------------------------------------

void Music::open_sync_track(const std::string& name, float default_value, bool live) {
  if (_sync_index.count(name)) return;  // the first registration wins
  SyncTrackEntry entry{nullptr, name, default_value};
  if (live) {
    entry.track = sync_device ? sync_device->find_or_add_track(name, default_value) : nullptr;
    if (!entry.track) {
      const std::string reason = sync_device ? sync_device->last_error() : std::string();
      if (reason.empty()) OX_EXITF("Failed to open track {}!", name);
      OX_EXITF("Failed to open track {}! ({})", name, reason);
    }
  }
  _sync_index.emplace(name, sync_tracks.size());
  sync_tracks.push_back(std::move(entry));
}

float Music::get_sync_value(const std::string& name) const {
  const auto it = _sync_index.find(name);
  if (it == _sync_index.end()) throw std::runtime_error("Can't find sync value for " + name);
  const SyncTrackEntry& entry = sync_tracks[it->second];
  if (!entry.track) return entry.default_value;
  const double row =
      rows_per_beat * tempo * (get_seconds() / 60.0) + rows_per_beat * offset + kLookupRowBias;
  return entry.track->value_at(row);
}

int32_t Music::get_sync_int(const std::string& name) const {
  const float v = get_sync_value(name);
  // Track files are outside input: NaN and values beyond 32 bits are held in range.
  if (!(v == v)) return 0;
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

bool Music::get_sync_bool(const std::string& name) const { return get_sync_value(name) > 0.5f; }

glm::vec3 Music::get_sync_vec3(const std::string& name, const std::string& sx,
                               const std::string& sy, const std::string& sz) const {
  return {get_sync_value(name + sx), get_sync_value(name + sy), get_sync_value(name + sz)};
}
