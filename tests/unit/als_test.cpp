// The Live set reader, on small sets written here and compressed with the gzip command.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "notes_fixture.h"
#include "util/music/note_data.h"

using namespace notestest;

namespace {

using Notes = std::vector<std::pair<double, double>>;  // time, duration

// Builds one KeyTrack whose notes are (time, duration) pairs relative to the clip, each with
// velocity 100, with the MidiKey element placed after the notes.
std::string KeyTrack(int key, const Notes& notes) {
  std::string out = "<KeyTrack Id=\"0\"><Notes>";
  for (const auto& [time, duration] : notes)
    out += fmt::format("<MidiNoteEvent Time=\"{}\" Duration=\"{}\" Velocity=\"100\"/>", time,
                       duration);
  return out + fmt::format("</Notes><MidiKey Value=\"{}\"/></KeyTrack>", key);
}

// Clip Time and CurrentStart both get start ({0}); the positional arguments put loop_start and
// loop_end at {3} and {4}, and LoopOn gets the lowercase text true or false.
std::string Clip(double start, double end, bool loop, double loop_start, double loop_end,
                 const std::string& key_tracks) {
  return fmt::format(
      "<MidiClip Time=\"{0}\"><CurrentStart Value=\"{0}\"/><CurrentEnd Value=\"{1}\"/>"
      "<Loop><LoopStart Value=\"{3}\"/><LoopEnd Value=\"{4}\"/><LoopOn Value=\"{2}\"/></Loop>"
      "<Name Value=\"\"/><Notes><KeyTracks>{5}</KeyTracks></Notes></MidiClip>",
      start, end, loop ? "true" : "false", loop_start, loop_end, key_tracks);
}

// Clips sit under DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events, the path the
// error messages below report per MidiTrack.
std::string MidiTrack(const std::string& name, const std::string& clips) {
  return fmt::format(
      "<MidiTrack Id=\"1\"><Name><EffectiveName Value=\"{}\"/><UserName Value=\"\"/></Name>"
      "<DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events>{}"
      "</Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack>",
      name, clips);
}

// Wraps the tracks in a whole set whose first track is an AudioTrack, which never appears among
// the parsed tracks in these tests; the tempo sits under
// MasterTrack/DeviceChain/Mixer/Tempo/Manual.
std::string LiveSet(const std::string& tempo, const std::string& tracks) {
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Ableton MajorVersion=\"5\" Creator=\"test\"><LiveSet><Tracks>"
      "<AudioTrack Id=\"9\"><Name><EffectiveName Value=\"Audio\"/></Name></AudioTrack>{}"
      "</Tracks><MasterTrack><DeviceChain><Mixer><Tempo><Manual Value=\"{}\"/></Tempo>"
      "</Mixer></DeviceChain></MasterTrack></LiveSet></Ableton>\n",
      tracks, tempo);
}

class AlsTest : public NotesFixture {
 protected:
  // Writes the XML and compresses it with the gzip program into name.
  void WriteSet(const std::string& name, const std::string& xml) {
    Write("set.xml", xml);
    // The name is single-quoted for the shell, so it must not contain a quote; if gzip fails, the
    // test fails with gzip's output.
    const auto run = testsupport::RunCommand("gzip -c set.xml > '" + name + "'");
    ASSERT_EQ(run.exit_code, 0) << run.out;
  }
  std::unique_ptr<NoteData> Load(const std::string& xml) {
    WriteSet("song.als", xml);
    return ParseALS("song.als");
  }
  static std::vector<double> Events(const NoteData& notes, size_t track, size_t key) {
    // at() makes a missing track or key throw instead of reading out of range.
    return notes.tracks.at(track).keys.at(key).events;
  }
};

TEST_F(AlsTest, ClipNotesBecomeOnOffPairs) {
  // The clip starts at beat 8, so note times shift by 8: (0, 1) becomes on 8, off 9 and (3.5, 1)
  // becomes 11.5 to 12.5, with off times stored negated.
  const auto notes = Load(LiveSet(
      "128.5", MidiTrack("Lead", Clip(8, 16, false, 0, 4, KeyTrack(60, {{0, 1}, {3.5, 1}})))));
  EXPECT_EQ(notes->bpm, 128.5);
  ASSERT_EQ(notes->tracks.size(), 1u);
  const NoteTrack& t = notes->tracks[0];
  EXPECT_EQ(t.name, "Lead");
  EXPECT_EQ(t.note_events, 2u);
  ASSERT_EQ(t.keys.size(), 1u);
  EXPECT_EQ(t.keys[0].key, 60);
  EXPECT_EQ(t.keys[0].name, "C5");
  EXPECT_EQ(t.keys[0].index, -1);
  EXPECT_EQ(t.keys[0].events, (std::vector<double>{8, -9, 11.5, -12.5}));
  EXPECT_TRUE(t.keys[0].velocities.empty());
  EXPECT_EQ(t.volume, 0.78125f);
  EXPECT_EQ(t.pan, 0.5f);
}

