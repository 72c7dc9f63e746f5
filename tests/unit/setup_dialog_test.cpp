// The set-up dialog's template and procedure, driven through a dialog held in memory
// with display modes supplied by the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "platform/setup_dialog_gtk.h"
#include "support/test_support.h"
#include "system/setup_dialog.h"
#include "system/system_config.h"
#include "util/data/datafile.h"

namespace {

using platform::DisplayMode;

// Each test starts from a fresh configuration and reads display modes from the modes member.
// Verbose logging is on so the "Unrecognized" lines reach stdout for capture; the source and the
// logging setting are restored afterwards.
class SetupDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSystemConfig(8, 1);
    // The lambda captures this and reads modes when it is called, so a test that edits modes
    // before Open changes what the dialog lists.
    _previous_source = SetDisplayModeSource([this] { return modes; });
    _previous_verbose = LogVerboseEnabled();
    SetLogVerboseEnabled(true);
  }
  void TearDown() override {
    SetDisplayModeSource(_previous_source);
    SetLogVerboseEnabled(_previous_verbose);
  }

  // The dialog after its initialisation; with_extras also gives it the aspect list, the
  // sync-client box and the host field that the template leaves out.
  std::unique_ptr<MemoryDialog> Open(bool with_extras = false) {
    // The template takes the configured title, and SetupDialogProc handles every message the
    // dialog is sent.
    auto dialog =
        std::make_unique<MemoryDialog>(BuildSetupDialogTemplate(Config().title), SetupDialogProc);
    // The extra controls must exist before Init, because Init preselects them and reads their
    // state.
    if (with_extras) {
      dialog->AddControl(kSetupAspectList);
      dialog->AddControl(kSetupSyncClientBox);
      dialog->AddControl(kSetupSyncHostField);
    }
    // Init fills the lists, preselects from the configuration and writes the choices straight back
    // into it.
    dialog->Send(DialogMessage::Init, 0, 0);
    return dialog;
  }

  // The id is packed low and the code high: MakeCommand(104, 9) is 9·65536 + 104 = 589928, which
  // the log reports as HIWORD 9, LOWORD 104.
  static void Command(MemoryDialog& dialog, unsigned id, unsigned code) {
    dialog.Send(DialogMessage::Command, MakeCommand(id, code), 0);
  }

  // Unsorted, with sizes repeated at other depths and refresh rates.
  std::vector<DisplayMode> modes = {
      {1920, 1080, 32, 60}, {640, 480, 32, 60},  {1920, 1200, 32, 60},
      {1280, 720, 32, 60},  {1920, 1080, 16, 60}, {1280, 720, 32, 75},
  };
  // Turns fatal errors into FatalException, which several tests catch to check the message.
  testsupport::ThrowOnFatal _fatal;

 private:
  DisplayModeSource _previous_source;
  bool _previous_verbose = false;
};

// The host is copied into a std::string so snapshots compare by content, not by buffer address.
auto ConfigSnapshot() {
  const SystemConfig& c = Config();
  return std::make_tuple(std::string(c.syncHost), c.width, c.height, c.fullscreen, c.aaSamples,
                         c.vsync, c.syncClient, c.dumpVideo);
}

TEST(SetupDialogTemplate, HoldsTheTenItemsInOrder) {
  const DialogTemplate d = BuildSetupDialogTemplate("Zendrift Star System");
  EXPECT_EQ(d.caption, "Zendrift Star System");
  EXPECT_EQ(d.style, 0x80CA0080u);
  EXPECT_EQ(d.exStyle, 0x00010000u);
  EXPECT_EQ(std::make_tuple(d.x, d.y, d.cx, d.cy), std::make_tuple(300, 300, 135, 65));

  struct Expected {
    const char* cls;
    const char* text;  // nullptr: no text
    int id;
    uint32_t style;
    int x, y, cx, cy;
  };
  const Expected expected[] = {
      {"STATIC", "Choose resolution", 0, 0x50000000, 5, 5, 65, 10},
      {"COMBOBOX", nullptr, 100, 0x50010003, 75, 5, 55, 500},
      {"STATIC", "Anti-aliasing", 0, 0x50000000, 5, 20, 65, 10},
      {"COMBOBOX", nullptr, 102, 0x50010003, 75, 20, 55, 500},
      {"BUTTON", "&Run", 1, 0x50010001, 5, 35, 30, 10},
      {"BUTTON", "Get &avi", 106, 0x58010000, 40, 35, 30, 10},
      {"BUTTON", "&Fullscreen", 101, 0x50010003, 75, 35, 55, 10},
      {"BUTTON", "&Quit", 2, 0x50010000, 5, 45, 30, 10},
      {"BUTTON", "Get &mp3", 105, 0x50010000, 40, 45, 30, 10},
      {"BUTTON", "&Vsync enable", 103, 0x50010003, 75, 45, 55, 10},
  };
  ASSERT_EQ(d.items.size(), std::size(expected));
  for (size_t i = 0; i < d.items.size(); ++i) {
    SCOPED_TRACE(i);
    const DialogItem& item = d.items[i];
    const Expected& e = expected[i];
    EXPECT_EQ(item.className, e.cls);
    if (e.text) {
      EXPECT_EQ(item.text, std::optional<std::string>(e.text));
    } else {
      EXPECT_FALSE(item.text.has_value());
    }
    EXPECT_EQ(item.id, e.id);
    EXPECT_EQ(item.style, e.style);
    EXPECT_EQ(item.exStyle, 0u);
    EXPECT_EQ(std::make_tuple(item.x, item.y, item.cx, item.cy),
              std::make_tuple(e.x, e.y, e.cx, e.cy));
  }
}

