/*
 * Checks a registry-like tree through its public calls: values are set, found and removed under
 * backslash-separated key paths, and the state is read back by lookup, by key count or as REGEDIT4
 * text. Comparing the whole serialized string pins down order, blank lines and number format
 * together. The tests use their own local trees and share no state. Lookups here mix upper and
 * lower case on purpose, since names match without regard to case.
 */
#include "platform/settings_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::SettingsTree;
using platform::SettingsValueType;

// The low byte comes first, so Bytes(9) is {9, 0, 0, 0} and is written out as dword:00000009.
std::vector<uint8_t> Bytes(uint8_t b) { return {b, 0, 0, 0}; }

TEST(SettingsTree, RemovingAValueKeepsTheOthersFoundAndInWritingOrder) {
  SettingsTree tree;
  const char* names[] = {"A", "B", "C", "D"};
  for (uint8_t i = 0; i < 4; ++i) ASSERT_TRUE(tree.SetValue("Key", names[i], SettingsValueType::Dword, Bytes(i)));
  EXPECT_TRUE(tree.RemoveValue("KEY", "b"));
  EXPECT_FALSE(tree.RemoveValue("Key", "B"));
  EXPECT_EQ(tree.FindValue("Key", "B"), nullptr);
  for (const auto& [name, byte] : std::vector<std::pair<const char*, uint8_t>>{{"A", 0}, {"c", 2}, {"D", 3}}) {
    const platform::SettingsValue* value = tree.FindValue("Key", name);
    ASSERT_NE(value, nullptr) << name;
    EXPECT_EQ(value->data, Bytes(byte)) << name;
  }
  // A removed name loses its old place: set again, B is written after D, not between A and C.
  ASSERT_TRUE(tree.SetValue("Key", "B", SettingsValueType::Dword, Bytes(9)));
  EXPECT_EQ(tree.Serialize(),
            "REGEDIT4\n\n[Key]\n\"A\"=dword:00000000\n\"C\"=dword:00000002\n\"D\"=dword:00000003\n"
            "\"B\"=dword:00000009\n");
}

TEST(SettingsTree, KeyCountFollowsAddsAndRemovals) {
  SettingsTree tree;
  EXPECT_TRUE(tree.AddKey("A\\B\\C"));
  EXPECT_TRUE(tree.AddKey("A\\D"));
  EXPECT_FALSE(tree.AddKey("a\\b"));
  EXPECT_FALSE(tree.AddKey("A\\\\B")) << "an invalid path adds nothing";
  // Missing parents count as keys too: A, A\B, A\B\C and A\D make 4. Removing A\B also takes
  // A\B\C, which leaves 2.
  EXPECT_EQ(tree.KeyCount(), 4u);
  EXPECT_TRUE(tree.RemoveTree("a\\B"));
  EXPECT_EQ(tree.KeyCount(), 2u);
  EXPECT_FALSE(tree.HasKey("A\\B\\C"));
  EXPECT_EQ(tree.SubkeyNames("A"), std::vector<std::string>{"D"});
  EXPECT_TRUE(tree.RemoveTree("A"));
  EXPECT_EQ(tree.KeyCount(), 0u);
  EXPECT_FALSE(tree.RemoveTree("A"));
  EXPECT_FALSE(tree.HasKey(""));
}

TEST(SettingsTree, OnlyKeysWithValuesOrNoSubkeysAreWrittenOut) {
  SettingsTree tree;
  tree.AddKey("Root\\Empty");
  tree.SetValue("Root\\Full\\Leaf", "V", SettingsValueType::Binary, {1, 2});
  tree.SetValue("Root\\Full", "W", SettingsValueType::Dword, Bytes(1));
  const std::string text = tree.Serialize();
  EXPECT_EQ(text,
            "REGEDIT4\n\n[Root\\Empty]\n\n[Root\\Full]\n\"W\"=dword:00000001\n\n[Root\\Full\\Leaf]\n\"V\"=hex:01,02\n");
  // Starts as true so that the check below proves Parse cleared it.
  bool damaged = true;
  const SettingsTree reread = SettingsTree::Parse(text, &damaged);
  EXPECT_FALSE(damaged);
  // Root has no section of its own in the text, yet the count matches because parsing a deeper
  // path brings its parents back.
  EXPECT_EQ(reread.KeyCount(), tree.KeyCount());
  EXPECT_TRUE(reread.HasKey("Root"));
}

}  // namespace
