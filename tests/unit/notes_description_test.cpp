// Music descriptions: the modulator elements and controller templates on their own, then
// whole description files with a soundtrack and note data.

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "music_fixtures.h"
#include "notes_fixture.h"
#include "util/music/modulators/adsr.h"
#include "util/music/modulators/arp.h"
#include "util/music/modulators/lfo.h"
#include "util/music/music.h"
#include "util/music/note_data.h"

using notestest::FatalMessage;

namespace {

// Builds a full envelope with a 0.5 s linear attack, a 1 s exp decay, 80 percent sustain and a
// 0.25 s exp_inv release. Either argument replaces the attack or sustain element, for instance to
// test a bad unit or slope.
std::string EnvelopeXml(
    const std::string& attack = R"(<attack unit="s" slope="linear">0.5</attack>)",
    const std::string& sustain = R"(<sustain unit="percent">80</sustain>)") {
  return "<envelope>" + attack + R"(<decay unit="s" slope="exp">1</decay>)" + sustain +
         R"(<release unit="s" slope="exp_inv">0.25</release></envelope>)";
}

// Builds an LFO whose period is numerator over denominator. The controller number and template sit
// inside the tempo element, and an empty wave or template string leaves that element out.
std::string LfoXml(const std::string& numerator, const std::string& denominator,
                   const std::string& cc, const std::string& wave = "<wave>sine</wave>",
                   const std::string& tmpl = R"(<template file="tpl/cc.xml"/>)") {
  return "<lfo>" + wave + "<tempo><numerator>" + numerator + "</numerator><denominator>" +
         denominator + "</denominator><controller><cc>" + cc + "</cc>" + tmpl +
         "</controller></tempo></lfo>";
}

// Builds an arpeggiator over 2 octaves with numerator 1, so its period depends only on the
// denominator.
std::string ArpXml(const std::string& pattern, const std::string& denominator = "16") {
  return "<arp><pattern>" + pattern +
         "</pattern><octaves>2</octaves><numerator>1</numerator>"
         "<denominator>" +
         denominator + "</denominator></arp>";
}

// Wraps body in a mod element whose association attribute names the note track it attaches to.
std::string Mod(const std::string& body, const std::string& track = "Lead",
                const std::string& name = "m") {
  return "<mod association=\"" + track + "\" name=\"" + name + "\">" + body + "</mod>";
}

std::string Range(const std::string& min, const std::string& max, const std::string& numerator,
                  const std::string& denominator) {
  return "<range><min>" + min + "</min><max>" + max + "</max><value><numerator>" + numerator +
         "</numerator><denominator>" + denominator + "</denominator></value></range>";
}

// Wraps ranges in a template file with a unit root, which the template loader requires.
std::string Template(const std::string& ranges) {
  return "<?xml version=\"1.0\"?>\n<unit><template>" + ranges + "</template></unit>\n";
}

class DescriptionTest : public musictest::MusicTest {
 protected:
  void SetUp() override {
    musictest::MusicTest::SetUp();
    music = MakeMusic();
    // Modulators need no soundtrack: leave the silent clock's stream out of it.
    music->dummy = false;
    // Modulators attach by track name, so the three names used by the tests are created as empty
    // note tracks.
    music->note_data = std::make_unique<NoteData>();
    for (const char* name : {"Lead", "Bass", "Pad"}) {
      NoteTrack t;
      t.name = name;
      music->note_data->tracks.push_back(t);
    }
    // At 120 bpm one second is two beats, which the envelope expectations rely on: 0.5 s becomes 1
    // beat.
    music->tempo = 120.0;
    std::filesystem::create_directories("desc/tpl");
    // The shared controller template has two ranges: 0-63 with a period of 1/4, and a second whose
    // min 300, numerator 010 and spaced triplet denominator test lenient parsing.
    testsupport::WriteAll("desc/tpl/cc.xml", Template(Range("0", "63", "1", "4") +
                                                      Range("300", "127", "010", " 2 T")));
  }
  void TearDown() override {
    // The music object is destroyed before the base fixture tears down.
    music.reset();
    musictest::MusicTest::TearDown();
  }