TEST_F(AlsTest, LoopsUnrollUpToTheClipEnd) {
  auto notes = Load(
      LiveSet("120", MidiTrack("Lead", Clip(8, 16, true, 0, 4, KeyTrack(60, {{0, 1}, {3.5, 1}})))));
  // Loop 0 to 4 over clip 8 to 16 gives passes at 8 and 12 that each add both notes; the last note
  // ends at 16.5, past the clip end, and is still kept.
  EXPECT_EQ(Events(*notes, 0, 0), (std::vector<double>{8, -9, 11.5, -12.5, 12, -13, 15.5, -16.5}));
  EXPECT_EQ(notes->tracks[0].note_events, 4u);

  // The pass at offset 8 stops at the note that reaches the clip end; every pass repeats
  // the notes before the loop start too.
  notes = Load(
      LiveSet("120", MidiTrack("Lead", Clip(0, 10, true, 2, 6, KeyTrack(64, {{1, 1}, {3, 0.5}})))));
  // With loop length 4, pass 0 gives 1-2 and 3-3.5 and the pass at 4 gives 5-6 and 7-7.5; at 8 the
  // first note becomes 9-10, ending on the clip end, and the note at 3 would start at 11.
  EXPECT_EQ(Events(*notes, 0, 0), (std::vector<double>{1, -2, 3, -3.5, 5, -6, 7, -7.5, 9, -10}));
}

TEST_F(AlsTest, NoteAtTheClipEndEndsThePass) {
  const auto notes = Load(LiveSet(
      "120", MidiTrack("Lead", Clip(0, 4, false, 0, 4,
                                    KeyTrack(60, {{1, 1}, {4, 1}, {2, 1}}) +
                                        KeyTrack(62, {{4, 1}}) + KeyTrack(64, {{0, 0.25}})))));
  ASSERT_EQ(notes->tracks.size(), 1u);
  const NoteTrack& t = notes->tracks[0];
  // Key 60's note at 4 sits on the clip end and ends its pass, so the note at 2 listed after it is
  // dropped; the two counted notes are key 60's at 1 and key 64's at 0.
  EXPECT_EQ(t.note_events, 2u);
  ASSERT_EQ(t.keys.size(), 2u);  // key 62 got no event and is removed again
  EXPECT_EQ(t.keys[0].events, (std::vector<double>{1, -2}));
  EXPECT_EQ(t.keys[1].key, 64);
}

TEST_F(AlsTest, TracksClipsAndKeysKeepSourceOrder) {
  const std::string lead = MidiTrack(
      "Lead", Clip(0, 4, false, 0, 4, KeyTrack(67, {{0, 1}}) + KeyTrack(60, {{1, 1}})) +
                  Clip(4, 8, false, 0, 4, KeyTrack(60, {{0, 2}}) + KeyTrack(72, {{3, 1}})));
  const std::string empty = MidiTrack("Empty", Clip(0, 4, false, 0, 4, ""));
  const std::string late = MidiTrack("Late", Clip(0, 4, false, 0, 4, KeyTrack(40, {{5, 1}})));
  const std::string bass = MidiTrack("Bass", Clip(16, 20, false, 0, 4, KeyTrack(36, {{0, 4}})));
  const auto notes = Load(LiveSet("90", lead + empty + late + bass));

  // Empty has no key tracks, and Late's only note starts at 5, past its clip end of 4; neither
  // yields an event, so both are left out and the others keep source order.
  ASSERT_EQ(notes->tracks.size(), 2u);
  EXPECT_EQ(notes->tracks[0].name, "Lead");
  EXPECT_EQ(notes->tracks[1].name, "Bass");
  const NoteTrack& t = notes->tracks[0];
  // Keys keep first-seen order across clips (67, 60, 72); key 60 gets 1-2 from the first clip and
  // 4-6 from the second, which starts at beat 4.
  ASSERT_EQ(t.keys.size(), 3u);
  EXPECT_EQ(t.keys[0].key, 67);
  EXPECT_EQ(t.keys[1].key, 60);
  EXPECT_EQ(t.keys[1].events, (std::vector<double>{1, -2, 4, -6}));
  EXPECT_EQ(t.keys[2].key, 72);
  EXPECT_EQ(Events(*notes, 1, 0), (std::vector<double>{16, -20}));
}

