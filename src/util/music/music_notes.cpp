// The music object's note side: the music description that names the soundtrack and
// note data and attaches modulators to note tracks, and the queries scenes make on notes.

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/data/datafile.h"
#include "util/log.h"
#include "util/music/modulators/adsr.h"
#include "util/music/modulators/arp.h"
#include "util/music/modulators/lfo.h"
#include "util/music/modulators/modulator.h"
#include "util/music/music.h"
#include "util/music/note_data.h"

namespace {

// ---- numbers in element text ----
// The descriptions were written for scanf-style reading: "%i" (decimal, 0x hex, leading-0
// octal), "%f", and a denominator "%i%s" whose word marks a triplet. Text of blanks only
// is refused; text that does not start with a number leaves the caller's default.

const char* SkipBlanks(const char* text) {
  while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text))) ++text;
  return text;
}

// Exits when the element has no text or only blanks; otherwise it returns the whole text, leading
// blanks included, because strtoll and strtof skip them on their own.
const char* NumberText(const tinyxml2::XMLElement* element) {
  const char* text = element->GetText();
  if (text == nullptr || *SkipBlanks(text) == '\0') OX_EXIT("sscanf failed");
  return text;
}

// Parses an integer the way "%i" does; returns the position after it, or null when the
// text does not start with one. Values beyond 32 bits are clamped instead of overflowing.
const char* ParseInt(const char* text, int& out) {
  char* end = nullptr;
  // Base 0 gives the "%i" rules: "12" reads 12, "0x1F" reads 31 and "010" reads 8, while
  // "5000000000" is clamped to INT_MAX on the next lines.
  const long long value = std::strtoll(text, &end, 0);
  // No digits were consumed, so out is left untouched and the caller's default stands.
  if (end == text) return nullptr;
  out = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
  return end;
}

int ReadInt(const tinyxml2::XMLElement* element) {
  // -1 is what a caller gets when the text does not start with a number, for example "abc".
  int value = -1;
  ParseInt(NumberText(element), value);
  return value;
}

float ReadFloat(const tinyxml2::XMLElement* element, float fallback) {
  const char* text = NumberText(element);
  char* end = nullptr;
  // The text only has to start with a number: "1.5s" reads 1.5, and "x" gives the fallback.
  const float value = std::strtof(text, &end);
  return end == text ? fallback : value;
}

// The -1 defaults survive text without a number; a -1 denominator then gives ModulatorPeriod a
// negative period, which every caller that checks for a period above 0 refuses.
struct Fraction {
  int numerator = -1;
  int denominator = -1;
  bool triplet = false;
};

// The denominator and its optional suffix word, whose first letter t or T marks a triplet.
void ReadDenominator(const tinyxml2::XMLElement* element, Fraction& out) {
  // "8" reads 8 with no triplet, and "8t" or "8 triplet" read 8 with the triplet set; when no
  // number leads the text, the denominator stays -1 and triplet stays false.
  const char* rest = ParseInt(NumberText(element), out.denominator);
  if (rest == nullptr) return;
  rest = SkipBlanks(rest);
  out.triplet = *rest == 't' || *rest == 'T';
}

const tinyxml2::XMLElement* Required(const tinyxml2::XMLNode* parent, const char* name) {
  // A null parent is accepted, so chained lookups end in the exit below and not in a crash; only
  // the first child with that name is taken.
  const tinyxml2::XMLElement* child = parent == nullptr ? nullptr : parent->FirstChildElement(name);
  if (child == nullptr) OX_EXIT("Assert failed");
  return child;
}

const char* RequiredAttribute(const tinyxml2::XMLElement* element, const char* name) {
  const char* value = element->Attribute(name);
  if (value == nullptr)
    OX_EXITF("Element <{}> of the music description has no \"{}\" attribute", element->Name(),
             name);
  return value;
}

std::string AttributeOrEmpty(const tinyxml2::XMLElement* element, const char* name) {
  // A missing attribute reads as an empty string, which the unit and slope checks then reject by
  // exiting.
  const char* value = element->Attribute(name);
  return value == nullptr ? std::string() : std::string(value);
}

