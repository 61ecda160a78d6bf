/*
 * Checks the registry-like settings store, which keeps a tree of keys and values in one text file.
 * Writes go through a key, either saved directly or gathered in a transaction whose commit
 * replaces the file. The tests read the file back through keys or through the parser, and also
 * plant cut, damaged, oversized and unreadable files. For concurrent saves the program starts
 * copies of itself as writer processes, told what to do through an environment variable. The tests
 * share the process environment, which decides where the file is, so one that changes it must put
 * it back.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/named_pipe.h"
#include "settings/isolated_registry.h"

extern char** environ;

namespace {

using platform::SettingsKey;
using platform::SettingsTransaction;
using platform::SettingsTree;

// Carries "writer:rounds" to a child process, for example "1:60". As a compile-time constant it is
// already valid when g_writerProcess is initialised.
constexpr const char* kWriterVariable = "ZINTOR_TEST_SETTINGS_WRITER";
// The key all writers share. Each keeps its last round in it under a value name of its own, so a
// save that overwrote another writer's work would show up here.
constexpr const char* kHammerRoot = "Software\\Qormex\\Hammer";
constexpr int kHammerRounds = 60;

// Writer 0 in round 5 gets Software\Qormex\Hammer\Writer0\Key_5, so no two saves create the same
// key.
std::string WriterKey(int writer, int round) {
  return std::string(kHammerRoot) + "\\Writer" + std::to_string(writer) + "\\Key_" + std::to_string(round);
}

std::string LastValueName(int writer) { return "Writer" + std::to_string(writer) + "Last"; }

// One writer of the hammering test: every round saves a key of its own and
// a value in a key both writers share.
bool RunWriter(int writer, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    // A new batch per round puts both values into a single commit. The commit has to keep what
    // other writers saved in the meantime, or their keys would be lost.
    SettingsTransaction batch;
    auto own = SettingsKey::Create(WriterKey(writer, round), batch);
    auto shared = SettingsKey::Create(kHammerRoot, batch);
    if (!own || !shared) return false;
    own->WriteDword("Round", round);
    shared->WriteDword(LastValueName(writer), round);
    if (!batch.Commit()) return false;
  }
  return true;
}

// The test program runs itself as a writer process when asked to; this runs
// before main, so the child never enters the test framework.
const bool g_writerProcess = [] {
  // Without the variable this is an ordinary test run and the flag is false. With it the process
  // ends here with 0 for success, 1 for a failed save or 2 for a request it cannot parse, so the
  // flag is never true in a running test.
  const char* request = std::getenv(kWriterVariable);
  if (request == nullptr) return false;
  int writer = 0, rounds = 0;
  if (std::sscanf(request, "%d:%d", &writer, &rounds) != 2) std::_Exit(2);
  std::_Exit(RunWriter(writer, rounds) ? 0 : 1);
}();

// Starts this same program with the current environment plus the writer request. The copied
// environment also hands on the settings location, so the child saves to the file the test looks
// at. Returns -1 when the start fails.
pid_t SpawnWriter(int writer, int rounds) {
  std::vector<std::string> variables;
  for (char** e = environ; *e; ++e) variables.emplace_back(*e);
  variables.push_back(std::string(kWriterVariable) + "=" + std::to_string(writer) + ":" + std::to_string(rounds));
  std::vector<char*> envp;
  // Pointers are taken only after the last string has been added, since a growing vector moves its
  // strings and would leave earlier pointers dangling.
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  // On Linux this link names the running executable, wherever it was built or started from.
  char exe[] = "/proc/self/exe";
  char* argv[] = {exe, nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, exe, nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

// Exit status of the child, or -1 when it did not end in time (it is killed then).
int WaitChild(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    int status = 0;
    // WNOHANG makes this a poll, so the deadline below is looked at between tries. A child ended
    // by a signal also gives -1, since it has no exit status.
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

SettingsTree ParseFile(const std::string& text, bool* damaged) { return SettingsTree::Parse(text, damaged); }

// A file replaced by a new one gets another inode number, while a file left alone keeps its own.
// Comparing the numbers shows whether a save took place. 0 means there is no file.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

int32_t ReadDwordOr(std::string_view keyPath, std::string_view name, int32_t fallback) {
  auto key = SettingsKey::Open(keyPath);
  // A failed read leaves its destination alone, so the fallback is returned for a missing key, a
  // missing value and a value of the wrong size alike.
  int32_t value = fallback;
  if (key) key->ReadDword(name, value);
  return value;
}

using SettingsStoreTest = IsolatedRegistry;

TEST_F(SettingsStoreTest, OpenFailsOnMissingKeyAndCreateMakesEveryLevel) {
  EXPECT_FALSE(SettingsKey::Open("Software\\Qormex\\Zintor"));
  EXPECT_FALSE(platform::FileExists(path_)) << "opening for reading must not create the file";
  ASSERT_TRUE(SettingsKey::Create("Software\\Qormex\\Zintor\\Camera_00"));
  // Creating the deepest key must make its three ancestors openable too.
  for (const char* level : {"Software", "Software\\Qormex", "Software\\Qormex\\Zintor",
                            "Software\\Qormex\\Zintor\\Camera_00"}) {
    EXPECT_TRUE(SettingsKey::Open(level)) << level;
  }
  EXPECT_NE(ReadText().find("[Software\\Qormex\\Zintor\\Camera_00]\n"), std::string::npos) << ReadText();
}

TEST_F(SettingsStoreTest, ValuesSurviveInTheTextFile) {
  const double exposure = 1.5;
  {
    auto key = SettingsKey::Create("Software\\Qormex\\Values");
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->WriteDword("Answer", 42));
    EXPECT_TRUE(key->WriteDword("Negative", -2));
    EXPECT_TRUE(key->WriteBinary("ExposureEx", &exposure, sizeof exposure));
    // Quote and backslash are special in the file's quoted names, so this name survives only if
    // writing and reading agree on how to escape them.
    EXPECT_TRUE(key->WriteDword("Quote\"And\\Slash", 7));
    int32_t own = 0;
    EXPECT_TRUE(key->ReadDword("Answer", own)) << "a key reads back what it wrote";
    EXPECT_EQ(own, 42);
  }
  const std::string text = ReadText();
  // A dword is stored as eight hex digits of its 32-bit pattern: 42 is 0000002a and -2 is
  // fffffffe. Binary data is stored byte by byte in memory order, so the double 1.5
  // (0x3FF8000000000000) ends in f8,3f on a little-endian machine.
  EXPECT_NE(text.find("\"Answer\"=dword:0000002a\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Negative\"=dword:fffffffe\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"ExposureEx\"=hex:00,00,00,00,00,00,f8,3f\n"), std::string::npos) << text;

  auto key = SettingsKey::Open("software\\QORMEX\\values");
  ASSERT_TRUE(key) << "key names ignore case";
  int32_t value = 0;
  EXPECT_TRUE(key->ReadDword("answer", value));
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(key->ReadDword("Negative", value));
  EXPECT_EQ(value, -2);
  EXPECT_TRUE(key->ReadDword("Quote\"And\\Slash", value));
  EXPECT_EQ(value, 7);
  double read = 0.0;
  EXPECT_TRUE(key->ReadBinary("ExposureEx", &read, sizeof read));
  EXPECT_EQ(read, exposure);
}

TEST_F(SettingsStoreTest, ReadsOfMissingOrMissizedValuesLeaveTheDestination) {
  {
    auto key = SettingsKey::Create("Software\\Sizes");
    ASSERT_TRUE(key);
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    key->WriteBinary("Eight", eight, sizeof eight);
    key->WriteDword("Four", 4);
  }
  auto key = SettingsKey::Open("Software\\Sizes");
  ASSERT_TRUE(key);
  // The -99 and the -1.0 below are marks that must survive the failed reads. A stored size has to
  // match the wanted one exactly: eight bytes are not cut down to a dword, and four do not fill
  // part of a double.
  int32_t dword = -99;
  EXPECT_FALSE(key->ReadDword("Missing", dword));
  EXPECT_FALSE(key->ReadDword("Eight", dword));
  EXPECT_EQ(dword, -99);
  double binary = -1.0;
  EXPECT_FALSE(key->ReadBinary("Four", &binary, sizeof binary));
  EXPECT_EQ(binary, -1.0);
}

TEST_F(SettingsStoreTest, SubkeysAreTheDirectChildrenOnly) {
  // "Root 2" sorts between "Root" and "Root\..." and must not cut the walk short.
  for (const char* path : {"Root\\Size_00", "Root\\Size_00\\Deep", "Root 2\\Other", "Root\\Size_01", "Root\\Gain"}) {
    ASSERT_TRUE(SettingsKey::Create(path)) << path;
  }
  auto root = SettingsKey::Open("Root");
  ASSERT_TRUE(root);
  // Names come back sorted and without their parent's path. Deep is a grandchild and Other belongs
  // to "Root 2", so neither is listed.
  EXPECT_EQ(root->SubkeyNames(), (std::vector<std::string>{"Gain", "Size_00", "Size_01"}));
  EXPECT_TRUE(root->HasSubkey("size_01"));
  EXPECT_FALSE(root->HasSubkey("Size_02"));
  EXPECT_FALSE(root->OpenSubkey("Deep"));
  auto size = root->OpenSubkey("Size_00");
  ASSERT_TRUE(size);
  EXPECT_EQ(size->path(), "Root\\Size_00");

  // The deletion takes the whole subtree but must stop at the separator: "Root 2" also begins with
  // "Root" and is a different key.
  EXPECT_TRUE(platform::DeleteSettingsTree("Root"));
  EXPECT_FALSE(SettingsKey::Open("Root"));
  EXPECT_FALSE(SettingsKey::Open("Root\\Size_00\\Deep"));
  EXPECT_TRUE(SettingsKey::Open("Root 2\\Other")) << "a sibling survives the deletion";
}

TEST_F(SettingsStoreTest, InvalidNamesAreRefused) {
  // One character over the limit for a single name; the 255 characters further down are accepted.
  const std::string longName(256, 'k');
  for (const std::string& path : {std::string(), std::string("\\Lead"), std::string("Trail\\"),
                                  std::string("Double\\\\Sep"), std::string("New\nLine"), longName}) {
    EXPECT_FALSE(SettingsKey::Create(path)) << path;
    EXPECT_FALSE(SettingsKey::Open(path)) << path;
  }
  auto key = SettingsKey::Create("Software\\Names");
  ASSERT_TRUE(key);
  EXPECT_FALSE(key->WriteDword("", 1));
  EXPECT_FALSE(key->WriteDword("Bad\nName", 1));
  // A subkey name is a single level, so a separator inside it is refused instead of creating two
  // levels.
  EXPECT_FALSE(key->CreateSubkey("A\\B"));
  EXPECT_TRUE(SettingsKey::Create(std::string(255, 'k')));
  bool damaged = true;
  // Parsing the saved file without damage shows that the refused names left no broken line in it.
  ParseFile(ReadText(), &damaged);
  EXPECT_FALSE(damaged);
}

TEST_F(SettingsStoreTest, OpenKeysAreCounted) {
  // The key returned here is a temporary that ends with the statement, which is why the count
  // below starts from zero.
  ASSERT_TRUE(SettingsKey::Create("Software\\Counted"));
  EXPECT_EQ(platform::OpenSettingsKeyCount(), 0);
  {
    auto key = SettingsKey::Open("Software\\Counted");
    EXPECT_EQ(platform::OpenSettingsKeyCount(), 1);
    auto moved = std::move(*key);
    key.reset();
    EXPECT_EQ(platform::OpenSettingsKeyCount(), 1) << "a moved-from key holds nothing";
    // A failed open must not raise the count.
    auto child = moved.OpenSubkey("Missing");
    EXPECT_EQ(platform::OpenSettingsKeyCount(), 1);
  }
  EXPECT_EQ(platform::OpenSettingsKeyCount(), 0);
}

TEST_F(SettingsStoreTest, LocationFollowsTheEnvironment) {
  const std::string first = (dir_ / "first.reg").string();
  const std::string second = (dir_ / "sub" / "second.reg").string();
  ::setenv("ZINTOR_REGISTRY", first.c_str(), 1);
  // The location is looked up anew for each operation, so changing the variable between two calls
  // switches files within one process.
  SettingsKey::Create("Software\\First")->WriteDword("N", 1);
  ::setenv("ZINTOR_REGISTRY", second.c_str(), 1);
  SettingsKey::Create("Software\\Second")->WriteDword("N", 2);
  EXPECT_FALSE(SettingsKey::Open("Software\\First"));
  EXPECT_NE(ReadText(second).find("[Software\\Second]"), std::string::npos);
  EXPECT_EQ(ReadText(first).find("[Software\\Second]"), std::string::npos);

  const char* savedHome = std::getenv("HOME");
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  // Copies are needed because the setenv calls below may invalidate the pointers that getenv
  // returned.
  const std::string home = savedHome ? savedHome : "";
  const std::string config = savedConfig ? savedConfig : "";
  ::unsetenv("ZINTOR_REGISTRY");
  ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  EXPECT_EQ(platform::SettingsFilePath(), (dir_ / "config" / "zintor" / "registry.reg").string());
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
  ::setenv("HOME", (dir_ / "home").c_str(), 1);
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules demand, and the path falls back to
  // .config under HOME, just as when the variable is not set.
  EXPECT_EQ(platform::SettingsFilePath(), (dir_ / "home" / ".config" / "zintor" / "registry.reg").string());
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(platform::SettingsFilePath(), (dir_ / "home" / ".config" / "zintor" / "registry.reg").string());
  savedHome ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
  if (savedConfig) ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::setenv("ZINTOR_REGISTRY", path_.c_str(), 1);
}

TEST_F(SettingsStoreTest, TransactionSavesInOneReplacementOrNotAtAll) {
  {
    // Goes out of scope without a commit, which must discard the key and its value.
    SettingsTransaction dropped;
    auto key = SettingsKey::Create("Software\\Batch\\Dropped", dropped);
    ASSERT_TRUE(key);
    key->WriteDword("Value", 1);
  }
  EXPECT_FALSE(platform::FileExists(path_)) << "an uncommitted batch writes nothing";

  SettingsTransaction batch;
  auto key = SettingsKey::Create("Software\\Batch\\Camera_00", batch);
  ASSERT_TRUE(key);
  // A subkey made through a key of the batch belongs to the same batch, so the single commit below
  // saves both levels and all ten values.
  auto gain = key->CreateSubkey("Gain");
  ASSERT_TRUE(gain);
  for (int i = 0; i < 10; ++i) gain->WriteDword("V" + std::to_string(i), i);
  EXPECT_FALSE(SettingsKey::Open("Software\\Batch")) << "nothing is visible before the commit";
  ASSERT_TRUE(batch.Commit());
  EXPECT_EQ(ReadDwordOr("Software\\Batch\\Camera_00\\Gain", "V9", -1), 9);
  EXPECT_FALSE(SettingsKey::Open("Software\\Batch\\Dropped"));

  // Saving values that are already stored leaves the file alone.
  const ino_t before = InodeOf(path_);
  SettingsTransaction same;
  auto again = SettingsKey::Create("Software\\Batch\\Camera_00\\Gain", same);
  for (int i = 0; i < 10; ++i) again->WriteDword("V" + std::to_string(i), i);
  ASSERT_TRUE(same.Commit());
  // The same inode shows that the file was not even rewritten with equal contents.
  EXPECT_EQ(InodeOf(path_), before);
  SettingsKey::Create("Software\\Batch\\Camera_00\\Gain")->WriteDword("V0", 100);
  EXPECT_NE(InodeOf(path_), before) << "a change replaces the file";
}

TEST_F(SettingsStoreTest, FileCutAnywhereLoadsOnlyCompleteEntries) {
  {
    SettingsTransaction batch;
    auto gain = SettingsKey::Create("Software\\Qormex\\Camera_00\\Gain", batch);
    auto filter = SettingsKey::Create("Software\\Qormex\\Camera_00\\Filter", batch);
    for (int i = 0; i < 4; ++i) gain->WriteDword("G" + std::to_string(i), 0x11111111 * (i + 1));
    const double exposure = -3.25;
    gain->WriteBinary("ExposureEx", &exposure, sizeof exposure);
    for (int i = 0; i < 4; ++i) filter->WriteDword("F" + std::to_string(i), 100 + i);
    ASSERT_TRUE(batch.Commit());
  }
  const std::string full = ReadText();
  bool damaged = true;
  const SettingsTree whole = ParseFile(full, &damaged);
  // The uncut text has to parse as sound, since it is the reference for all the cuts below.
  ASSERT_FALSE(damaged);

  // For every cut, a value is either absent or exactly what was written, and
  // every value whose line ended before the cut is there.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    const std::string part = full.substr(0, cut);
    const SettingsTree tree = ParseFile(part, &damaged);
    // A cut counts as damage exactly when the last line lacks its newline. The empty text at cut 0
    // is sound.
    EXPECT_EQ(damaged, cut > 0 && full[cut - 1] != '\n') << "cut at " << cut;
    for (const std::string keyPath : {"Software\\Qormex\\Camera_00\\Gain", "Software\\Qormex\\Camera_00\\Filter"}) {
      for (const char* name : {"G0", "G1", "G2", "G3", "ExposureEx", "F0", "F1", "F2", "F3"}) {
        const platform::SettingsValue* expected = whole.FindValue(keyPath, name);
        const platform::SettingsValue* loaded = tree.FindValue(keyPath, name);
        // The G names and ExposureEx exist only under Gain and the F names only under Filter. The
        // other pairings must stay absent at every cut.
        if (expected == nullptr) {
          EXPECT_EQ(loaded, nullptr);
          continue;
        }
        const std::string line = "\"" + std::string(name) + "\"=";
        // The search runs from the key's header to the value's line and then to its newline, which
        // gives the position where this entry is complete.
        const size_t lineEnd = full.find('\n', full.find(line, full.find("[" + keyPath + "]")));
        // The newline itself has to be inside the part: with cut == lineEnd it is missing, and the
        // value may then be absent.
        if (lineEnd < cut) {
          ASSERT_NE(loaded, nullptr) << name << " cut at " << cut;
        }
        if (loaded) {
          EXPECT_EQ(loaded->data, expected->data) << name << " cut at " << cut;
        }
      }
    }
  }
}

TEST_F(SettingsStoreTest, TruncatedFileOnDiskLoadsTheCompleteEntries) {
  WriteText(
      "REGEDIT4\n\n[Software\\Cut]\n\"Whole\"=dword:0000002a\n\"Cut\"=dword:000000");
  // 0x2a is 42. The second line stops after six of its eight digits, so it is dropped instead of
  // being read as a shorter number.
  EXPECT_EQ(ReadDwordOr("Software\\Cut", "Whole", -1), 42);
  EXPECT_EQ(ReadDwordOr("Software\\Cut", "Cut", -1), -1);
}

TEST_F(SettingsStoreTest, DamagedFileIsReadAndKeptAsideBeforeItIsReplaced) {
  // Mixes sound lines with several kinds of damage: a value before any key, unparsable lines,
  // malformed numbers, an unclosed key line and zero bytes. Entries after the damage must still
  // load. The explicit length of 5 is needed because a string built from the bare literal would
  // stop at its first zero byte.
  const std::string damagedText = std::string(
                                      "\"Orphan\"=dword:00000001\n"
                                      "[Software\\Good]\n"
                                      "\"Kept\"=dword:00000005\n"
                                      "garbage line\n"
                                      "\"BadDword\"=dword:xyz\n"
                                      "\"ShortDword\"=dword:123\n"
                                      "\"BadHex\"=hex:0g,00\n"
                                      "\"Text\"=\"a string\"\n"
                                      "[Software\\Unclosed\n"
                                      "\"AfterBadKey\"=dword:00000002\n") +
                                  std::string("\0\0\0\0\n", 5) +
                                  "[Software\\Good\\Child]\n"
                                  "\"Also\"=hex:01,02\n";
  WriteText(damagedText);
  EXPECT_EQ(ReadDwordOr("Software\\Good", "Kept", -1), 5);
  auto child = SettingsKey::Open("Software\\Good\\Child");
  ASSERT_TRUE(child);
  uint8_t also[2] = {};
  EXPECT_TRUE(child->ReadBinary("Also", also, sizeof also));
  EXPECT_EQ(also[1], 2);
  // AfterBadKey follows the unclosed key line and must not be credited to Software\Good, the last
  // key that was read properly.
  for (const char* name : {"BadDword", "ShortDword", "AfterBadKey"}) {
    EXPECT_EQ(ReadDwordOr("Software\\Good", name, -1), -1) << name;
  }
  EXPECT_FALSE(SettingsKey::Open("Software\\Unclosed"));
  EXPECT_FALSE(platform::FileExists(path_ + ".damaged-1")) << "reading never moves the file";

  ASSERT_TRUE(SettingsKey::Create("Software\\Good")->WriteDword("New", 6));
  // Saving drops the lines that could not be read, so the original bytes are first kept under a
  // numbered name.
  EXPECT_EQ(ReadText(path_ + ".damaged-1"), damagedText) << "the damaged file is kept as it was";
  bool damaged = true;
  const SettingsTree repaired = ParseFile(ReadText(), &damaged);
  EXPECT_FALSE(damaged);
  EXPECT_NE(repaired.FindValue("Software\\Good", "Kept"), nullptr);
  EXPECT_NE(repaired.FindValue("Software\\Good", "New"), nullptr);
  EXPECT_NE(repaired.FindValue("Software\\Good\\Child", "Also"), nullptr);

  // The previous save left a sound file, so this one has nothing to keep aside.
  ASSERT_TRUE(SettingsKey::Create("Software\\Good")->WriteDword("New", 7));
  EXPECT_FALSE(platform::FileExists(path_ + ".damaged-2")) << "a sound file is not kept aside";

  WriteText("half a line");
  ASSERT_TRUE(SettingsKey::Create("Software\\Again"));
  // The number goes up to the first free one, here 2, because .damaged-1 still holds the earlier
  // copy.
  EXPECT_EQ(ReadText(path_ + ".damaged-2"), "half a line") << "an earlier copy is not overwritten";
}

// A key path of `levels` names of `nameLength` characters each.
std::string DeepPath(size_t levels, size_t nameLength = 1) {
  // Builds, for example, k\k\k for three levels of one character, with separators only between the
  // names.
  std::string path;
  for (size_t level = 0; level < levels; ++level) {
    if (level > 0) path += '\\';
    path.append(nameLength, 'k');
  }
  return path;
}

TEST(SettingsKeyLimits, DepthNameAndPathLengthOfTheRegistry) {
  struct Case {
    std::string path;
    bool valid;
  };
  // The longest path has 128 * 255 + 127 = 32767 characters. The extra "k" exceeds that and also
  // makes the last name 256 characters long.
  const Case cases[] = {
      {DeepPath(platform::kMaxSettingsKeyDepth), true},
      {DeepPath(platform::kMaxSettingsKeyDepth + 1), false},
      {DeepPath(2, platform::kMaxSettingsKeyNameLength), true},
      {DeepPath(2, platform::kMaxSettingsKeyNameLength + 1), false},
      // 128 names of 255 characters and their separators: exactly the longest path.
      {DeepPath(128, 255), true},
      {DeepPath(128, 255) + "k", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::IsValidSettingsKeyPath(c.path), c.valid) << c.path.size() << " characters";
    // Starts as the wrong answer, so the check proves that the parser wrote it. The parser must
    // draw the same limits as the path check, or a key could be saved and then not be read back.
    bool damaged = !c.valid;
    const SettingsTree tree = ParseFile("[" + c.path + "]\n", &damaged);
    EXPECT_EQ(damaged, !c.valid) << c.path.size() << " characters";
    EXPECT_EQ(tree.HasKey(c.path), c.valid);
  }
}

TEST_F(SettingsStoreTest, OverlyDeepKeyLineIsDamageAndCostsNothing) {
  const std::string good = "REGEDIT4\n\n[Software\\Good]\n\"Kept\"=dword:00000005\n";
  // 20000 levels in 40 KB: every ancestor under its full path would be 400 MB.
  const std::string text = good + "[" + DeepPath(20000) + "]\n\"Lost\"=dword:00000001\n";
  bool damaged = false;
  // The two keys are Software and Software\Good. The rejected line must not leave some of its
  // ancestors behind, nor attach its value to the key before it.
  EXPECT_EQ(ParseFile(text, &damaged).KeyCount(), 2u);
  EXPECT_TRUE(damaged);

  WriteText(text);
  EXPECT_EQ(ReadDwordOr("Software\\Good", "Kept", -1), 5);
  EXPECT_FALSE(SettingsKey::Open("k"));
  ASSERT_TRUE(SettingsKey::Create("Software\\Good")->WriteDword("New", 6));
  EXPECT_EQ(ReadText(path_ + ".damaged-1"), text) << "the damaged file is kept aside";
  // The save adds one line of 21 characters for "New", so 64 leaves a margin while still ruling
  // out that any of the long key line was written.
  EXPECT_LT(ReadText().size(), good.size() + 64);
}

TEST_F(SettingsStoreTest, DeepestKeysSaveInProportionToTheFile) {
  // Within the limits, ancestors are implied by their descendants' lines
  // instead of each being written out under its full path.
  std::string text = "REGEDIT4\n";
  // Two chains of the greatest depth with names of 1 and 60 characters. Writing out each
  // ancestor's full path would make the file grow with the square of the depth.
  for (const size_t nameLength : {1, 60}) {
    text += "\n[" + DeepPath(platform::kMaxSettingsKeyDepth, nameLength) + "]\n\"V\"=dword:00000007\n";
  }
  WriteText(text);
  ASSERT_TRUE(SettingsKey::Create("Software\\Other"));
  const std::string saved = ReadText();
  EXPECT_LT(saved.size(), text.size() + 64);
  bool damaged = true;
  const SettingsTree tree = ParseFile(saved, &damaged);
  EXPECT_FALSE(damaged);
  EXPECT_NE(tree.FindValue(DeepPath(platform::kMaxSettingsKeyDepth, 60), "V"), nullptr);
  EXPECT_TRUE(tree.HasKey(DeepPath(platform::kMaxSettingsKeyDepth - 1, 60))) << "ancestors come back";
  // Each chain contributes one key per level. The chains share no key because their names differ
  // in length.
  EXPECT_EQ(tree.KeyCount(), 2 * platform::kMaxSettingsKeyDepth + 2) << "both chains, Software and Other";
}

TEST_F(SettingsStoreTest, UnreadableFileIsNeverReplaced) {
  // A directory at the file's path cannot be read as a file even by root, for whom missing
  // permissions would not stop the read.
  std::filesystem::create_directories(path_);
  EXPECT_FALSE(SettingsKey::Open("Software"));
  EXPECT_FALSE(SettingsKey::Create("Software\\Blocked"));
  EXPECT_TRUE(std::filesystem::is_directory(path_));
}

TEST_F(SettingsStoreTest, NamedPipeAsTheFileIsUnreadableAndNeverBlocks) {
  const NamedPipe pipe("registry.reg");
  ::setenv("ZINTOR_REGISTRY", pipe.path().c_str(), 1);
  bool opened = true;
  bool created = true;
  // The flags start as true, so the checks below hold only if both calls ran to their end and were
  // refused.
  EXPECT_TRUE(pipe.ReturnsWithin(
      [&] {
        opened = SettingsKey::Open("Software").has_value();
        created = SettingsKey::Create("Software\\Blocked").has_value();
      },
      std::chrono::milliseconds(3000)));
  EXPECT_FALSE(opened);
  EXPECT_FALSE(created);
  EXPECT_TRUE(pipe.IsStillAPipe()) << "an unreadable file is never replaced";
  ::setenv("ZINTOR_REGISTRY", path_.c_str(), 1);
}

// A pid whose process has ended (and been reaped).
pid_t DeadPid() {
  // The waitpid below reaps the child, so its pid no longer belongs to a process, not even a
  // zombie. A failed start gives -1, which the caller's assertion catches.
  char exe[] = "/bin/true";
  char* argv[] = {exe, nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, exe, nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

std::vector<std::string> TemporariesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp-") != std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(SettingsStoreTest, SaveRemovesTemporariesOfDeadProcessesOnly) {
  const pid_t dead = DeadPid();
  ASSERT_GT(dead, 0);
  // The parent process serves as an owner that is still running, so its temporary may belong to a
  // save in progress.
  const std::string live = std::to_string(::getppid());
  // Only the first name may go: it belongs to this settings file and its process is dead. The
  // second has a live owner, the third does not end in a plain number and the fourth belongs to
  // another file.
  const std::vector<std::string> planted = {"registry.reg.tmp-" + std::to_string(dead), "registry.reg.tmp-" + live,
                                            "registry.reg.tmp-12ab", "other.reg.tmp-" + std::to_string(dead)};
  for (const auto& name : planted) WriteText((dir_ / name).string(), "half a save");
  ASSERT_TRUE(SettingsKey::Create("Software\\Clean"));
  std::vector<std::string> kept = {planted[1], planted[2], planted[3]};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(TemporariesIn(dir_), kept);
}

TEST_F(SettingsStoreTest, WritersKilledMidSaveLeaveNoTemporaryBehind) {
  ASSERT_FALSE(g_writerProcess);
  constexpr int kKills = 20;
  for (int kill = 0; kill < kKills; ++kill) {
    // A million rounds keep the writer busy until it is killed. The number alternates between 0
    // and 1.
    const pid_t writer = SpawnWriter(kill % 2, 1000000);
    ASSERT_GT(writer, 0);
    // Let it reach its saves, then stop it wherever it is.
    const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // This waits for the first save of all. The file stays in place afterwards, so for later
    // writers the loop ends at once.
    while (!platform::FileExists(path_) && std::chrono::steady_clock::now() < started) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Delays of 0 to 6 ms spread the kills over different points of the start and the save.
    std::this_thread::sleep_for(std::chrono::milliseconds(kill % 7));
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
  }
  // A killed writer cannot tidy up after itself, so it is the next successful save that removes
  // what the dead ones left.
  ASSERT_TRUE(SettingsKey::Create("Software\\AfterTheKills"));
  EXPECT_EQ(TemporariesIn(dir_), std::vector<std::string>{});
  bool damaged = true;
  ParseFile(ReadText(), &damaged);
  EXPECT_FALSE(damaged) << "a killed save never damages the file";
}

TEST_F(SettingsStoreTest, OversizedFileIsUnreadableAndNeverReplaced) {
  const std::string head = "REGEDIT4\n\n[Software\\Big]\n\"V\"=dword:00000001\n";
  // Pads with blank lines, which are valid, to 4 MiB plus one byte. Size alone is then the reason
  // for the refusal.
  const std::string text = head + std::string((4u << 20) + 1 - head.size(), '\n');
  WriteText(text);
  EXPECT_FALSE(SettingsKey::Open("Software\\Big"));
  EXPECT_FALSE(SettingsKey::Create("Software\\Big\\More"));
  EXPECT_EQ(ReadText().size(), text.size());
  // One newline less gives exactly 4 MiB, the largest size that is still read.
  WriteText(text.substr(0, text.size() - 1));
  EXPECT_EQ(ReadDwordOr("Software\\Big", "V", -1), 1) << "a file at the limit is read";
}

TEST_F(SettingsStoreTest, ThreadsSavingAtOnceLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 15;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      // Expectations are left to the main thread; a worker only counts its failure in the atomic.
      if (!RunWriter(t, kRounds)) failures.fetch_add(1);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    // Rounds count from 0, so the last one stored is 14. If a thread had saved from an outdated
    // copy of the file, another thread's keys would be missing below.
    EXPECT_EQ(ReadDwordOr(kHammerRoot, LastValueName(t), -1), kRounds - 1);
    for (int round = 0; round < kRounds; ++round) EXPECT_EQ(ReadDwordOr(WriterKey(t, round), "Round", -1), round);
  }
}

TEST_F(SettingsStoreTest, TwoProcessesHammeringKeepEveryKey) {
  ASSERT_FALSE(g_writerProcess);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const pid_t first = SpawnWriter(0, kHammerRounds);
  const pid_t second = SpawnWriter(1, kHammerRounds);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);

  // While they write, every look at the file finds it whole and holding at
  // least the keys of the look before.
  int looks = 0, badLooks = 0;
  size_t keysSeen = 0;
  for (;;) {
    siginfo_t info{};
    // Asks whether the first writer is still running: with WNOHANG a zero si_pid means that it has
    // not ended. WNOWAIT leaves an ended child unreaped, so WaitChild can still collect its exit
    // status.
    const bool firstRunning = ::waitid(P_PID, first, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    if (!firstRunning || std::chrono::steady_clock::now() > deadline) break;
    const std::string text = ReadText();
    // Before the first save there is nothing to judge. Once keys have been seen, an empty file
    // counts as a bad look.
    if (text.empty() && keysSeen == 0) continue;
    bool damaged = false;
    const size_t keys = ParseFile(text, &damaged).KeyCount();
    ++looks;
    // Adds 1 for a damaged file or for fewer keys than before. Writers only add keys, so a smaller
    // count means that a save lost some.
    badLooks += damaged || keys < keysSeen;
    keysSeen = std::max(keysSeen, keys);
  }
  // The second writer may still be running here. Both waits share the deadline set before the
  // start, so together they cannot double the time allowed.
  EXPECT_EQ(WaitChild(first, deadline), 0);
  EXPECT_EQ(WaitChild(second, deadline), 0);
  EXPECT_EQ(badLooks, 0) << "of " << looks << " looks";

  bool damaged = true;
  const SettingsTree tree = ParseFile(ReadText(), &damaged);
  EXPECT_FALSE(damaged);
  for (int writer = 0; writer < 2; ++writer) {
    int32_t last = -1;
    const platform::SettingsValue* value = tree.FindValue(kHammerRoot, LastValueName(writer));
    ASSERT_NE(value, nullptr);
    // The parser hands out a value as raw bytes, so the dword is copied out and compared with the
    // last round, 59.
    std::memcpy(&last, value->data.data(), sizeof last);
    EXPECT_EQ(last, kHammerRounds - 1);
    int missing = 0;
    for (int round = 0; round < kHammerRounds; ++round) missing += tree.FindValue(WriterKey(writer, round), "Round") == nullptr;
    EXPECT_EQ(missing, 0) << "writer " << writer;
  }
}

}  // namespace
