// Sync tracks: key-framed curves over sync rows, read from track files or edited live
// by a sync-track editor over TCP (port 1338), and written back when the editor saves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum SyncKeyType : int32_t { SyncHold = 0, SyncLinear = 1, SyncSmoothstep = 2, SyncQuadratic = 3 };

struct SyncKey {
  int32_t row = 0;
  float value = 0.0f;
  int32_t type = SyncHold;
};

struct SyncTrack {
  std::string name;
  std::vector<SyncKey> keys;  // sorted by row, one key per row

  float value_at(double row) const;
  int insert_key(const SyncKey& key);  // 0, or -1 when the keys cannot grow
};

// Hooks through which the editor moves the music; context is what poll was given.
struct SyncCallbacks {
  void (*pause)(void* context, int flag) = nullptr;
  void (*set_row)(void* context, int row) = nullptr;
  int (*is_playing)(void* context) = nullptr;
};

// File access for track files when not acting as sync client (the music object routes
// it through the data-file service); shaped like the C library's buffered files.
struct SyncFileIO {
  void* (*open)(const char* path, const char* mode) = nullptr;
  size_t (*read)(void* destination, size_t size, size_t count, void* handle) = nullptr;
  int (*close)(void* handle) = nullptr;
};

class SyncDevice {
 public:
  SyncDevice(std::string base_path, int client);
  ~SyncDevice();
  SyncDevice(const SyncDevice&) = delete;
  SyncDevice& operator=(const SyncDevice&) = delete;

  int connect(const std::string& host);               // 0, or -1 on failure
  int poll(int row, const SyncCallbacks& callbacks, void* context);  // 0, or -1 when dropped
  SyncTrack* find_or_add_track(const std::string& name, float default_value);
  int request_track(SyncTrack& track);
  int save_tracks();                                  // 0, or -1 when a file failed
  bool connected() const;

  void set_file_io(const SyncFileIO& io) { _io = io; }
  const std::string& base_path() const { return _base_path; }
  const std::vector<std::unique_ptr<SyncTrack>>& tracks() const { return _tracks; }

  // Why the last failing call failed (file, name or connection), for the caller's message.
  const std::string& last_error() const;
  // The editor's port (1338) and the limits that keep a frame from stalling on the
  // network: how long a connection attempt and its greeting may take, and how long the
  // rest of a command may lag behind its first byte before the connection is dropped.
  void set_port(int port);
  void set_connect_timeout_ms(int milliseconds);
  int connect_timeout_ms() const;
  void set_payload_timeout_ms(int milliseconds);

 private:
  struct Impl;
  int remove_key();  // the editor's delete-key command, payload read from the socket
  std::string _base_path;
  int _client = 0;
  int32_t _last_row_sent = -1;
  SyncFileIO _io;
  std::vector<std::unique_ptr<SyncTrack>> _tracks;
  std::unique_ptr<Impl> _impl;  // the connection
};
