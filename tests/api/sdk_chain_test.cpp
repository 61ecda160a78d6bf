/*
 * Exercises the ring of camera instances: handles are created, looked up and released, and the
 * order of the nodes is read back from head. Head moves, since creation puts the new node there
 * and a lookup leaves it where the search stopped. The later tests hold a CameraCall, which pins a
 * camera, while Release runs, and check that the handle is refused at once but the node stays
 * until the last call on it ends.
 */
#include "api/sdk_chain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "camera/zintor.h"

namespace {

// The ring has no null end, so count bounds the walk; an empty chain has a null head and gives an
// empty list. It follows the links directly, because a Lookup would move head.
std::vector<int32_t> RingFromHead(const CSdkChain& chain) {
  std::vector<int32_t> handles;
  const CSdkChain::Node* node = chain.head;
  for (int32_t i = 0; node != nullptr && i < chain.count; ++i, node = node->next) handles.push_back(node->data.handle);
  return handles;
}

class SdkChainTest : public ::testing::Test {
 protected:
  // RemoveHead unlinks a node but leaves its camera alive, so the camera is deleted first, while
  // head still leads to it.
  ~SdkChainTest() override {
    while (chain.head != nullptr) {
      delete chain.head->data.camera;
      chain.RemoveHead();
    }
  }
  CSdkChain chain;
};

TEST_F(SdkChainTest, NewestEntryIsHeadAndLinksStayCircular) {
  const int32_t a = chain.CreateInstance();
  const int32_t b = chain.CreateInstance();
  const int32_t c = chain.CreateInstance();
  ASSERT_NE(a, 0);
  // Each new node goes in front of the old head: a, then b a, then c b a.
  EXPECT_EQ(RingFromHead(chain), (std::vector<int32_t>{c, b, a}));
  EXPECT_EQ(chain.count, 3);
  // In a circular ring the node before head is the last one, here the oldest.
  EXPECT_EQ(chain.head->prev->data.handle, a);
  EXPECT_EQ(chain.head->prev->prev->data.handle, b);
}

TEST_F(SdkChainTest, SearchRotatesHeadWithoutReordering) {
  const int32_t a = chain.CreateInstance();
  const int32_t b = chain.CreateInstance();
  const int32_t c = chain.CreateInstance();

  ASSERT_NE(chain.Lookup(a), nullptr);
  // The ring c b a is only entered at another point: from a, the next links lead on to c and then
  // b.
  EXPECT_EQ(RingFromHead(chain), (std::vector<int32_t>{a, c, b}));

  // A failed search stops on the node that was last when it started.
  int32_t unknown = a ^ b ^ c ^ 0x5A5A;
  while (unknown == a || unknown == b || unknown == c || unknown == 0) ++unknown;
  EXPECT_EQ(chain.Lookup(unknown), nullptr);
  // The search began with a c b, so it stopped on b, and reading from there gives b a c.
  EXPECT_EQ(RingFromHead(chain), (std::vector<int32_t>{b, a, c}));
}

TEST_F(SdkChainTest, RemoveHeadUnlinksAndEmpties) {
  const int32_t a = chain.CreateInstance();
  const int32_t b = chain.CreateInstance();
  // The pointer is taken before RemoveHead, since afterwards the chain no longer leads to this
  // camera. As the newest entry, b is the head.
  CZintor* cameraB = chain.head->data.camera;
  ASSERT_EQ(chain.RemoveHead(), 1);
  delete cameraB;
  EXPECT_EQ(RingFromHead(chain), (std::vector<int32_t>{a}));
  // A single node is its own neighbour on both sides.
  EXPECT_EQ(chain.head->next, chain.head);
  EXPECT_EQ(chain.head->prev, chain.head);
  EXPECT_EQ(chain.Lookup(b), nullptr);
  delete chain.head->data.camera;
  EXPECT_EQ(chain.RemoveHead(), 1);
  EXPECT_EQ(chain.head, nullptr);
  EXPECT_EQ(chain.count, 0);
  EXPECT_EQ(chain.RemoveHead(), 0);
  EXPECT_FALSE(chain.Find(a));
}

TEST_F(SdkChainTest, ReleaseDestroysOnceAndForgetsHandle) {
  const int32_t a = chain.CreateInstance();
  const int32_t b = chain.CreateInstance();
  EXPECT_EQ(chain.Release(a), 1);
  EXPECT_EQ(chain.Release(a), 0);
  EXPECT_EQ(chain.Camera(a), nullptr);
  EXPECT_NE(chain.Camera(b), nullptr);
  EXPECT_EQ(RingFromHead(chain), (std::vector<int32_t>{b}));
}

TEST_F(SdkChainTest, MintedHandlesAreDistinctAndNonZero) {
  std::vector<int32_t> handles;
  for (int i = 0; i < 50; ++i) handles.push_back(chain.CreateInstance());
  for (size_t i = 0; i < handles.size(); ++i) {
    EXPECT_NE(handles[i], 0);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(handles[i], handles[j]);
  }
}

// The pinned object must stay usable for the whole call: under a sanitizer
// an early destruction shows as a use after free.
void UseCamera(const CSdkChain::CameraCall& call) {
  call.camera().PushError(ZINTOR_ERR_ARGUMENT);
  EXPECT_EQ(call.camera().PopError(), ZINTOR_ERR_ARGUMENT);
}

TEST_F(SdkChainTest, ReleaseDetachesThenWaitsForTheCallInFlight) {
  const int32_t a = chain.CreateInstance();
  auto call = std::make_unique<CSdkChain::CameraCall>(chain, a);
  ASSERT_TRUE(*call);
  // Release returns 0 or 1, so -1 means that it has not returned yet.
  std::atomic<int32_t> released{-1};
  std::thread releaser([&] { released = chain.Release(a); });

  // Detached at once: calls that begin now find nothing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (CSdkChain::CameraCall(chain, a) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_FALSE(CSdkChain::CameraCall(chain, a));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(released.load(), -1) << "released while a call was still inside the object";
  UseCamera(*call);
  // The detached node still counts until the pinned call ends.
  EXPECT_EQ(chain.count, 1);

  // Ending the call is what lets Release finish, so it must come before the join, which would
  // otherwise wait forever.
  call.reset();
  releaser.join();
  EXPECT_EQ(released.load(), 1);
  EXPECT_EQ(chain.count, 0);
  EXPECT_EQ(chain.Release(a), 0);
}

TEST_F(SdkChainTest, ReleaseFromInsideACallOnTheSameThreadEndsWithTheOutermostCall) {
  const int32_t a = chain.CreateInstance();
  const int32_t b = chain.CreateInstance();
  {
    const CSdkChain::CameraCall outer(chain, a);
    {
      const CSdkChain::CameraCall inner(chain, a);
      ASSERT_TRUE(inner);
      EXPECT_EQ(chain.Release(a), 1);  // returns at once instead of waiting for itself
      EXPECT_FALSE(CSdkChain::CameraCall(chain, a));
      EXPECT_EQ(chain.Release(a), 0);
      UseCamera(inner);
    }
    UseCamera(outer);
    // Both nodes are still linked although a can no longer be looked up: the inner call has ended,
    // but the outer one still pins it.
    EXPECT_EQ(RingFromHead(chain).size(), 2u);
  }
  EXPECT_EQ(RingFromHead(chain), (std::vector<int32_t>{b}));
  EXPECT_EQ(chain.Lookup(a), nullptr);
}

TEST_F(SdkChainTest, CallsOnOtherHandlesDoNotHoldARelease) {
  const int32_t a = chain.CreateInstance();
  const int32_t b = chain.CreateInstance();
  // This call lasts until the end of the test, so the release of a has to complete while it is
  // open.
  const CSdkChain::CameraCall onB(chain, b);
  EXPECT_EQ(chain.Release(a), 1);
  EXPECT_EQ(RingFromHead(chain), (std::vector<int32_t>{b}));
  UseCamera(onB);
}

}  // namespace
