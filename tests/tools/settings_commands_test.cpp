// zintor help, get/set with their checks, camera selection and listing.
#include <algorithm>
#include <cmath>

#include "cli_runner.h"

namespace {

// The value of NAME in NAME=VALUE output lines; empty when absent.
std::string Value(const std::string& out, const std::string& name) {
  // The "=" in the prefix keeps "gain" from matching "gain-red=70". For "brightness=-12" the value
  // starts at 10 + 1 = 11, giving "-12".
  const std::string line = LineStarting(out, name + "=");
  // The empty check has to come first: substr with a start past the end throws std::out_of_range.
  return line.empty() ? "" : line.substr(name.size() + 1);
}

// The columns of camera `number`'s row in the list: number, name, model, size.
std::vector<std::string> ListRow(const std::string& out, int number) {
  // The space after the number keeps camera 3 from matching a row that starts with 30.
  std::vector<std::string> words = Words(LineStarting(out, std::to_string(number) + " "));
  // Cuts columns after the fourth. Without the min, a shorter row would be padded with empty
  // strings and look like a full one.
  words.resize(std::min<size_t>(words.size(), 4));
  return words;
}

using HelpTest = CliTest;

TEST_F(HelpTest, EveryLevelHasHelp) {
  const CliResult top = Run({"--help"});
  EXPECT_EQ(top.status, 0);
  for (const char* command : {"list", "info", "get", "set", "snapshot", "record", "preview", "dialog", "mask"})
    EXPECT_NE(top.out.find(command), std::string::npos) << command;
  // Mixes both spellings, -h and --help, and includes "mask dark", which sits one level deeper
  // than the other commands.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"set", "--help"}, {"snapshot", "-h"}, {"record", "--help"}, {"mask", "dark", "--help"}, {"dialog", "-h"}}) {
    const CliResult help = Run(args);
    EXPECT_EQ(help.status, 0) << args[0];
    EXPECT_NE(help.out.find("Usage"), std::string::npos) << args[0];
  }
  // The help of set must also name the settings themselves; exposure-ms stands in for the list.
  EXPECT_NE(Run({"set", "--help"}).out.find("exposure-ms"), std::string::npos);
}

TEST_F(HelpTest, MissingSubcommandIsAUsageError) {
  const CliResult result = Run({});
  EXPECT_NE(result.status, 0);
}

using SettingsTest = CliTest;

TEST_F(SettingsTest, ExposureSetInOneProcessIsReadInTheNext) {
  const CliResult set = Run({"set", "exposure-ms=20"});
  ASSERT_EQ(set.status, 0) << set.err;
  // std::stod throws on an empty string, so a missing exposure-ms line ends the test here.
  const double stored = std::stod(Value(set.out, "exposure-ms"));
  // Whole sensor lines: the stored time is at most one line (well under 1 ms) short of the request.
  EXPECT_LE(stored, 20.0);
  // Together with the upper bound this accepts 19 < stored <= 20: rounding down to whole lines
  // passes, rounding up past the request does not.
  EXPECT_GT(stored, 19.0);

  const CliResult get = Run({"get", "exposure-ms", "exposure-lines"});
  ASSERT_EQ(get.status, 0) << get.err;
  // Compared as text, so the second process must print exactly the digits the first one reported.
  EXPECT_EQ(Value(get.out, "exposure-ms"), Value(set.out, "exposure-ms"));
  const int lines = std::stoi(Value(get.out, "exposure-lines"));
  EXPECT_NE(lines, 2600) << "the default exposure was not replaced";
}

TEST_F(SettingsTest, StoredGroupsSurviveAndFormatDoesNot) {
  // Four settings expected to persist and one, color-mode, that is not. The command still succeeds
  // as a whole; the exception is only announced on the error stream.
  const CliResult set = Run({"set", "brightness=-12", "gain-red=70", "mirror-h=on", "gray-offset-b=5", "color-mode=8"});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_NE(set.err.find("color-mode is video format"), std::string::npos) << set.err;
  const CliResult get = Run({"get", "brightness", "gain-red", "mirror-h", "gray-offset-b", "color-mode"});
  ASSERT_EQ(get.status, 0) << get.err;
  EXPECT_EQ(Value(get.out, "brightness"), "-12");
  EXPECT_EQ(Value(get.out, "gain-red"), "70");
  // Set as "on" but read back as 1: get prints the number, not the word that was typed.
  EXPECT_EQ(Value(get.out, "mirror-h"), "1");
  EXPECT_EQ(Value(get.out, "gray-offset-b"), "5");
  // Release stores no video format: the next process starts with the stored 24 bits.
  EXPECT_EQ(Value(get.out, "color-mode"), "24");
}