Fraction ReadFraction(const tinyxml2::XMLNode* parent) {
  // Both children must exist even if their text turns out not to be a number.
  const tinyxml2::XMLElement* numerator = Required(parent, "numerator");
  const tinyxml2::XMLElement* denominator = Required(parent, "denominator");
  Fraction f;
  f.numerator = ReadInt(numerator);
  ReadDenominator(denominator, f);
  return f;
}

// Codes 0 linear, 1 exp, 2 exp_inv; a missing slope attribute reads as empty and exits.
int ReadSlope(const tinyxml2::XMLElement* element) {
  const std::string slope = AttributeOrEmpty(element, "slope");
  if (slope == "linear") return 0;
  if (slope == "exp") return 1;
  if (slope == "exp_inv") return 2;
  OX_EXITF("Unrecognized slope type: {}", slope);
}

// An attack, decay or release time in seconds, converted to beats at the given tempo.
float ReadEnvelopeTime(const tinyxml2::XMLElement* element, double tempo, int& slope) {
  // When the text is not a number, 1 second is assumed.
  float value = ReadFloat(element, 1.0f);
  const std::string unit = AttributeOrEmpty(element, "unit");
  if (unit != "s") OX_EXITF("Unrecognized unit type: {}", unit);
  // Seconds become beats at the current tempo: 0.5 s at 120 bpm is 0.5 / 60 x 120 = 1 beat, so
  // this depends on tempo already holding the note data's bpm and any multiplier.
  value = static_cast<float>(value * (1.0f / 60.0f) * tempo);
  slope = ReadSlope(element);
  return value;
}

// The parser is handed the text's length and stops there, whatever the last bytes are.
// Runs of blanks in element text read as one, as the descriptions were written for.
void ParseXmlFile(const std::string& path, tinyxml2::XMLDocument& doc) {
  const std::vector<unsigned char> bytes = LoadFile(path, "rb", true);
  // A single trailing NUL is left out of the length: 100 bytes ending in '\0' parse as 99.
  const size_t length = !bytes.empty() && bytes.back() == '\0' ? bytes.size() - 1 : bytes.size();
  doc.Parse(reinterpret_cast<const char*>(bytes.data()), length);
  if (doc.Error()) OX_EXITF("Could not load {}. Error='{}'. Exiting.", path, doc.ErrorStr());
}

void RequireNoteData(const NoteData* data, const char* message) {
  if (data == nullptr) OX_EXIT(message);
}

const NoteTrack& CheckedTrack(const NoteData& data, uint32_t track) {
  // The index is unsigned, so this one test also catches values that were negative before
  // conversion.
  if (track >= data.tracks.size()) OX_EXIT("Track number out of bounds");
  return data.tracks[track];
}

}  // namespace

// ---- the music description ----