  // Builds the modulators of a "modulators" element holding body, with files read from
  // the folder "desc/".
  void Load(const std::string& body) {
    // COLLAPSE_WHITESPACE trims and merges whitespace in text, so " 0.7" reaches the loader
    // trimmed and an all-whitespace numerator arrives empty.
    tinyxml2::XMLDocument doc(true, tinyxml2::COLLAPSE_WHITESPACE);
    const std::string text = "<modulators stream_filename=\"x.mp3\">" + body + "</modulators>";
    doc.Parse(text.data(), text.size());
    ASSERT_FALSE(doc.Error()) << doc.ErrorStr() << "\n" << text;
    // Only the first child is passed, so the loader walks the sibling elements itself; with an
    // empty body that child is null and nothing is built. Each call adds to the modulators already
    // loaded.
    music->load_xml_modulators(doc.FirstChildElement("modulators")->FirstChildElement(), "desc/");
  }
  const std::vector<Modulator*>& On(const char* track) {
    // find_track gives the note track's index by name; the track's list points at modulators owned
    // by music->modulators.
    return music->note_data->tracks[static_cast<size_t>(music->find_track(track))].modulators;
  }

  std::unique_ptr<Music> music;
};

TEST_F(DescriptionTest, EnvelopeTimesBecomeBeats) {
  Load(Mod(EnvelopeXml() + R"(<intensity unit="float"> 0.7</intensity>)"));
  ASSERT_EQ(On("Lead").size(), 1u);
  const auto* env = dynamic_cast<const ADSR*>(On("Lead")[0]);
  ASSERT_NE(env, nullptr);
  // Times in seconds become beats at the tempo: an attack of 0.5 s is 1 beat, a decay of 1 s is 2
  // and a release of 0.25 s is 0.5, while a sustain of 80 percent becomes 0.8.
  EXPECT_FLOAT_EQ(env->attack, 1.0f);  // 0.5 s at 120 bpm
  EXPECT_FLOAT_EQ(env->decay, 2.0f);
  EXPECT_FLOAT_EQ(env->sustain, 0.8f);
  EXPECT_FLOAT_EQ(env->release, 0.5f);
  // Slopes map linear to 0, exp to 1 and exp_inv to 2.
  EXPECT_EQ(env->attack_slope, 0);
  EXPECT_EQ(env->decay_slope, 1);
  EXPECT_EQ(env->release_slope, 2);
  // The expectation is the float 0.7 widened to double, so the intensity is read at float
  // precision before it is stored.
  EXPECT_EQ(env->intensity, static_cast<double>(0.7f));
  EXPECT_EQ(music->modulators.size(), 1u);
  // The track lists the same object that the music object owns.
  EXPECT_EQ(music->modulators[0].get(), env);
}

TEST_F(DescriptionTest, LfoWithControllerTemplate) {
  Load(Mod(LfoXml("1", "8t", "0x4A", "<wave>saw</wave>"), "Bass"));
  ASSERT_EQ(On("Bass").size(), 1u);
  const auto* lfo = dynamic_cast<const LFO*>(On("Bass")[0]);
  ASSERT_NE(lfo, nullptr);
  // The saw wave is 1, the controller 0x4A is read as hex 74, and 1/8t is 4/8 × 2/3, which is a
  // third of a beat.
  EXPECT_EQ(lfo->wave, 1);
  EXPECT_EQ(lfo->controller, 74);
  EXPECT_NEAR(lfo->period, 1.0 / 3.0, 1e-12);
  // A minimum of 300 is kept as the byte 44; "010" is octal.
  EXPECT_EQ(lfo->template_min, (std::vector<uint8_t>{0, 44}));
  EXPECT_EQ(lfo->template_max, (std::vector<uint8_t>{63, 127}));
  ASSERT_EQ(lfo->template_period.size(), 2u);
  EXPECT_DOUBLE_EQ(lfo->template_period[0], 1.0);
  // In the second range, 010 read as octal is 8 and " 2 T" is a triplet 2, so the period is 8 × 4
  // / 2 × 2/3 = 32/3 beats.
  EXPECT_DOUBLE_EQ(lfo->template_period[1], 8.0 * 4 / 2 * 2 / 3);
  // The association put the LFO on Bass only.
  EXPECT_TRUE(On("Lead").empty());
}

TEST_F(DescriptionTest, ArpPatternsAndPeriods) {
  Load(Mod(ArpXml("updown")) + Mod(ArpXml("up", "4"), "Bass") + Mod(ArpXml("down", "8t"), "Pad"));
  const struct {
    const char* track;
    int pattern;
    double period;
  } cases[] = {{"Lead", 0, 0.25}, {"Bass", 1, 1.0}, {"Pad", 2, 1.0 / 3.0}};
  // Pattern updown is 0, up is 1 and down is 2; the periods are 4/16, 4/4 and 4/8 × 2/3 beats.
  for (const auto& c : cases) {
    ASSERT_EQ(On(c.track).size(), 1u) << c.track;
    const auto* arp = dynamic_cast<const Arp*>(On(c.track)[0]);
    ASSERT_NE(arp, nullptr) << c.track;
    EXPECT_EQ(arp->pattern, c.pattern);
    EXPECT_EQ(arp->octaves, 2);
    EXPECT_NEAR(arp->period, c.period, 1e-12) << c.track;
  }
}

TEST_F(DescriptionTest, ElementsAttachInDocumentOrder) {
  Load(Mod(ArpXml("updown"), "Lead", "first") + "<!-- a comment -->" +
       Mod(EnvelopeXml() + ArpXml("updown"), "Lead", "both") +
       Mod(R"(<chorus/><intensity unit="bogus">2</intensity>)", "Pad", "unknown") +
       Mod(EnvelopeXml(), "Bass", "bass"));
  ASSERT_EQ(On("Lead").size(), 2u);
  EXPECT_NE(dynamic_cast<const Arp*>(On("Lead")[0]), nullptr);
  // A mod holding both an envelope and an arp yields one modulator, the envelope, and the comment
  // between mods is skipped.
  EXPECT_NE(dynamic_cast<const ADSR*>(On("Lead")[1]), nullptr);  // the envelope wins
  EXPECT_TRUE(On("Pad").empty());  // unknown kind: nothing built, its intensity ignored
  EXPECT_EQ(On("Bass").size(), 1u);
  // Three mods built one modulator each; the unknown kind built none.
  EXPECT_EQ(music->modulators.size(), 3u);
}

TEST_F(DescriptionTest, EmptyDescriptionAndLenientNumbers) {
  Load("");
  EXPECT_TRUE(music->modulators.empty());

  // Text that is not a number keeps the envelope's default of 1 (2 beats at 120 bpm); a
  // long suffix word after a denominator is harmless and only its first letter counts.
  Load(Mod(EnvelopeXml(R"(<attack unit="s" slope="exp">soon</attack>)")) +
       Mod(ArpXml("updown", "4" + std::string(5000, 'x')), "Bass") +
       Mod(ArpXml("updown", "4\ttriplet"), "Pad"));
  EXPECT_FLOAT_EQ(dynamic_cast<const ADSR*>(On("Lead")[0])->attack, 2.0f);
  // The suffix x is not t, so 4xxxx… stays 1 × 4 / 4 = 1 beat. The tab in 4\ttriplet collapses to
  // a space, and the period counts as a triplet: 4/4 × 2/3.
  EXPECT_DOUBLE_EQ(On("Bass")[0]->period, 1.0);
  EXPECT_DOUBLE_EQ(On("Pad")[0]->period, 2.0 / 3.0);
}

TEST_F(DescriptionTest, BadModulatorsAreRefused) {
  const std::string bad_template = R"(<template file="tpl/bad.xml"/>)";
  // Each body is loaded alone, and its fatal message must match exactly. Several malformed inputs
  // are refused only with the generic Assert failed.
  const std::pair<std::string, std::string> cases[] = {
      {Mod(EnvelopeXml(), "Drums", "kick"), "Could not find track Drums for modulator kick"},
      {"<mod name=\"m\">" + EnvelopeXml() + "</mod>",
       "Element <mod> of the music description has no \"association\" attribute"},
      {"<mod association=\"Lead\">" + EnvelopeXml() + "</mod>",
       "Element <mod> of the music description has no \"name\" attribute"},
      // LFOs
      {Mod(LfoXml("1", "4", "1", "<wave>square</wave>")), "Unrecognized LFO wave type: square"},
      {Mod(LfoXml("1", "4", "1", "")), "Assert failed"},
      {Mod("<lfo><wave>sine</wave></lfo>"), "Assert failed"},
      {Mod("<lfo><wave>sine</wave><tempo><denominator>4</denominator></tempo></lfo>"),
       "Assert failed"},
      {Mod("<lfo><wave>sine</wave><tempo><numerator>1</numerator></tempo></lfo>"), "Assert failed"},
      {Mod("<lfo><wave>sine</wave><tempo><numerator>1</numerator><denominator>4</denominator>"
           "</tempo></lfo>"),
       "Assert failed"},
      {Mod(LfoXml("1", "4", "1", "<wave>sine</wave>", "")), "Assert failed"},
      {Mod(LfoXml(" \n ", "4", "1")), "sscanf failed"},
      {Mod(LfoXml("1", "", "1")), "sscanf failed"},
      {Mod(LfoXml("1", "4", "128")),
       "LFO 'm' for track 'Lead': controller number 128 is outside 0-127"},
      {Mod(LfoXml("1", "4", "-3")),
       "LFO 'm' for track 'Lead': controller number -3 is outside 0-127"},
      {Mod(LfoXml("1", "0", "1")),
       "LFO 'm' for track 'Lead': period 1/0 gives 0 beats; it must be above 0"},
      {Mod(LfoXml("-1", "4t", "1")),
       "LFO 'm' for track 'Lead': period -1/4t gives -0.6666666666666666 beats; it must be above "
       "0"},
      {Mod(LfoXml("1", "4", "1", "<wave>sine</wave>", bad_template)),
       "Template desc/tpl/bad.xml: range 2 gives a period of 0 beats; it must be above 0"},
      {Mod(LfoXml("1", "4", "1", "<wave>sine</wave>", R"(<template file="tpl/empty.xml"/>)")),
       "Assert failed"},
      {Mod(LfoXml("1", "4", "1", "<wave>sine</wave>", R"(<template file="tpl/novalue.xml"/>)")),
       "Assert failed"},
      {Mod(LfoXml("1", "4", "1", "<wave>sine</wave>", "<template/>")),
       "Element <template> of the music description has no \"file\" attribute"},
      // envelopes
      {Mod("<envelope><attack unit=\"s\" slope=\"exp\">1</attack></envelope>"), "Assert failed"},
      {Mod(EnvelopeXml(R"(<attack unit="ms" slope="exp">1</attack>)")),
       "Unrecognized unit type: ms"},
      {Mod(EnvelopeXml(R"(<attack slope="exp">1</attack>)")), "Unrecognized unit type: "},
      {Mod(EnvelopeXml(R"(<attack unit="s" slope="log">1</attack>)")),
       "Unrecognized slope type: log"},
      {Mod(EnvelopeXml(R"(<attack unit="s">1</attack>)")), "Unrecognized slope type: "},
      {Mod(EnvelopeXml(R"(<attack unit="s" slope="exp">  </attack>)")), "sscanf failed"},
      {Mod(EnvelopeXml(R"(<attack unit="s" slope="exp">1</attack>)",
                       R"(<sustain unit="s">80</sustain>)")),
       "Unrecognized unit type: s"},
      // arpeggiators
      {Mod(ArpXml("random")), "Unrecognized arp pattern: random"},
      {Mod("<arp><pattern>up</pattern><numerator>1</numerator><denominator>4</denominator>"
           "</arp>"),
       "Assert failed"},
      {Mod(ArpXml("up", "0")),
       "Arp 'm' for track 'Lead': period 1/0 gives 0 beats; it must be above 0"},
      // intensity
      {Mod(EnvelopeXml() + R"(<intensity unit="int">1</intensity>)"),
       "Unexpected intensity unit: "},
      {Mod(EnvelopeXml() + "<intensity>1</intensity>"), "Unexpected intensity unit: "},
      {Mod(EnvelopeXml() + R"(<intensity unit="float"> </intensity>)"), "sscanf failed"},
  };
  // These files are written before the loop runs. The second range in bad.xml has denominator 0,
  // so its period is 0 and it is reported as range 2, counting from 1.
  testsupport::WriteAll("desc/tpl/bad.xml",
                        Template(Range("0", "63", "1", "4") + Range("63", "127", "1", "0")));
  // A template with no ranges and one whose range lacks a value both stop at an assertion.
  testsupport::WriteAll("desc/tpl/empty.xml", Template(""));
  testsupport::WriteAll("desc/tpl/novalue.xml",
                        Template("<range><min>0</min><max>127</max></range>"));
  // Every case reuses the fixture's music object and its three tracks.
  for (const auto& [body, message] : cases)
    EXPECT_EQ(FatalMessage([&] { Load(body); }), message) << body;
}

TEST_F(DescriptionTest, BrokenTemplateFilesAndDummyMode) {
  // The XML is malformed, so only the prefix is checked, since the rest carries the XML parser's
  // own error text.
  testsupport::WriteAll("desc/tpl/broken.xml", "<unit><template><range></unit>");
  const std::string message = FatalMessage([&] {
    Load(Mod(LfoXml("1", "4", "1", "<wave>sine</wave>", R"(<template file="tpl/broken.xml"/>)")));
  });
  EXPECT_EQ(message.rfind("Could not load desc/tpl/broken.xml. Error='", 0), 0u) << message;
  testsupport::WriteAll("desc/tpl/other.xml", "<other><template/></other>");
  LFO lfo(0, 1, 1, 4, false);
  // A template file whose root is not unit fails an assertion, even with a template element
  // inside.
  EXPECT_EQ(FatalMessage([&] { music->load_xml_templates("desc/tpl/other.xml", lfo); }),
            "Assert failed");

  // In dummy mode each loader refuses: modulators with their own message, and templates and whole
  // descriptions with an assertion, even for the cc.xml that loads in other tests.
  music->dummy = true;
  EXPECT_EQ(FatalMessage([&] { Load(Mod(EnvelopeXml())); }), "Dummy mode in load_xml_modulators");
  EXPECT_EQ(FatalMessage([&] { music->load_xml_templates("desc/tpl/cc.xml", lfo); }),
            "Assert failed");
  EXPECT_EQ(FatalMessage([&] { music->load_music_xml("desc/none.xml"); }), "Assert failed");
  // The failed template loads left the LFO's template lists empty.
  EXPECT_TRUE(lfo.template_min.empty());
}

// ---- whole description files ----

class DescriptionFileTest : public musictest::MusicTest {
 protected:
  void SetUp() override {
    musictest::MusicTest::SetUp();
    // The last argument 0 keeps any audio driver already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::filesystem::create_directories("music/tpl");
    std::filesystem::copy_file(musictest::ToneMp3(), "music/tone.mp3");
    // One "Lead" track at 130 bpm with C5 held from beat 0 to 1.
    using namespace notestest;
    const Bytes mid =
        Concat({Header(0, 1, 96), Track(Concat({Meta(0x03, "Lead"),
                                                {0x00, 0xFF, 0x51, 0x03, 0x07, 0x0A, 0xE2},
                                                {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0},
                                                EndOfTrack()}))});
    testsupport::WriteAll("music/song.mid", mid.data(), mid.size());
  }