TEST_F(SettingsTest, GetWithoutNamesPrintsEverySetting) {
  const CliResult get = Run({"get"});
  ASSERT_EQ(get.status, 0) << get.err;
  for (const char* name : {"exposure-ms", "gain", "window", "color-mode", "subsample", "clock", "wait-time",
                           "auto-iris", "gamma", "bayer-gain-blue", "gray-gain-g2", "mask-filter"})
    EXPECT_FALSE(Value(get.out, name).empty()) << name;
  // With nothing set before, the window is the whole sensor, starting at 0,0.
  EXPECT_EQ(Value(get.out, "window"), "0,0,3856,2764");
}

// One refused argument and the text its error must contain. The text is searched for, not compared
// whole, so a message may be cut short, as for subsample.
struct BadValue {
  const char* assignment;
  const char* message;
};

TEST_F(SettingsTest, BadValuesAreRefusedWithAClearMessageAndChangeNothing) {
  // A starting value other than -7, so that the -7 read at the end can only come from the refused
  // commands.
  ASSERT_EQ(Run({"set", "brightness=3"}).status, 0);
  // Most numeric cases sit one step past a limit: 256 for 255, 128 for 127, 0 for 1, and a width
  // of 3857 on a 3856 sensor. The rest are malformed text, an unknown name and an argument with no
  // "=".
  const BadValue cases[] = {
      {"brightness=256", "brightness: 256 is out of range -255..255"},
      {"sharpness=-1", "sharpness: -1 is out of range 0..30"},
      {"gain=128", "gain: 128 is out of range 0..127"},
      {"exposure-lines=0", "exposure-lines: 0 is out of range 1..16383"},
      {"gain=abc", "gain: 'abc' is not a whole number"},
      {"exposure-ms=100000", "exposure-ms: 100000 ms is out of range"},
      {"exposure-ms=fast", "exposure-ms: 'fast' is not a number"},
      {"color-mode=12", "color-mode: '12' is not one of 8, 16, 24, 32, 48, 64"},
      {"subsample=3", "subsample: '3' is not one of"},
      {"window=0,0,3857,10", "window: 0,0,3857,10 does not fit the 3856 x 2764 sensor"},
      {"window=1,2,3", "window: '1,2,3' is not X,Y,W,H"},
      {"auto-iris=3", "auto-iris: '3' is not one of 0 (off), 1 (exposure), 2 (gain)"},
      {"wait-time=-1", "wait-time: -1 is out of range"},
      {"nosuch=1", "unknown setting 'nosuch'"},
      {"brightness", "'brightness' is not NAME=VALUE"},
  };
  for (const BadValue& bad : cases) {
    // The valid assignment comes first on purpose: it is applied before the bad one is reached,
    // although the command as a whole fails.
    const CliResult result = Run({"set", "brightness=-7", bad.assignment});
    // The exact status is checked here, where other failure tests accept anything but 0.
    EXPECT_EQ(result.status, 2) << bad.assignment;
    EXPECT_NE(result.err.find(bad.message), std::string::npos) << bad.assignment << ": " << result.err;
  }
  // Settings apply in order: the good value before each refused one was stored, nothing else changed.
  EXPECT_EQ(Value(Run({"get", "brightness"}).out, "brightness"), "-7");
}

