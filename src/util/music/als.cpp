// Ableton Live set reader: the tempo and, per MIDI track, the notes of its arrangement
// clips as note-on and note-off beats, with looped clips unrolled up to their end.

#include <fmt/format.h>
#include <tinyxml2.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "util/data/datafile.h"
#include "util/log.h"
#include "util/music/note_data.h"

namespace {

// A loop that needs more passes, or unrolls one key into more notes, than these is taken
// as a damaged set rather than music: a ten-minute song looping a sixteenth note at 200
// bpm needs well under 100000 passes.
constexpr double kMaxLoopPasses = 1000000.0;
constexpr double kMaxUnrolledNotes = 2000000.0;
// The same holds for a key as a whole, however many key tracks and clips add to it, and
// for the whole set: a few kilobytes of XML repeating one key track would otherwise
// unroll into tens of millions of notes. Each note costs two doubles.
constexpr size_t kMaxKeyNotes = 2000000;
constexpr size_t kMaxSetNotes = 4000000;

// Walks a fixed element path and refuses the set, naming the file and the path, when an
// element on it is missing.
const tinyxml2::XMLElement* Path(const tinyxml2::XMLNode* from, std::initializer_list<const char*> names,
                         const std::string& file, const std::string& where) {
  const tinyxml2::XMLNode* node = from;
  std::string walked = where;
  for (const char* name : names) {
    walked += "/";
    walked += name;
    node = node->FirstChildElement(name);
    if (node == nullptr) OX_EXITF("{}: the Live set has no element {}", file, walked);
  }
  return node->ToElement();
}

// Attributes that are missing read as 0, as Live leaves defaults out.
double NumberAttribute(const tinyxml2::XMLElement* element, const char* name) {
  const char* text = element->Attribute(name);
  return text == nullptr ? 0.0 : std::strtod(text, nullptr);
}

int IntAttribute(const tinyxml2::XMLElement* element, const char* name) {
  const char* text = element->Attribute(name);
  if (text == nullptr) return 0;
  const long long value = std::strtoll(text, nullptr, 10);
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

const char* RequiredAttribute(const tinyxml2::XMLElement* element, const char* name,
                              const std::string& file, const std::string& where) {
  const char* text = element->Attribute(name);
  if (text == nullptr) OX_EXITF("{}: {} has no {} attribute", file, where, name);
  return text;
}

void ParseALSTempo(NoteData& notes, const tinyxml2::XMLElement* mixer, const std::string& file) {
  const tinyxml2::XMLElement* manual =
      Path(mixer, {"Tempo", "Manual"}, file, "Ableton/LiveSet/MasterTrack/DeviceChain/Mixer");
  notes.bpm = static_cast<double>(static_cast<float>(NumberAttribute(manual, "Value")));
  LogVerbose("  ..got bpm of {}", notes.bpm);
}

NoteKey* FindKey(NoteTrack& track, uint8_t key) {
  for (NoteKey& k : track.keys)
    if (k.key == key) return &k;
  return nullptr;
}

// set_notes counts the notes of the whole set so far.
void ParseClip(NoteTrack& track, const tinyxml2::XMLElement* clip, const std::string& file,
               const std::string& where, size_t& set_notes) {
  const double start = NumberAttribute(Path(clip, {"CurrentStart"}, file, where), "Value");
  const double end = NumberAttribute(Path(clip, {"CurrentEnd"}, file, where), "Value");
  const tinyxml2::XMLElement* loop = Path(clip, {"Loop"}, file, where);
  const std::string loop_on = RequiredAttribute(Path(loop, {"LoopOn"}, file, where + "/Loop"),
                                                "Value", file, where + "/Loop/LoopOn");
  const bool looping = loop_on == "true";
  const double loop_start =
      NumberAttribute(Path(loop, {"LoopStart"}, file, where + "/Loop"), "Value");
  const double loop_end = NumberAttribute(Path(loop, {"LoopEnd"}, file, where + "/Loop"), "Value");

  const float first_offset = static_cast<float>(start);
  const float loop_length = static_cast<float>(loop_end - loop_start);
  double passes = 1.0;
  if (looping) {
    // Each pass moves on by the loop length; one that does not move forward would repeat
    // forever, and a tiny one would fill memory before reaching the clip's end.
    if (!(loop_length > 0.0f))
      OX_EXITF("{}: {} loops from beat {} to {}; a loop's end must be after its start", file, where,
               loop_start, loop_end);
    passes = std::max(1.0, (end - first_offset) / loop_length + 1.0);
    if (passes > kMaxLoopPasses)
      OX_EXITF(
          "{}: {} would repeat its {}-beat loop about {:.0f} times up to beat {}; at most {} "
          "passes are unrolled",
          file, where, loop_length, passes, end, kMaxLoopPasses);
  }

  const tinyxml2::XMLElement* key_tracks = Path(clip, {"Notes", "KeyTracks"}, file, where);
  for (const tinyxml2::XMLElement* kt = key_tracks->FirstChildElement("KeyTrack"); kt != nullptr;
       kt = kt->NextSiblingElement("KeyTrack")) {
    const std::string kt_where = where + "/Notes/KeyTracks/KeyTrack";
    const uint8_t key =
        static_cast<uint8_t>(IntAttribute(Path(kt, {"MidiKey"}, file, kt_where), "Value"));
    const tinyxml2::XMLElement* notes = Path(kt, {"Notes"}, file, kt_where);
    double note_count = 0.0;
    for (const tinyxml2::XMLElement* n = notes->FirstChildElement("MidiNoteEvent"); n != nullptr;
         n = n->NextSiblingElement("MidiNoteEvent"))
      note_count += 1.0;
    if (looping && passes * note_count > kMaxUnrolledNotes)
      OX_EXITF("{}: {} would unroll key {} into about {:.0f} notes; at most {} are taken", file,
               where, key, passes * note_count, kMaxUnrolledNotes);

    bool created = false;
    NoteKey* k = FindKey(track, key);
    if (k == nullptr) {
      NoteKey fresh;
      fresh.key = key;
      fresh.name = GetNoteName(key);
      track.keys.push_back(std::move(fresh));
      k = &track.keys.back();
      created = true;
    }

    float offset = first_offset;
    for (;;) {
      // Every pass repeats every note of the key track, also those before the loop start.
      bool added = false;
      for (const tinyxml2::XMLElement* n = notes->FirstChildElement("MidiNoteEvent"); n != nullptr;
           n = n->NextSiblingElement("MidiNoteEvent")) {
        const double on = static_cast<double>(offset) + NumberAttribute(n, "Time");
        if (on >= end) break;
        if (k->events.size() / 2 >= kMaxKeyNotes)
          OX_EXITF("{}: {} gives key {} of track '{}' more than {} notes; at most {} are taken",
                   file, where, key, track.name, kMaxKeyNotes, kMaxKeyNotes);
        if (set_notes >= kMaxSetNotes)
          OX_EXITF("{}: {} brings the set to more than {} notes; at most {} are taken", file, where,
                   kMaxSetNotes, kMaxSetNotes);
        ++set_notes;
        added = true;
        ++track.note_events;
        const double off = on + NumberAttribute(n, "Duration");
        k->events.push_back(static_cast<double>(static_cast<float>(on)));
        k->events.push_back(static_cast<double>(static_cast<float>(-off)));
      }
      // Later passes start later still, so once the first note falls at or after the end
      // no pass adds anything more.
      if (!added) break;
      const float next = offset + loop_length;
      if (!(looping && next <= end)) break;
      if (!(next > offset))
        OX_EXITF(
            "{}: {} stops advancing at beat {}: its {}-beat loop is too short to reach "
            "beat {}",
            file, where, offset, loop_length, end);
      offset = next;
    }

    if (created && k->events.empty()) track.keys.pop_back();
  }
}

void ParseALSTracks(NoteData& notes, const tinyxml2::XMLElement* tracks, const std::string& file) {
  unsigned number = 0;
  size_t set_notes = 0;
  for (const tinyxml2::XMLElement* mt = tracks->FirstChildElement("MidiTrack"); mt != nullptr;
       mt = mt->NextSiblingElement("MidiTrack")) {
    ++number;
    const std::string where = fmt::format("MidiTrack {}", number);
    NoteTrack track;
    track.name = RequiredAttribute(Path(mt, {"Name", "EffectiveName"}, file, where), "Value", file,
                                   where + "/Name/EffectiveName");

    const tinyxml2::XMLElement* events =
        Path(mt, {"DeviceChain", "MainSequencer", "ClipTimeable", "ArrangerAutomation", "Events"},
             file, where);
    unsigned clip_number = 0;
    for (const tinyxml2::XMLElement* clip = events->FirstChildElement("MidiClip"); clip != nullptr;
         clip = clip->NextSiblingElement("MidiClip")) {
      ++clip_number;
      ParseClip(track, clip, file,
                fmt::format("MidiClip {} of track '{}' ({})", clip_number, track.name, where),
                set_notes);
    }
    if (track.note_events > 0) notes.tracks.push_back(std::move(track));
  }
  notes.PrintSummary();
}

}  // namespace

std::unique_ptr<NoteData> ParseALS(const std::string& path) {
  LogVerbose("  Parsing ALS from {}", path);
  std::vector<unsigned char> bytes = LoadGzipFile(path, "rb", true);
  // The parser is handed the text's length and stops there, whatever the last bytes are.
  const size_t length = !bytes.empty() && bytes.back() == 0 ? bytes.size() - 1 : bytes.size();

  tinyxml2::XMLDocument doc(true, tinyxml2::COLLAPSE_WHITESPACE);
  doc.Parse(reinterpret_cast<const char*>(bytes.data()), length);
  if (doc.Error())
    OX_EXITF("Could not parse XML from {}. Error='{}'. Exiting.", path, doc.ErrorStr());

  const tinyxml2::XMLElement* root = doc.FirstChildElement("Ableton");
  if (root == nullptr) OX_EXIT("Assert failed");

  auto notes = std::make_unique<NoteData>();
  ParseALSTempo(*notes,
                Path(root, {"LiveSet", "MasterTrack", "DeviceChain", "Mixer"}, path, "Ableton"),
                path);
  ParseALSTracks(*notes, Path(root, {"LiveSet", "Tracks"}, path, "Ableton"), path);
  return notes;
}