// The child bit is ORed in, so 0x10000000 is stored as 0x50000000.
TEST(SetupDialogTemplate, AddDialogItemAddsTheChildBit) {
  DialogTemplate d;
  AddDialogItem(d, "BUTTON", "x", 7, 0x10000000, 1, 2, 3, 4);
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].style, 0x50000000u);
}

// Repeats at other depths and refresh rates collapse to one size. Sorting is by width and then
// height as unsigned values, so 3000000000 comes last and 1920x720 precedes 1920x1080.
TEST(SetupDialogModes, DistinctSizesSortedAsUnsigned) {
  const std::vector<DisplayMode> modes = {
      {1920, 1080, 32, 60}, {3000000000u, 10, 32, 60}, {1920, 1080, 24, 50},
      {800, 600, 32, 60},   {1920, 720, 32, 60},       {800, 600, 8, 60},
  };
  const std::vector<Resolution> expected = {
      {800, 600}, {1920, 720}, {1920, 1080}, {3000000000u, 10}};
  EXPECT_EQ(DistinctResolutions(modes), expected);
}

TEST_F(SetupDialogTest, ResolutionListHoldsEachSizeOnce) {
  // The added size is listed with its unsigned width, not a negative value.
  modes.push_back({3000000000u, 10, 32, 60});
  auto dialog = Open();
  const std::vector<std::string> expected = {"640x480", "1280x720", "1920x1080", "1920x1200",
                                             "3000000000x10"};
  EXPECT_EQ(dialog->Find(kSetupResolutionList)->Strings(), expected);
}