TEST_F(AlsTest, NumbersAreSinglePrecisionAndMissingAttributesReadAsZero) {
  const std::string clip =
      "<MidiClip><CurrentStart Value=\"0.1\"/><CurrentEnd Value=\"8\"/>"
      "<Loop><LoopStart/><LoopEnd/><LoopOn Value=\"TRUE\"/></Loop><Notes><KeyTracks>"
      "<KeyTrack><Notes><MidiNoteEvent Time=\"0.2\"/></Notes><MidiKey/></KeyTrack>"
      "</KeyTracks></Notes></MidiClip>";
  const auto notes = Load(LiveSet("120.1", MidiTrack("X", clip)));
  // Values are read as float and then widened, so the tempo equals 120.1f, not 120.1.
  EXPECT_EQ(notes->bpm, static_cast<double>(120.1f));
  ASSERT_EQ(notes->tracks.size(), 1u);
  const NoteKey& k = notes->tracks[0].keys.at(0);
  EXPECT_EQ(k.key, 0);
  // Only "true" turns looping on, so the zero-length loop is never unrolled.
  const double on = static_cast<double>(0.1f) + 0.2;
  EXPECT_EQ(k.events, (std::vector<double>{static_cast<float>(on), static_cast<float>(-on)}));
}

TEST_F(AlsTest, SetWithoutNotesStillHasItsTempo) {
  const auto notes = Load(LiveSet("174", ""));
  EXPECT_TRUE(notes->tracks.empty());
  EXPECT_EQ(notes->bpm, 174.0);
}

TEST_F(AlsTest, DamagedSetsAreRefusedWithClearErrors) {
  // Messages name the clip by its place in the track, the track's name and the MidiTrack's place
  // in the set.
  const std::string where = "MidiClip 1 of track 'Lead' (MidiTrack 1)";
  const auto one_clip = [](const std::string& clip) {
    return LiveSet("120", MidiTrack("Lead", clip));
  };
  const std::string key = KeyTrack(60, {{0, 1}});
  // Worked limits: a 0.001-beat loop up to beat 8000 means about 8000 / 0.001 + 1 = 8000001
  // passes, over the 1000000 cap; 300 notes per 1-beat pass give 300 x 8001 = 2400300 notes for
  // key 60. At beat 1e10 single precision cannot hold 1e10 + 1, so the position stops advancing. A
  // root other than Ableton yields only "Assert failed".
  const std::pair<std::string, std::string> cases[] = {
      {one_clip(Clip(0, 8, true, 4, 4, key)),
       "bad.als: " + where + " loops from beat 4 to 4; a loop's end must be after its start"},
      {one_clip(Clip(0, 8, true, 4, 2, key)),
       "bad.als: " + where + " loops from beat 4 to 2; a loop's end must be after its start"},
      {one_clip(Clip(0, 8000, true, 0, 0.001, key)),
       "bad.als: " + where +
           " would repeat its 0.001-beat loop about 8000001 times up to beat 8000; at most "
           "1000000 passes are unrolled"},
      {one_clip(Clip(0, 8000, true, 0, 1, KeyTrack(60, Notes(300, {0.5, 0.25})))),
       "bad.als: " + where + " would unroll key 60 into about 2400300 notes; at most 2000000 are "
                             "taken"},
      {one_clip(Clip(1e10, 1e10 + 8, true, 0, 1, key)),
       "bad.als: " + where +
           " stops advancing at beat 10000000000: its 1-beat loop is too "
           "short to reach beat 10000000008"},
      {"<Ableton><LiveSet><Tracks/></LiveSet></Ableton>",
       "bad.als: the Live set has no element Ableton/LiveSet/MasterTrack"},
      {"<Ableton><LiveSet><MasterTrack><DeviceChain><Mixer/></DeviceChain></MasterTrack>"
       "<Tracks/></LiveSet></Ableton>",
       "bad.als: the Live set has no element "
       "Ableton/LiveSet/MasterTrack/DeviceChain/Mixer/Tempo"},
      {LiveSet("120", "<MidiTrack><Name><EffectiveName/></Name></MidiTrack>"),
       "bad.als: MidiTrack 1/Name/EffectiveName has no Value attribute"},
      {LiveSet("120", "<MidiTrack><Name><EffectiveName Value=\"A\"/></Name></MidiTrack>"),
       "bad.als: the Live set has no element MidiTrack 1/DeviceChain"},
      {one_clip("<MidiClip><CurrentStart Value=\"0\"/></MidiClip>"),
       "bad.als: the Live set has no element " + where + "/CurrentEnd"},
      {one_clip("<MidiClip><CurrentStart/><CurrentEnd/><Loop><LoopOn/></Loop></MidiClip>"),
       "bad.als: " + where + "/Loop/LoopOn has no Value attribute"},
      {one_clip("<MidiClip><CurrentStart/><CurrentEnd/><Loop><LoopOn Value=\"true\"/>"
                "<LoopStart/><LoopEnd Value=\"1\"/></Loop></MidiClip>"),
       "bad.als: the Live set has no element " + where + "/Notes"},
      {one_clip(Clip(0, 8, false, 0, 4, "<KeyTrack><MidiKey Value=\"3\"/></KeyTrack>")),
       "bad.als: the Live set has no element " + where + "/Notes/KeyTracks/KeyTrack/Notes"},
      {"<Live><LiveSet/></Live>", "Assert failed"},
  };
  // Every case overwrites bad.als, and the XML is printed when the message differs.
  for (const auto& [xml, message] : cases) {
    WriteSet("bad.als", xml);
    EXPECT_EQ(FatalMessage([] { ParseALS("bad.als"); }), message) << xml;
  }

  // A clip that does not loop may have any loop bounds.
  WriteSet("fine.als", one_clip(Clip(0, 8, false, 4, 2, key)));
  // With LoopOn false, the bounds 4 to 2 go unchecked.
  EXPECT_EQ(ParseALS("fine.als")->tracks.size(), 1u);
}

