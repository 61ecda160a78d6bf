/*
 * Checks how camera objects share a table of owner records in a named section. A claim writes the
 * claiming window into the record for one camera number, a release empties it, and OwnerOf reports
 * the window or 0 when the camera counts as free. Since the table is shared, a claim made through
 * one object is read back through another, also when it came from a forked process that has since
 * ended. An object without a mapped section gets 0 from all three calls.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "camera_fixture.h"

namespace {

using Ownership = CameraFixture;

// Reads the record's bytes directly, so a test can tell what is written from what OwnerOf
// concludes. Neither the number nor the mapping is checked here: the section must be open and the
// number inside the table.
const OwnerRecord& RecordOf(const CZintor& camera, int32_t number) {
  return *reinterpret_cast<const OwnerRecord*>(camera.sharedSection.data() + kOwnerTableOffset +
                                               number * sizeof(OwnerRecord));
}

TEST_F(Ownership, SecondInstanceSeesTheOwnerUntilItLetsGo) {
  const int32_t a = Open();
  platform::WindowHandle otherWindow = platform::CreateMessageWindow();
  const int32_t b = Zintor_Initialize(otherWindow);
  handles_.push_back(b);
  CZintor& first = Camera(a);
  CZintor& second = Camera(b);

  EXPECT_EQ(second.OwnerOf(0), 0u);
  ASSERT_EQ(first.ClaimOwner(0), 1);
  EXPECT_EQ(second.OwnerOf(0), reinterpret_cast<uint64_t>(window_));
  EXPECT_STREQ(RecordOf(second, 0).moduleName, "ZintorSdk_7200KV_NXR.dll");
  EXPECT_EQ(second.OwnerOf(1), 0u);

  ASSERT_EQ(second.ReleaseOwner(0), 1);  // not its record: left alone
  EXPECT_NE(second.OwnerOf(0), 0u);

  Release(a);  // destruction releases what the object owns
  EXPECT_EQ(second.OwnerOf(0), 0u);
  EXPECT_STREQ(RecordOf(second, 0).moduleName, "");
  Release(b);
  platform::DestroyPlatformWindow(otherWindow);
}

TEST_F(Ownership, ReservedWordPreventsRelease) {
  const int32_t a = Open();
  CZintor& camera = Camera(a);
  camera.ClaimOwner(2);
  const_cast<OwnerRecord&>(RecordOf(camera, 2)).reserved = 1;
  camera.ReleaseOwner(2);
  EXPECT_NE(camera.OwnerOf(2), 0u);
}

TEST_F(Ownership, RecordOfAnEndedProcessDoesNotBlock) {
  const int32_t a = Open();
  CZintor& camera = Camera(a);
  const pid_t child = fork();
  if (child == 0) {
    // Claims camera 0 and ends without releasing it, as a crash would.
    CZintor orphan;
    orphan.notifyWindow = reinterpret_cast<platform::WindowHandle>(0x1234);
    const bool mapped = orphan.sharedSection.OpenOrCreate(kSharedSectionName, kSharedSectionSize);
    if (mapped) orphan.ClaimOwner(0);
    // _exit runs no destructors, so the claim stays in the section, and the child does not go on
    // into the rest of the test.
    _exit(mapped ? 0 : 1);
  }
  int status = -1;
  // Waiting also reaps the child, so the checks below meet a process that is gone, not a zombie.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(RecordOf(camera, 0).ownerWindow, 0x1234u) << "the record itself stays written";
  EXPECT_EQ(camera.OwnerOf(0), 0u) << "but counts as free";
  ASSERT_EQ(camera.ClaimOwner(0), 1);
  EXPECT_EQ(camera.OwnerOf(0), reinterpret_cast<uint64_t>(window_));
}

TEST(OwnershipWithoutSection, ReportsNotMapped) {
  CZintor camera;
  EXPECT_EQ(camera.ClaimOwner(0), 0);
  EXPECT_EQ(camera.ReleaseOwner(0), 0);
  EXPECT_EQ(camera.OwnerOf(0), 0u);
}

}  // namespace