void Music::load_music_xml(const std::string& path) {
  // The constructor clears dummy before it calls this, and only for a music file whose extension
  // is .xml.
  if (dummy) OX_EXIT("Assert failed");
  const int32_t mode = GetDataFileMode();
  LogVerbose("  Loading {}, force external file is {} and internal build is {}", path,
             mode != DataFileModeRead, mode == DataFileModeRead);

  tinyxml2::XMLDocument doc(true, tinyxml2::COLLAPSE_WHITESPACE);
  ParseXmlFile(path, doc);

  const size_t slash = path.find_last_of('/');
  // The folder keeps its trailing slash ("data/song/music.xml" gives "data/song/"), and a path
  // without a slash gives "", so file names in the description resolve next to it.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);

  const tinyxml2::XMLElement* root = doc.FirstChildElement("modulators");
  if (root == nullptr) OX_EXIT("Assert failed");

  // With SongLoad::Now the song has been decoded and the player opened once this returns.
  load_stream(folder + RequiredAttribute(root, "stream_filename"));

  const char* notes = root->Attribute("notedata_filename");
  // notedata_filename wins when both attributes are present; the extension, not the attribute,
  // then picks the reader.
  if (notes == nullptr) notes = root->Attribute("mididata_filename");
  if (notes == nullptr) OX_EXIT("Can't find valid note data file!");
  const std::string extension = std::filesystem::path(notes).extension().string();
  if (extension == ".mid")
    load_midi_data(folder + notes);
  else if (extension == ".als")
    load_note_data(folder + notes);
  else
    OX_EXITF("Music format {} not supported", extension);

  // This comes after the note data because load_midi_data and load_note_data overwrite tempo with
  // the file's bpm; applied earlier, the multiplier would be lost. The envelopes loaded below
  // convert their times with the multiplied tempo.
  if (const char* multiplier = root->Attribute("bpm_multiplier")) {
    // Kept as the standard exceptions so the top level reports them, but with the file
    // and the text in the message, since the library's own says neither.
    double value = 0.0;
    try {
      // stod reads the leading number, so "2x" multiplies by 2.
      value = std::stod(multiplier);
    } catch (const std::invalid_argument&) {
      throw std::invalid_argument(
          fmt::format("invalid stod argument: bpm_multiplier \"{}\" in {}", multiplier, path));
    } catch (const std::out_of_range&) {
      throw std::out_of_range(
          fmt::format("stod argument out of range: bpm_multiplier \"{}\" in {}", multiplier, path));
    }
    LogVerbose("Found BPM multiplier {}", value);
    tempo *= value;
  }

  LogVerbose("  Loading Modulators...");
  // Every child element of the root, whatever its tag, is read as a modulator and must carry
  // association and name attributes.
  load_xml_modulators(root->FirstChildElement(), folder);
  LogVerbose("  Done loading {}", path);
}