TEST_F(AlsTest, NotesAreCappedPerKeyAcrossKeyTracksAndPerSet) {
  // Ten key tracks of one key, each well under the per-key-track cap, together over the
  // cap for the key.
  std::string ten;
  // Each key track adds one note per 1-beat pass, about 250000 over the clip, so key 60 reaches
  // about 2.5 million in total, above the 2000000 per-key cap.
  for (int i = 0; i < 10; ++i) ten += KeyTrack(60, {{0, 0.5}});
  WriteSet("key.als", LiveSet("120", MidiTrack("Lead", Clip(0, 250000, true, 0, 1, ten))));
  EXPECT_EQ(FatalMessage([] { ParseALS("key.als"); }),
            "key.als: MidiClip 1 of track 'Lead' (MidiTrack 1) gives key 60 of track 'Lead' more than "
            "2000000 notes; at most 2000000 are taken");

  // Three tracks of 1.5 million notes each: every key fits, the set does not.
  const std::string clip = Clip(0, 750000, true, 0, 1, KeyTrack(60, {{0, 0.25}, {0.5, 0.25}}));
  // Each clip gives 750000 passes of 2 notes, 1.5 million per track: A and B make 3 million, and C
  // pushes the set past 4000000.
  WriteSet("set.als", LiveSet("120", MidiTrack("A", clip) + MidiTrack("B", clip) + MidiTrack("C", clip)));
  EXPECT_EQ(FatalMessage([] { ParseALS("set.als"); }),
            "set.als: MidiClip 1 of track 'C' (MidiTrack 3) brings the set to more than 4000000 notes; "
            "at most 4000000 are taken");

  // Two of them are fine, and a key track whose notes all fall after the clip's end adds
  // nothing however often its loop would repeat.
  WriteSet("two.als", LiveSet("120", MidiTrack("A", clip) + MidiTrack("B", clip) +
                                         MidiTrack("C", Clip(0, 900000, true, 0, 1, KeyTrack(61, {{1e7, 1}})))));
  // C's only note starts at beat 1e7, beyond its 900000-beat clip, so C yields nothing and is
  // dropped.
  const auto notes = ParseALS("two.als");
  ASSERT_EQ(notes->tracks.size(), 2u);
  // 1.5 million notes, each stored as an on and an off entry, give 3000000 events.
  EXPECT_EQ(notes->tracks[1].keys[0].events.size(), 3000000u);
}

TEST_F(AlsTest, BrokenXmlAndBrokenGzipAreRefused) {
  WriteSet("bad.als", "<Ableton><LiveSet></Ableton>");
  const std::string message = FatalMessage([] { ParseALS("bad.als"); });
  // rfind from position 0 checks that the message starts with this text.
  EXPECT_EQ(message.rfind("Could not parse XML from bad.als. Error='", 0), 0u) << message;
  EXPECT_NE(message.find("'. Exiting."), std::string::npos) << message;

  // Text that ends in the lead byte of a three-byte UTF-8 sequence: refused, and (under
  // AddressSanitizer, see the fuzz harnesses) read no further than its last byte.
  WriteSet("lead.als", "\xef\xbb\xbf<Ableton><LiveSet Name=\"\xe2");
  const std::string lead = FatalMessage([] { ParseALS("lead.als"); });
  EXPECT_EQ(lead.rfind("Could not parse XML from lead.als. Error='", 0), 0u) << lead;

  // Only requires the message to name the file.
  Write("raw.als", LiveSet("120", ""));  // not compressed
  EXPECT_NE(FatalMessage([] { ParseALS("raw.als"); }).find("raw.als"), std::string::npos);
}

}  // namespace