// If either side is unset, the largest size is chosen; a size that is not listed falls back to the
// smallest.
TEST_F(SetupDialogTest, ResolutionPreselection) {
  struct Case {
    int32_t width, height;
    const char* selected;
  };
  const Case cases[] = {
      {-1, -1, "1920x1200"},   // nothing chosen: the widest, then tallest
      {-1, 720, "1920x1200"},  // either one unset is enough
      {1280, -1, "1920x1200"},
      {1280, 720, "1280x720"},  // a listed size keeps itself
      {1920, 1080, "1920x1080"},
      {800, 600, "640x480"},  // not listed: the smallest
      {1280, 1080, "640x480"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    // The configuration is set before Open because the preselection is made during Init.
    Config().width = c.width;
    Config().height = c.height;
    auto dialog = Open();
    EXPECT_EQ(dialog->Find(kSetupResolutionList)->SelectionText(), c.selected);
    // The preselection is written back at once.
    EXPECT_EQ(fmt::format("{}x{}", Config().width, Config().height), c.selected);
  }
}

// With no display modes, Init fails its assertion.
TEST_F(SetupDialogTest, NoDisplayModeIsFatal) {
  modes.clear();
  try {
    Open();
    FAIL() << "no fatal error";
  } catch (const FatalException& e) {
    EXPECT_EQ(e.error.message, "Assert failed");
  }
}

// Only 1, 2 and 4 samples map to an entry. Any other value, including zero and negatives, selects
// "4x", is stored as 4 and is logged.
TEST_F(SetupDialogTest, AntiAliasingPreselectionAndMapping) {
  struct Case {
    int32_t configured;
    const char* selected;
    int32_t stored;
    bool logged;
  };
  const Case cases[] = {
      {1, "None", 1, false}, {2, "2x", 2, false}, {4, "4x", 4, false},
      {8, "4x", 4, true},    {0, "4x", 4, true},  {-3, "4x", 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    Config().aaSamples = c.configured;
    // Stdout is captured only around Open, so the check sees just the lines from Init.
    testing::internal::CaptureStdout();
    auto dialog = Open();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(dialog->Find(kSetupAntiAliasList)->Strings(),
              (std::vector<std::string>{"None", "2x", "4x"}));
    EXPECT_EQ(dialog->Find(kSetupAntiAliasList)->SelectionText(), c.selected);
    EXPECT_EQ(Config().aaSamples, c.stored);
    const std::string line =
        fmt::format("Unrecognized number of default samples {}, going for 4x", c.configured);
    EXPECT_EQ(log.find(line) != std::string::npos, c.logged) << log;
  }
}

TEST_F(SetupDialogTest, ChoosingAnAntiAliasingEntry) {
  auto dialog = Open();
  MemoryControl& list = *dialog->Find(kSetupAntiAliasList);

  // Only a confirmed selection counts.
  list.SetSelection(1);
  // Any code other than the confirmation leaves the configuration alone, even when the selection
  // has changed.
  Command(*dialog, kSetupAntiAliasList, 1);
  EXPECT_EQ(Config().aaSamples, 4);
  Command(*dialog, kSetupAntiAliasList, kNotifySelectionConfirmed);
  EXPECT_EQ(Config().aaSamples, 2);

  // "None" is one sample, not zero.
  list.SetSelection(0);
  Command(*dialog, kSetupAntiAliasList, kNotifySelectionConfirmed);
  EXPECT_EQ(Config().aaSamples, 1);
}

// "Many" becomes index 3 after None, 2x and 4x; a confirmed entry that is not a number fails an
// assertion.
TEST_F(SetupDialogTest, AntiAliasingEntryThatIsNoNumberIsFatal) {
  auto dialog = Open();
  MemoryControl& list = *dialog->Find(kSetupAntiAliasList);
  list.AddString("Many");
  list.SetSelection(3);
  try {
    Command(*dialog, kSetupAntiAliasList, kNotifySelectionConfirmed);
    FAIL() << "no fatal error";
  } catch (const FatalException& e) {
    EXPECT_EQ(e.error.message, "Assert failed");
  }
}

TEST_F(SetupDialogTest, ChoosingAResolution) {
  auto dialog = Open();
  MemoryControl& list = *dialog->Find(kSetupResolutionList);
  // Index 1 of the sorted list is 1280x720, while the preselected size is still 1920x1200.
  list.SetSelection(1);
  Command(*dialog, kSetupResolutionList, 1);  // not confirmed yet
  EXPECT_EQ(std::make_pair(Config().width, Config().height), std::make_pair(1920, 1200));
  Command(*dialog, kSetupResolutionList, kNotifySelectionConfirmed);
  EXPECT_EQ(std::make_pair(Config().width, Config().height), std::make_pair(1280, 720));
}

// Init sends code 9 for ids 100, 102, 101, 103, 104 and 107 in that order, so preselected state
// reaches the configuration through the same command path a user would take. None of these ends
// the dialog.
TEST_F(SetupDialogTest, InitialisationConfirmsEachChoiceInOrder) {
  auto dialog = Open();
  std::vector<uintptr_t> commands;
  for (const auto& sent : dialog->Sent()) {
    if (sent.message == DialogMessage::Command) commands.push_back(sent.wparam);
  }
  const std::vector<uintptr_t> expected = {
      MakeCommand(100, 9), MakeCommand(102, 9), MakeCommand(101, 9),
      MakeCommand(103, 9), MakeCommand(104, 9), MakeCommand(107, 9)};
  EXPECT_EQ(commands, expected);
  EXPECT_FALSE(dialog->Ended());
}

TEST_F(SetupDialogTest, RunAtOnceWithTheDefaults) {
  // Without extras the sync-client box is absent; reading it as unchecked clears the configured 1.
  Config().syncClient = 1;  // the missing box reads as unchecked and clears it
  auto dialog = Open();
  Command(*dialog, kSetupRun, kNotifyClicked);
  ASSERT_TRUE(dialog->Ended());
  EXPECT_EQ(dialog->Result(), 1);
  EXPECT_EQ(Config().width, 1920);
  EXPECT_EQ(Config().height, 1200);
  EXPECT_EQ(Config().aaSamples, 4);
  EXPECT_EQ(Config().fullscreen, 1);
  EXPECT_EQ(Config().vsync, 1);
  EXPECT_EQ(Config().syncClient, 0);
  EXPECT_EQ(Config().dumpVideo, 0);
  EXPECT_STREQ(Config().syncHost, "127.0.0.1");
}

// Each case starts from a fresh configuration. Fullscreen is changed after Open and must survive
// the ending command, the result equals the command id, and only Get avi sets dumpVideo.
TEST_F(SetupDialogTest, CommandsThatEndTheDialog) {
  struct Case {
    unsigned id;
    intptr_t result;
    uint8_t dump_video;
  };
  // Escape and the close box arrive as the Quit command.
  const Case cases[] = {{kSetupRun, 1, 0}, {kSetupQuit, 2, 0}, {kSetupGetAvi, 106, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CreateSystemConfig(8, 1);
    auto dialog = Open();
    Config().fullscreen = 0;  // a later change the command must not undo
    Command(*dialog, c.id, kNotifyClicked);
    ASSERT_TRUE(dialog->Ended());
    EXPECT_EQ(dialog->Result(), c.result);
    EXPECT_EQ(Config().dumpVideo, c.dump_video);
    EXPECT_EQ(Config().fullscreen, 0);
  }
}

// A box is read on any notification code, 5 as well as a click, and each flip must land in its
// configuration field.
TEST_F(SetupDialogTest, CheckBoxesFollowTheirStateOnAnyCode) {
  auto dialog = Open(/*with_extras=*/true);
  struct Case {
    unsigned id;
    // A pointer to member lets one loop cover all three boxes.
    int32_t SystemConfig::*field;
  };
  const Case cases[] = {{kSetupFullscreenBox, &SystemConfig::fullscreen},
                        {kSetupVsyncBox, &SystemConfig::vsync},
                        {kSetupSyncClientBox, &SystemConfig::syncClient}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    MemoryControl& box = *dialog->Find(static_cast<int>(c.id));
    box.SetChecked(!box.Checked());
    const int32_t want = box.Checked() ? 1 : 0;
    Command(*dialog, c.id, 5);
    EXPECT_EQ(Config().*c.field, want);
    box.SetChecked(!box.Checked());
    Command(*dialog, c.id, kNotifyClicked);
    EXPECT_EQ(Config().*c.field, 1 - want);
  }
}

// An unknown ratio selects 21:9 and is logged, but the configured ratio stays as it was. The sync
// box and the host field are filled from the configuration.
TEST_F(SetupDialogTest, ControlsOutsideTheTemplateWhenPresent) {
  struct Case {
    int32_t w, h;
    const char* selected;
    bool logged;
  };
  const Case cases[] = {
      {4, 3, "4:3", false},    {16, 9, "16:9", false}, {16, 10, "16:10", false},
      {21, 9, "21:9", false},  {5, 4, "21:9", true},   {9, 21, "21:9", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    CreateSystemConfig(8, 1);
    Config().aspectW = c.w;
    Config().aspectH = c.h;
    Config().syncClient = 1;
    testing::internal::CaptureStdout();
    auto dialog = Open(/*with_extras=*/true);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(dialog->Find(kSetupAspectList)->Strings(),
              (std::vector<std::string>{"4:3", "16:9", "16:10", "21:9"}));
    EXPECT_EQ(dialog->Find(kSetupAspectList)->SelectionText(), c.selected);
    EXPECT_EQ(log.find(fmt::format("Unrecognized aspect ratio {}:{}, setting default", c.w, c.h)) !=
                  std::string::npos,
              c.logged);
    // The aspect list is never read back; the picture keeps the production's ratio.
    EXPECT_EQ(std::make_pair(Config().aspectW, Config().aspectH), std::make_pair(c.w, c.h));
    EXPECT_TRUE(dialog->Find(kSetupSyncClientBox)->Checked());
    EXPECT_EQ(Config().syncClient, 1);
    EXPECT_EQ(dialog->Find(kSetupSyncHostField)->Text(), "127.0.0.1");
  }
}

TEST_F(SetupDialogTest, HostTextLengthLimit) {
  auto dialog = Open(/*with_extras=*/true);
  MemoryControl& field = *dialog->Find(kSetupSyncHostField);

  // 254 characters are accepted; the test uses 0x300 as the field's notification code.
  const std::string longest(254, 'h');
  field.SetText(longest);
  Command(*dialog, kSetupSyncHostField, 0x300);
  EXPECT_EQ(std::string(Config().syncHost), longest);

  // One more character is fatal, and the previous host stays in the configuration.
  field.SetText(std::string(255, 'h'));
  try {
    Command(*dialog, kSetupSyncHostField, 0x300);
    FAIL() << "no fatal error";
  } catch (const FatalException& e) {
    EXPECT_EQ(e.error.message, "IP address string too big for string buffer!");
  }
  EXPECT_EQ(std::string(Config().syncHost), longest);
}

// Only the command itself reads the field, and an absent field yields an empty host.
TEST_F(SetupDialogTest, MissingHostFieldReadsAsEmpty) {
  auto dialog = Open();
  EXPECT_STREQ(Config().syncHost, "127.0.0.1");  // nothing asks the missing field on its own
  Command(*dialog, kSetupSyncHostField, 0x300);
  EXPECT_STREQ(Config().syncHost, "");
}

// Unknown ids and messages other than Command change no configuration and do not end the dialog;
// unknown commands are logged with their packed value.
TEST_F(SetupDialogTest, UnrecognisedCommandsOnlyLog) {
  testing::internal::CaptureStdout();
  auto dialog = Open();
  std::string log = testing::internal::GetCapturedStdout();
  // The confirmation sent for the aspect list is the only unrecognised one at start.
  EXPECT_NE(log.find("Unrecognized command 589928, HIWORD 9, LOWORD 104"), std::string::npos)
      << log;

  const auto before = ConfigSnapshot();
  testing::internal::CaptureStdout();
  Command(*dialog, 999, 3);
  Command(*dialog, 0, 0);
  dialog->Send(DialogMessage::Other, MakeCommand(kSetupRun, 0), 0);
  log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find(fmt::format("Unrecognized command {}, HIWORD 3, LOWORD 999",
                                 MakeCommand(999, 3))),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Unrecognized command 0, HIWORD 0, LOWORD 0"), std::string::npos) << log;
  EXPECT_EQ(ConfigSnapshot(), before);
  EXPECT_FALSE(dialog->Ended());
}

// A pack holding a song and a shader is written into the entered folder. Get mp3 switches the
// service to read mode and writes only the song to the working folder; after the pack file is
// deleted, a second export still works from memory.
TEST_F(SetupDialogTest, GetMp3ExportsEachTimeFromOnePackRead) {
  testsupport::TempDir dir(/*enter=*/true);
  const std::string song = "ID3 not really a song";
  ResetDataFileService();
  SetDataFileMode(DataFileModeWrite);
  AddDataFileEntry({"data/music/song.mp3", std::vector<unsigned char>(song.begin(), song.end())});
  AddDataFileEntry({"data/shaders/a.frag", {'x'}});
  WriteDataFile("data.zdr");
  ResetDataFileService();

  // Message boxes would wait for someone to press OK.
  const char* had = std::getenv("OXTRELLE_UNATTENDED");
  const std::string previous = had ? had : "";
  // The variable is set for the test and restored afterwards exactly as found, unset or with its
  // earlier value.
  setenv("OXTRELLE_UNATTENDED", "1", 1);

  auto dialog = Open();
  Command(*dialog, kSetupGetMp3, kNotifyClicked);
  EXPECT_EQ(GetDataFileMode(), DataFileModeRead);
  EXPECT_EQ(testsupport::ReadAll(dir / "song.mp3"),
            std::vector<unsigned char>(song.begin(), song.end()));
  EXPECT_FALSE(std::filesystem::exists(dir / "a.frag"));

  // The second export works from the pack already in memory.
  std::filesystem::remove(dir / "song.mp3");
  std::filesystem::remove(dir / "data.zdr");
  Command(*dialog, kSetupGetMp3, kNotifyClicked);
  EXPECT_TRUE(std::filesystem::exists(dir / "song.mp3"));
  EXPECT_FALSE(dialog->Ended());

  if (had) {
    setenv("OXTRELLE_UNATTENDED", previous.c_str(), 1);
  } else {
    unsetenv("OXTRELLE_UNATTENDED");
  }
  ResetDataFileService();
}

// A single & becomes _, && becomes a literal &, an underscore is doubled, and a trailing & is
// dropped.
TEST(SetupDialogMnemonics, AmpersandMarksBecomeGtkMarks) {
  const std::pair<const char*, const char*> cases[] = {
      {"&Run", "_Run"},           {"Get &mp3", "Get _mp3"}, {"Fish && chips", "Fish & chips"},
      {"snake_case", "snake__case"}, {"trailing&", "trailing"}, {"plain", "plain"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(platform::ToGtkMnemonic(in), out) << in;
}

}  // namespace
