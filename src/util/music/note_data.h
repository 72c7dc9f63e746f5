// Notes of the music in memory: one record per instrument track with its keys (note-on
// and note-off times in beats) and its 128 MIDI controller lanes, read from a standard
// MIDI file or an Ableton Live set.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Modulator;

struct ControllerLane {
  std::vector<double> times;     // beats of the change events
  std::vector<uint8_t> values;   // 0..127, beside times
};

struct NoteKey {
  uint8_t key = 0;        // MIDI key number; 60 is C5
  std::string name;       // GetNoteName(key)
  int32_t index = -1;
  std::vector<double> events;       // t >= 0: note-on at beat t; -t: note-off at beat t
  std::vector<uint8_t> velocities;  // beside events for MIDI sources, empty for Live sets
};

struct NoteTrack {
  std::string name;
  uint32_t note_events = 0;
  std::vector<NoteKey> keys;  // in order of first occurrence
  std::array<ControllerLane, 128> controllers;
  float volume = 0.78125f;
  float pan = 0.5f;
  std::vector<Modulator*> modulators;  // attached by the music description, not owned
};

struct NoteData {
  std::vector<NoteTrack> tracks;  // only tracks with note events
  double bpm = 120.0;

  // Further fields only a MIDI file fills.
  std::string copyright;
  std::string text;
  uint8_t time_signature[4] = {4, 4, 24, 8};
  int8_t key_sharps = 0;
  bool key_minor = false;

  void PrintSummary() const;
};

// "C5" for 60, "A5" for 69, "G10" for 127.
std::string GetNoteName(unsigned key);

// The readers; both throw or end the process with a message naming the file.
std::unique_ptr<NoteData> LoadMIDI(const std::string& path);
std::unique_ptr<NoteData> ParseALS(const std::string& path);
