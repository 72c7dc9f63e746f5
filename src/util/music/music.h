// The music of a run: the soundtrack (or a silent clock) that everything on screen takes
// its time from, in seconds, beats and sync rows; the registry of sync tracks that scenes
// read; the decoded song for spectra and oscilloscopes; the note data with its modulators.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/wave_format.h"
#include "util/music/note_data.h"
#include "util/music/sync_device.h"

namespace tinyxml2 {
class XMLElement;
}
class Modulator;

namespace platform {
class AudioPlayer;
}

struct SyncTrackEntry {
  SyncTrack* track = nullptr;  // null: a constant that reads its default
  std::string name;
  float default_value = 0.0f;
};

class Music {
 public:
  // Background: the song is decoded on another thread while the caller goes on; whatever
  // needs it (spectra, samples, the player, the length) waits for it, and so does
  // await_song. Until then the clock reads 0, as a song that has not started does.
  enum class SongLoad { Now, Background };
  explicit Music(SongLoad song_load = SongLoad::Now);
  ~Music();
  Music(const Music&) = delete;
  Music& operator=(const Music&) = delete;

  // ---- clock (music.cpp) ----
  void start();
  void update();
  bool is_playing() const;
  double get_seconds() const;
  double get_beat() const;
  double get_row() const;  // rows_per_beat x beat, unrounded
  int32_t get_position() const;  // silent clock: milliseconds; stream: byte position
  void set_seconds(double seconds);
  void set_volume(float volume);
  void toggle_pause();
  double get_length_beats() const;

  // ---- sync-track registry (music.cpp) ----
  void open_sync_track(const std::string& name, float default_value, bool live = true);
  float get_sync_value(const std::string& name) const;
  int32_t get_sync_int(const std::string& name) const;
  bool get_sync_bool(const std::string& name) const;
  glm::vec3 get_sync_vec3(const std::string& name, const std::string& sx, const std::string& sy,
                          const std::string& sz) const;

  // ---- soundtrack and decoded audio (music_audio.cpp) ----
  void load_stream(const std::string& path);
  void await_song();  // the decoded song, the player and their fields are in place after it
  platform::AudioPlayer* song_player();  // null without a song; waits for a pending one
  void get_fft(float* out, double beat);        // 1024 magnitudes
  void get_samples(float* out, int count);      // floats from the current play position

  // ---- music description and note data (music_notes.cpp) ----
  void load_music_xml(const std::string& path);
  void load_xml_modulators(const tinyxml2::XMLElement* first, const std::string& folder);
  void load_xml_templates(const std::string& path, Modulator& target);
  void load_midi_data(const std::string& path);
  void load_note_data(const std::string& path);
  int32_t get_num_tracks() const;
  int32_t get_num_track_notes(uint32_t track) const;
  std::string get_track_name(uint32_t track) const;
  int32_t find_track(const std::string& name) const;
  std::vector<uint8_t> get_track_keys(uint32_t track) const;
  std::vector<float> get_track_values(uint32_t track, double beat) const;
  float get_track_peak(uint32_t track, double beat) const;

  // ---- state; callers read these directly ----
  platform::WaveFormat audio_format{};
  std::vector<float> samples_float;     // whole song, interleaved
  std::vector<int16_t> samples_int16;   // whole song, only in video-dump mode
  uint32_t sample_count = 0;            // 16-bit values of the whole song, all channels
  bool dummy = true;                    // no music file: the silent clock runs
  int32_t clock_ms = 0;                 // the silent clock
  uint32_t last_tick = 0;               // tick count at the silent clock's last advance
  std::unique_ptr<NoteData> note_data;
  double tempo = 125.0;                 // beats per minute
  double offset = 0.0;                  // beats
  int32_t rows_per_beat = 8;
  std::unique_ptr<platform::AudioPlayer> player;  // plays the decoded song; the clock
  bool paused = false;
  bool dump_video = false;
  int32_t sync_client = 0;
  std::unique_ptr<SyncDevice> sync_device;
  std::vector<SyncTrackEntry> sync_tracks;
  std::vector<unsigned char> file_bytes;  // the soundtrack file as read
  std::vector<std::unique_ptr<Modulator>> modulators;  // owned here, referenced by tracks

  // The 32-bit millisecond tick source of the silent clock; tests inject their own.
  static void SetTickSource(std::function<uint32_t()> source);
  static uint32_t Tick();

 private:
  std::string _sync_host;  // where the editor is, for reconnecting after a drop
  bool _reconnect_tried = false;
  uint32_t _last_reconnect_tick = 0;
  std::unordered_map<std::string, size_t> _sync_index;  // name -> position in sync_tracks
  void LogSongLength() const;
  struct DecodedSong;
  SongLoad _song_load = SongLoad::Now;
  std::string _song_path;
  // Declared after file_bytes, which the decoding thread reads: it is waited for first.
  std::future<std::shared_ptr<DecodedSong>> _song;
};

// The current music object (set by the constructor, cleared by the destructor).
Music* CurrentMusic();

// What the sync-track editor does to the current music object while the device polls;
// the context is ignored and nothing happens while there is no music object.
void tracker_pause(void* context, int flag);
void tracker_seek(void* context, int row);
int tracker_is_playing(void* context);  // 1 while the clock runs (a pause counts as stopped)

// Track-file access through the data-file service, for the sync device in player mode.
// pack_read returns the number of bytes copied.
void* pack_open(const char* path, const char* mode);
size_t pack_read(void* destination, size_t size, size_t count, void* reader);
int pack_close(void* reader);