void Music::load_xml_modulators(const tinyxml2::XMLElement* first, const std::string& folder) {
  if (dummy) OX_EXIT("Dummy mode in load_xml_modulators");

  for (const tinyxml2::XMLElement* e = first; e != nullptr; e = e->NextSiblingElement()) {
    const std::string association = RequiredAttribute(e, "association");
    const std::string name = RequiredAttribute(e, "name");
    LogVerbose("   found modulator '{}' for track '{}'", name, association);

    NoteTrack* track = nullptr;
    if (note_data) {
      // The first track with a matching name gets the modulator; later tracks with the same name
      // are never reached.
      for (NoteTrack& t : note_data->tracks) {
        if (t.name == association) {
          track = &t;
          break;
        }
      }
    }
    if (track == nullptr) OX_EXITF("Could not find track {} for modulator {}", association, name);

    Modulator* built = nullptr;
    // The track keeps only a raw pointer, while this object's modulators vector owns the
    // modulator; built lets the checks and the intensity below reach the new modulator.
    auto attach = [&](std::unique_ptr<Modulator> m) {
      built = m.get();
      track->modulators.push_back(built);
      modulators.push_back(std::move(m));
    };

    // Only one kind is built per element, tried in the order lfo, envelope, arp.
    if (const tinyxml2::XMLElement* lfo = e->FirstChildElement("lfo")) {
      const tinyxml2::XMLElement* wave_el = Required(lfo, "wave");
      // Missing text reads as empty and exits as an unrecognized wave.
      const std::string wave_text = wave_el->GetText() ? wave_el->GetText() : "";
      int wave = 0;
      if (wave_text == "sine")
        wave = 0;
      else if (wave_text == "saw")
        wave = 1;
      else
        OX_EXITF("Unrecognized LFO wave type: {}", wave_text);

      const tinyxml2::XMLElement* tempo_el = Required(lfo, "tempo");
      const Fraction f = ReadFraction(tempo_el);
      const tinyxml2::XMLElement* controller_el = Required(tempo_el, "controller");
      // The controller and its template sit inside the tempo element, beside numerator and
      // denominator.
      const int cc = ReadInt(Required(controller_el, "cc"));
      // A track has 128 controller lanes; any other number would select none of them.
      if (cc < 0 || cc > 127)
        OX_EXITF("LFO '{}' for track '{}': controller number {} is outside 0-127", name,
                 association, cc);

      // The period is checked after construction because the LFO computes it from the fraction:
      // 1/4t gives 1 x 4 / 4 x 2/3, about 0.667 beats, while 1/0 gives 0 and exits.
      attach(std::make_unique<LFO>(wave, cc, f.numerator, f.denominator, f.triplet));
      // A wave without a period has no value (division or remainder by zero).
      if (!(built->period > 0.0))
        OX_EXITF("LFO '{}' for track '{}': period {}/{}{} gives {} beats; it must be above 0", name,
                 association, f.numerator, f.denominator, f.triplet ? "t" : "", built->period);

      const tinyxml2::XMLElement* template_el = Required(controller_el, "template");
      // The template ranges are appended to this LFO, so the controller lane can replace its
      // period at evaluation time.
      load_xml_templates(folder + RequiredAttribute(template_el, "file"), *built);
    } else if (const tinyxml2::XMLElement* env = e->FirstChildElement("envelope")) {
      const tinyxml2::XMLElement* attack_el = Required(env, "attack");
      const tinyxml2::XMLElement* decay_el = Required(env, "decay");
      const tinyxml2::XMLElement* sustain_el = Required(env, "sustain");
      const tinyxml2::XMLElement* release_el = Required(env, "release");

      int attack_slope = 0, decay_slope = 0, release_slope = 0;
      const float attack = ReadEnvelopeTime(attack_el, tempo, attack_slope);
      const float decay = ReadEnvelopeTime(decay_el, tempo, decay_slope);
      float sustain = ReadFloat(sustain_el, 1.0f);
      const std::string sustain_unit = AttributeOrEmpty(sustain_el, "unit");
      if (sustain_unit != "percent") OX_EXITF("Unrecognized unit type: {}", sustain_unit);
      // Percent becomes a fraction: 75 reads as 0.75.
      sustain = static_cast<float>(sustain * 0.01);
      const float release = ReadEnvelopeTime(release_el, tempo, release_slope);

      attach(std::make_unique<ADSR>(attack, attack_slope, decay, decay_slope, sustain, release,
                                    release_slope));
    } else if (const tinyxml2::XMLElement* arp = e->FirstChildElement("arp")) {
      LogVerbose("Found our ARP!");
      const tinyxml2::XMLElement* pattern_el = Required(arp, "pattern");
      const std::string pattern_text = pattern_el->GetText() ? pattern_el->GetText() : "";
      int pattern = 0;
      if (pattern_text == "updown")
        pattern = 0;
      else if (pattern_text == "up")
        pattern = 1;
      else if (pattern_text == "down")
        pattern = 2;
      else
        OX_EXITF("Unrecognized arp pattern: {}", pattern_text);

      const int octaves = ReadInt(Required(arp, "octaves"));
      // Unlike the LFO, the arp's numerator and denominator are direct children of the arp
      // element.
      const Fraction f = ReadFraction(arp);
      attach(std::make_unique<Arp>(pattern, octaves, f.numerator, f.denominator, f.triplet));
      // The step count divides by the period.
      if (!(built->period > 0.0))
        OX_EXITF("Arp '{}' for track '{}': period {}/{}{} gives {} beats; it must be above 0", name,
                 association, f.numerator, f.denominator, f.triplet ? "t" : "", built->period);
    } else {
      // built stays null, nothing is attached to the track, and any intensity element is ignored.
      LogVerbose("..ouch, unrecognized modulator type");
    }

    if (const tinyxml2::XMLElement* intensity = e->FirstChildElement("intensity")) {
      if (built != nullptr) {
        // The unit must be exactly "float"; non-numeric text keeps the intensity the modulator
        // already had.
        if (AttributeOrEmpty(intensity, "unit") != "float") OX_EXIT("Unexpected intensity unit: ");
        built->intensity = ReadFloat(intensity, static_cast<float>(built->intensity));
      }
    }
  }

  if (note_data) {
    for (const NoteTrack& t : note_data->tracks)
      LogVerbose("   track '{}' has {} modulators", t.name, t.modulators.size());
  }
}