  // The attributes go into the modulators start tag as given, and body goes between its tags.
  void WriteDescription(const std::string& attributes, const std::string& body = "") {
    testsupport::WriteAll("music/desc.xml", "<?xml version=\"1.0\"?>\n<modulators " + attributes +
                                                ">" + body + "</modulators>\n");
  }
  // A music object in dummy mode that may load descriptions.
  std::unique_ptr<Music> Loader() {
    auto m = MakeMusic();
    // MakeMusic gives a dummy-mode object; clearing dummy lets load_music_xml run, which is
    // refused in dummy mode.
    m->dummy = false;
    return m;
  }
};

TEST_F(DescriptionFileTest, ConstructionLoadsSoundNotesAndModulators) {
  WriteDescription(
      R"(stream_filename="tone.mp3" notedata_filename="song.mid" mididata_filename="gone.mid" )"
      R"(bpm_multiplier="2")",
      Mod(EnvelopeXml()));
  // Passing a description path makes construction load the stream, the note data and the
  // modulators.
  const auto music = MakeMusic("music/desc.xml");
  EXPECT_FALSE(music->dummy);
  EXPECT_GT(music->sample_count, 0u);
  // notedata_filename is used even though mididata_filename names a missing file, and
  // bpm_multiplier 2 doubles the note file's 130 bpm to 260.
  EXPECT_EQ(music->tempo, 260.0);
  ASSERT_EQ(music->get_num_tracks(), 1);
  EXPECT_EQ(music->get_track_name(0), "Lead");
  ASSERT_EQ(music->modulators.size(), 1u);
  // Seconds become beats at the multiplied tempo.
  const auto* env = dynamic_cast<const ADSR*>(music->modulators[0].get());
  ASSERT_NE(env, nullptr);
  // 0.5 s at 260 bpm is 0.5 × 260 / 60, about 2.17 beats.
  EXPECT_FLOAT_EQ(env->attack, 0.5f * 260.0f / 60.0f);
  // Half way through the attack of the C5 pressed at beat 0.
  EXPECT_NEAR(music->get_track_values(0, env->attack / 2.0)[0], 0.5, 1e-5);
}

TEST_F(DescriptionFileTest, NoteDataFromMidiNameOrLiveSet) {
  // With only mididata_filename and no multiplier, the tempo is the MIDI file's 130 bpm.
  WriteDescription(R"(stream_filename="tone.mp3" mididata_filename="song.mid")");
  auto music = Loader();
  music->load_music_xml("music/desc.xml");
  EXPECT_EQ(music->tempo, 130.0);
  EXPECT_EQ(music->get_num_tracks(), 1);

  testsupport::WriteAll(
      "music/set.xml",
      "<Ableton><LiveSet><Tracks/><MasterTrack><DeviceChain><Mixer><Tempo><Manual Value=\"90\"/>"
      "</Tempo></Mixer></DeviceChain></MasterTrack></LiveSet></Ableton>");
  // The .als set is gzip-compressed XML. Its manual tempo of 90 times the multiplier 0.5 gives 45,
  // and its empty track list gives no tracks.
  ASSERT_EQ(testsupport::RunCommand("gzip -c music/set.xml > music/set.als").exit_code, 0);
  WriteDescription(
      R"(stream_filename="tone.mp3" notedata_filename="set.als" bpm_multiplier="0.5")");
  music = Loader();  // one soundtrack per music object
  music->load_music_xml("music/desc.xml");
  EXPECT_EQ(music->tempo, 45.0);
  EXPECT_EQ(music->get_num_tracks(), 0);
}

TEST_F(DescriptionFileTest, BadDescriptionsAreRefused) {
  // A missing note file, an unsupported extension, no extension (hence the two spaces in its
  // message) and a missing stream attribute are each fatal.
  const std::pair<std::string, std::string> cases[] = {
      {R"(stream_filename="tone.mp3")", "Can't find valid note data file!"},
      {R"(stream_filename="tone.mp3" notedata_filename="song.txt")",
       "Music format .txt not supported"},
      {R"(stream_filename="tone.mp3" notedata_filename="song")", "Music format  not supported"},
      {R"(notedata_filename="song.mid")",
       "Element <modulators> of the music description has no \"stream_filename\" attribute"},
  };
  for (const auto& [attributes, message] : cases) {
    WriteDescription(attributes);
    auto music = Loader();
    EXPECT_EQ(FatalMessage([&] { music->load_music_xml("music/desc.xml"); }), message)
        << attributes;
  }

  auto music = Loader();
  testsupport::WriteAll("music/other.xml", "<music stream_filename=\"tone.mp3\"/>");
  // A root other than modulators fails an assertion, while an unclosed root fails XML loading with
  // a message that starts with the file name.
  EXPECT_EQ(FatalMessage([&] { music->load_music_xml("music/other.xml"); }), "Assert failed");
  testsupport::WriteAll("music/broken.xml", "<modulators stream_filename=\"tone.mp3\">");
  const std::string broken = FatalMessage([&] { music->load_music_xml("music/broken.xml"); });
  EXPECT_EQ(broken.rfind("Could not load music/broken.xml. Error='", 0), 0u) << broken;
}

TEST_F(DescriptionFileTest, BadTempoMultipliersThrowWithTheirText) {
  auto music = Loader();
  // The multiplier is read with std::stod. Its exception type is kept, and the message gains the
  // attribute, its text and the file.
  WriteDescription(
      R"(stream_filename="tone.mp3" notedata_filename="song.mid" bpm_multiplier="fast")");
  try {
    music->load_music_xml("music/desc.xml");
    ADD_FAILURE() << "expected std::invalid_argument";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "invalid stod argument: bpm_multiplier \"fast\" in music/desc.xml");
  }
  // 1e999 is beyond the range of double, so stod raises out_of_range rather than invalid_argument.
  WriteDescription(
      R"(stream_filename="tone.mp3" notedata_filename="song.mid" bpm_multiplier="1e999")");
  music = Loader();  // one soundtrack per music object
  try {
    music->load_music_xml("music/desc.xml");
    ADD_FAILURE() << "expected std::out_of_range";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(),
                 "stod argument out of range: bpm_multiplier \"1e999\" in music/desc.xml");
  }
}

}  // namespace