TEST_F(SettingsTest, MissingCameraIsReportedClearly) {
  const std::map<std::string, std::string> none{{"ZINTOR_SIM_SLOTS", "none"}};
  for (const char* command : {"info", "get", "snapshot"}) {
    std::vector<std::string> args{command};
    // Snapshot also gets an output file, so that the missing camera is what it fails on and not a
    // missing option.
    if (std::string(command) == "snapshot") args.insert(args.end(), {"-o", Path("x.bmp")});
    const CliResult result = Run(args, none);
    EXPECT_NE(result.status, 0) << command;
    EXPECT_NE(result.err.find("no camera at number 0 (cameras present: none)"), std::string::npos) << result.err;
  }
  // An empty list is an answer, not an error: the status stays 0, unlike for the commands that
  // need a camera.
  const CliResult list = Run({"list"}, none);
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("no camera attached"), std::string::npos);
  const CliResult absent = Run({"-c", "5", "info"});
  EXPECT_NE(absent.status, 0);
  // The 0 in brackets is the number of the one camera present, not a count; with no camera the
  // text is "none".
  EXPECT_NE(absent.err.find("no camera at number 5 (cameras present: 0)"), std::string::npos) << absent.err;
  // Camera numbers run from 0 to 31, so 32 is the first one outside the range.
  EXPECT_NE(Run({"-c", "32", "info"}).status, 0);
}

TEST_F(SettingsTest, ListShowsEveryCameraWithItsName) {
  // A gap between the slots shows that rows carry the slot number and not a running index.
  const CliResult list = Run({"list"}, {{"ZINTOR_SIM_SLOTS", "0,3"}});
  ASSERT_EQ(list.status, 0) << list.err;
  using Row = std::vector<std::string>;
  // The suffix in the name is one above the camera number: 0 gives _01 and 3 gives _04. The
  // parentheses around Row{...} are needed because the macro would otherwise split its arguments
  // at the commas inside the braces.
  EXPECT_EQ(ListRow(list.out, 0), (Row{"0", "Zintor7200KV-NXR_01", "7200KV-NXR", "3856x2764"})) << list.out;
  EXPECT_EQ(ListRow(list.out, 3), (Row{"3", "Zintor7200KV-NXR_04", "7200KV-NXR", "3856x2764"})) << list.out;
  EXPECT_NE(list.out.find("2 camera(s)"), std::string::npos);
}

TEST_F(SettingsTest, CameraOptionSelectsWhoseSettingsChange) {
  const std::map<std::string, std::string> two{{"ZINTOR_SIM_SLOTS", "0,3"}};
  ASSERT_EQ(Run({"-c", "3", "set", "brightness=33"}, two).status, 0);
  // Here -c follows the subcommand, while the set above has it in front; both places must work.
  EXPECT_EQ(Value(Run({"get", "brightness", "-c", "3"}, two).out, "brightness"), "33");
  // Without -c the command uses camera 0, whose brightness must still be the default 0.
  EXPECT_EQ(Value(Run({"get", "brightness"}, two).out, "brightness"), "0");
  const CliResult info = Run({"-c", "3", "info"}, two);
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("camera   3: Zintor7200KV-NXR_04"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("brightness 33"), std::string::npos) << info.out;
}

TEST_F(SettingsTest, InfoShowsReadableUnits) {
  const CliResult info = Run({"info"});
  ASSERT_EQ(info.status, 0) << info.err;
  // Six words are expected: the label at index 0, the line count at 1, the time at 4 and its unit
  // at 5. The size is asserted first because the checks below index into the row.
  const std::vector<std::string> exposure = Words(LineStarting(info.out, "exposure "));
  ASSERT_EQ(exposure.size(), 6u) << info.out;
  EXPECT_EQ(exposure[1], "2600");
  EXPECT_GT(std::stod(exposure[4]), 0.0);
  // Counts from the decimal point on: a point and three digits make 4 characters.
  EXPECT_EQ(exposure[4].substr(exposure[4].find('.')).size(), 4u) << "milliseconds with three decimals";
  EXPECT_EQ(exposure[5], "ms");
  const std::string timing = LineStarting(info.out, "timing ");
  // Any of the three clocks passes; the test checks the unit and wording, not which clock is in
  // use.
  EXPECT_TRUE(timing.find("pixel clock now 12 MHz") != std::string::npos ||
              timing.find("pixel clock now 24 MHz") != std::string::npos ||
              timing.find("pixel clock now 48 MHz") != std::string::npos)
      << timing;
  EXPECT_NE(info.out.find("window 3856 x 2764 at (0, 0)"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("sub-sampling 0: frames 3856 x 2764"), std::string::npos) << info.out;
}

}  // namespace
