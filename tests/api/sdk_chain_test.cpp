#include "api/sdk_chain.h"

#include <gtest/gtest.h>

#include <vector>

#include "camera/zintor.h"

namespace {

std::vector<int32_t> RingFromHead(const CSdkChain& chain) {
  std::vector<int32_t> handles;
  const CSdkChain::Node* node = chain.head;
  for (int32_t i = 0; node != nullptr && i < chain.count; ++i, node = node->next) handles.push_back(node->data.handle);
  return handles;
}

class SdkChainTest : public ::testing::Test {
 protected:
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
  EXPECT_EQ(RingFromHead(chain), (std::vector<int32_t>{c, b, a}));
  EXPECT_EQ(chain.count, 3);
  EXPECT_EQ(chain.head->prev->data.handle, a);
  EXPECT_EQ(chain.head->prev->prev->data.handle, b);
}

TEST_F(SdkChainTest, SearchRotatesHeadWithoutReordering) {
  const int32_t a = chain.CreateInstance();
  const int32_t b = chain.CreateInstance();
  const int32_t c = chain.CreateInstance();

  ASSERT_NE(chain.Lookup(a), nullptr);
  EXPECT_EQ(RingFromHead(chain), (std::vector<int32_t>{a, c, b}));

  // A failed search stops on the node that was last when it started.
  int32_t unknown = a ^ b ^ c ^ 0x5A5A;
  while (unknown == a || unknown == b || unknown == c || unknown == 0) ++unknown;
  EXPECT_EQ(chain.Lookup(unknown), nullptr);
  EXPECT_EQ(RingFromHead(chain), (std::vector<int32_t>{b, a, c}));
}

TEST_F(SdkChainTest, RemoveHeadUnlinksAndEmpties) {
  const int32_t a = chain.CreateInstance();
  const int32_t b = chain.CreateInstance();
  CZintor* cameraB = chain.head->data.camera;
  ASSERT_EQ(chain.RemoveHead(), 1);
  delete cameraB;
  EXPECT_EQ(RingFromHead(chain), (std::vector<int32_t>{a}));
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

}  // namespace