void Music::load_xml_templates(const std::string& path, Modulator& target) {
  if (dummy) OX_EXIT("Assert failed");
  LogVerbose("  ..loading {}", path);

  tinyxml2::XMLDocument doc(true, tinyxml2::COLLAPSE_WHITESPACE);
  ParseXmlFile(path, doc);
  LogVerbose("    ..parsing {}", path);

  // The template file must be shaped as unit, then template, then at least one range, since the
  // first range is required and further ones are optional.
  const tinyxml2::XMLElement* unit = Required(&doc, "unit");
  const tinyxml2::XMLElement* templ = Required(unit, "template");
  int index = 1;  // counted as people count them in the file
  for (const tinyxml2::XMLElement* range = Required(templ, "range"); range != nullptr;
       range = range->NextSiblingElement("range"), ++index) {
    const tinyxml2::XMLElement* min_el = Required(range, "min");
    const tinyxml2::XMLElement* max_el = Required(range, "max");
    const tinyxml2::XMLElement* value_el = Required(range, "value");
    const Fraction f = ReadFraction(value_el);
    // Non-numeric bounds read as -1.
    const int min = ReadInt(min_el);
    const int max = ReadInt(max_el);
    const double period = ModulatorPeriod(f.numerator, f.denominator, f.triplet);
    // Templates only choose LFO periods, and a wave without a period has no value.
    if (!(period > 0.0))
      OX_EXITF("Template {}: range {} gives a period of {} beats; it must be above 0", path, index,
               period);
    // Bounds are kept as bytes, as the controller values they are compared with.
    target.template_min.push_back(static_cast<uint8_t>(min));
    target.template_max.push_back(static_cast<uint8_t>(max));
    // Ranges are kept in file order, and apply_controller takes the first one whose max reaches
    // the controller value, so that order decides overlaps; loading into the same target again
    // appends to the ranges already there.
    target.template_period.push_back(period);
  }
}

// ---- note data ----

void Music::load_midi_data(const std::string& path) {
  if (dummy) OX_EXIT("Assert failed");
  // The old note data is freed before the new file is read.
  note_data.reset();
  note_data = LoadMIDI(path);
  if (!note_data) OX_EXITF("Failed to load {}", path);
  // The file's bpm replaces the configured tempo.
  tempo = note_data->bpm;
}

void Music::load_note_data(const std::string& path) {
  if (dummy) OX_EXIT("Assert failed");
  note_data.reset();
  note_data = ParseALS(path);
  if (!note_data) OX_EXITF("Failed to load {}", path);
  tempo = note_data->bpm;
}

// ---- queries ----

int32_t Music::get_num_tracks() const {
  RequireNoteData(note_data.get(),
                  "Attempted to get number of tracks without a valid MIDI file loaded!");
  return static_cast<int32_t>(note_data->tracks.size());
}

int32_t Music::get_num_track_notes(uint32_t track) const {
  RequireNoteData(note_data.get(),
                  "Attempted to get number of track notes without a valid MIDI file loaded!");
  // This counts the entries in keys, not the press and release events inside them.
  return static_cast<int32_t>(CheckedTrack(*note_data, track).keys.size());
}

std::string Music::get_track_name(uint32_t track) const {
  RequireNoteData(note_data.get(), "No valid MIDI file loaded!");
  return CheckedTrack(*note_data, track).name;
}

int32_t Music::find_track(const std::string& name) const {
  RequireNoteData(note_data.get(),
                  "Attempted to get note lookup table without a valid MIDI file loaded!");
  for (size_t i = 0; i < note_data->tracks.size(); ++i) {
    if (note_data->tracks[i].name == name) return static_cast<int32_t>(i);
  }
  // -1 when no track has that name; otherwise the first match.
  return -1;
}

std::vector<uint8_t> Music::get_track_keys(uint32_t track) const {
  // Unlike the counting queries, no note data gives an empty result instead of an exit; a track
  // number out of range still exits.
  if (!note_data) return {};
  const NoteTrack& t = CheckedTrack(*note_data, track);
  std::vector<uint8_t> keys;
  keys.reserve(t.keys.size());
  for (const NoteKey& k : t.keys) keys.push_back(k.key);
  return keys;
}

