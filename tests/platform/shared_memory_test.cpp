/*
 * Exercises named memory sections and the tokens that tell whether a process still runs. The
 * fixture points an environment variable at a name unique to this process, so the names passed to
 * the calls have no effect and the mappings opened in a test meet in one section. Forked children
 * check what crosses a process boundary, and the parent waits for them before judging the result.
 */
#include "platform/shared_memory.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

class SharedMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time from sharing a section.
    name_ = "zintor_test_section_" + std::to_string(::getpid());
    setenv("ZINTOR_SHARED_SECTION", name_.c_str(), 1);
    // Clears a section left under this name, since the first open must report it as newly created.
    platform::SharedMemory::Remove("ignored");
  }
  void TearDown() override {
    platform::SharedMemory::Remove("ignored");
    unsetenv("ZINTOR_SHARED_SECTION");
  }
  std::string name_;
};

TEST_F(SharedMemoryTest, EnvironmentOverridesTheName) {
  EXPECT_EQ(platform::SharedSectionName("QORMEX_USBCAMERA"), name_);
}

TEST_F(SharedMemoryTest, CreatedZeroedThenSharedBetweenMappings) {
  platform::SharedMemory first, second;
  bool created = false;
  ASSERT_TRUE(first.OpenOrCreate("any", 0x10000, &created));
  EXPECT_TRUE(created);
  // Probes one byte in each 4096, so 16 offsets across the 0x10000 bytes.
  for (size_t i = 0; i < first.size(); i += 4096) EXPECT_EQ(first.data()[i], 0);
  first.data()[0x1234] = 0x5A;
  ASSERT_TRUE(second.OpenOrCreate("any", 0x10000, &created));
  EXPECT_FALSE(created);
  EXPECT_EQ(second.data()[0x1234], 0x5A);
}

TEST_F(SharedMemoryTest, VisibleToAnotherProcess) {
  platform::SharedMemory section;
  ASSERT_TRUE(section.OpenOrCreate("any", 4096));
  const pid_t child = fork();
  if (child == 0) {
    platform::SharedMemory view;
    if (view.OpenOrCreate("any", 4096)) view.data()[10] = 42;
    // Leaves at once, so the child's copy of the test runner does not go on with the remaining
    // tests or run exit handlers.
    _exit(0);
  }
  int status = 0;
  // Waiting orders the child's write before the read below.
  waitpid(child, &status, 0);
  EXPECT_EQ(section.data()[10], 42);
}

TEST(ProcessToken, AliveForThisProcessAndNotForAnEndedOne) {
  const uint64_t self = platform::CurrentProcessToken();
  EXPECT_NE(self, 0u);
  EXPECT_TRUE(platform::ProcessTokenAlive(self));
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  if (child == 0) {
    const uint64_t token = platform::CurrentProcessToken();
    (void)!write(pipeFds[1], &token, sizeof(token));
    _exit(0);
  }
  uint64_t token = 0;
  ASSERT_EQ(read(pipeFds[0], &token, sizeof(token)), static_cast<ssize_t>(sizeof(token)));
  // The child must be reaped before its token is tested; until then it still exists as a zombie
  // process.
  waitpid(child, nullptr, 0);
  close(pipeFds[0]);
  close(pipeFds[1]);
  EXPECT_NE(token, self);
  EXPECT_FALSE(platform::ProcessTokenAlive(token));
  EXPECT_FALSE(platform::ProcessTokenAlive(0));
}

}  // namespace