std::vector<float> Music::get_track_values(uint32_t track, double beat) const {
  if (!note_data) return {};
  const NoteTrack& t = CheckedTrack(*note_data, track);
  // Before the start every key reads 0, one value per key.
  if (beat < 0.0) return std::vector<float>(t.keys.size(), 0.0f);

  std::vector<size_t> held;
  // last_change is shared by all keys of the track; it stays -1 when nothing changed before the
  // beat, so the arp then sees beat + 1 beats since a change.
  double last_change = -1.0;
  std::vector<float> values;
  values.reserve(t.keys.size());
  // Modulators see the tempo as the single-precision value the envelopes were made with.
  const double tempo_f = static_cast<double>(static_cast<float>(tempo));

  for (size_t j = 0; j < t.keys.size(); ++j) {
    double last_on = -1.0, last_off = -1.0;
    int depth = 0;
    // The events must be in ascending time, since the walk stops at the first one not strictly
    // before the beat; an event exactly at the beat does not count yet.
    for (const double event : t.keys[j].events) {
      const double time = std::fabs(event);
      if (!(beat > time)) break;
      // A note-off at beat 0 is a negative zero, which is not below zero: a press.
      if (event >= 0.0) {
        // depth counts overlapping presses of one key, and only the change from 0 to 1 or from 1
        // to 0 sets a time. For on 1, on 2, off 3, off 4 read at beat 5, depth goes 1, 2, 1, 0,
        // giving last_on 1 and last_off 4.
        if (depth == 0) {
          last_on = time;
          last_change = std::max(last_change, time);
        }
        ++depth;
      } else {
        // A release with nothing held keeps depth at 0 instead of going negative, but it still
        // moves last_off.
        depth = std::max(depth - 1, 0);
        if (depth == 0) {
          last_off = time;
          last_change = std::max(last_change, time);
        }
      }
    }
    // held lists key positions in ascending order, which is the order select_key's result indexes.
    if (depth > 0) held.push_back(j);

    double value = 0.0;
    if (!t.modulators.empty()) {
      value = 1.0;
      for (Modulator* m : t.modulators) {
        // The controller sets the period before the wave is evaluated; each key repeats the call,
        // and since the result depends only on the track and the beat, every key sees the same
        // period.
        if (m->controller >= 0) m->apply_controller(t, beat);
        // The value is the product over the modulators, so any one of them at 0 silences the key;
        // when no press or release comes before the beat, evaluate gets -1 for it.
        value *= m->evaluate(tempo_f, beat, last_off, last_on);
      }
    } else {
      // Without modulators, a key is simply 1 while it is held and 0 otherwise.
      value = depth > 0 ? 1.0 : 0.0;
    }
    values.push_back(static_cast<float>(value));
  }

  for (Modulator* m : t.modulators) {
    const Arp* arp = m->kind == 2 ? dynamic_cast<const Arp*>(m) : nullptr;
    if (arp == nullptr) continue;
    // Each arp zeroes every key except the held one it picks, so several arps narrow the result
    // further, and -1 clears every value.
    const int chosen = arp->select_key(static_cast<uint32_t>(held.size()), beat - last_change);
    for (size_t j = 0; j < values.size(); ++j) {
      if (chosen < 0 || j != held[static_cast<size_t>(chosen)]) values[j] = 0.0f;
    }
  }
  return values;
}

float Music::get_track_peak(uint32_t track, double beat) const {
  if (!note_data) return 0.0f;
  // The track is looked up only to exit on a bad number, even when the beat is negative.
  CheckedTrack(*note_data, track);
  if (beat < 0.0) return 0.0f;
  float peak = 0.0f;
  // The peak starts at 0, so a track without keys, or with only negative values, reads 0.
  for (const float v : get_track_values(track, beat)) peak = std::max(peak, v);
  return peak;
}
