// Keys and values of the settings store in memory, and their text form.
//
// The text form follows registry export files: a "[Key\Path]" line opens each
// key, followed by its values as "Name"=dword:0000002a or "Name"=hex:01,02
// lines. Key paths and value names compare without regard to ASCII case, as
// the registry does, and keep the case they were first written with.
//
// Keys are held as a tree of names, so memory and the text written stay in
// proportion to the text read however deep the keys go: a key line is written
// only for a key with values or without subkeys, its ancestors being implied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

enum class SettingsValueType : uint8_t { Dword, Binary };

struct SettingsValue {
  std::string name;
  SettingsValueType type = SettingsValueType::Dword;
  std::vector<uint8_t> data;
};

// Limits of key paths, those of the registry: at most 512 levels, each name
// 1..255 printable characters without a backslash, and at most 32767
// characters in all (the longest name its counted strings hold). A file line
// beyond them is damage.
inline constexpr size_t kMaxSettingsKeyDepth = 512;
inline constexpr size_t kMaxSettingsKeyNameLength = 255;
inline constexpr size_t kMaxSettingsKeyPathLength = 32767;

bool IsValidSettingsKeyPath(std::string_view path);
bool IsValidSettingsKeyName(std::string_view name);
// Value names are 1..16383 printable characters.
bool IsValidSettingsValueName(std::string_view name);

class SettingsTree {
 public:
  SettingsTree() = default;
  SettingsTree(SettingsTree&& other) noexcept;
  SettingsTree& operator=(SettingsTree&& other) noexcept;

  bool HasKey(std::string_view path) const;
  // The mutators return whether the tree changed; an invalid path or name
  // changes nothing. Adding a key (or a value to a missing key) adds its
  // missing ancestors too.
  bool AddKey(std::string_view path);
  bool SetValue(std::string_view keyPath, std::string_view name, SettingsValueType type,
                const std::vector<uint8_t>& data);
  bool RemoveValue(std::string_view keyPath, std::string_view name);
  // Removes the key with everything below it.
  bool RemoveTree(std::string_view path);

  const SettingsValue* FindValue(std::string_view keyPath, std::string_view name) const;
  // Names of the direct subkeys, in the order of the text form.
  std::vector<std::string> SubkeyNames(std::string_view path) const;
  size_t KeyCount() const { return keyCount_; }

  // Reads the text form. Lines that cannot be read, including a last line
  // cut off before its newline, are skipped; `damaged` tells whether any was.
  static SettingsTree Parse(std::string_view text, bool* damaged);
  std::string Serialize() const;

 private:
  struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  struct Key {
    std::map<std::string, std::unique_ptr<Key>, CaseInsensitiveLess> subkeys;
    // In the order written; `valueIndex` finds them by name.
    std::vector<SettingsValue> values;
    std::map<std::string, size_t, CaseInsensitiveLess> valueIndex;
  };

  // Parses one line; false when it is not a well-formed line.
  bool ParseLine(std::string_view line, Key*& current);
  const Key* Find(std::string_view path) const;
  Key* Find(std::string_view path) { return const_cast<Key*>(std::as_const(*this).Find(path)); }
  // The key at a valid path, created with its missing ancestors.
  Key& Insert(std::string_view path);
  static bool StoreValue(Key& key, std::string_view name, SettingsValueType type, const std::vector<uint8_t>& data);
  static size_t CountKeys(const Key& key);
  static void SerializeKey(const Key& key, std::string& path, std::string& out);

  // Holds the top-level keys; it has no name and is not a key itself.
  Key root_;
  size_t keyCount_ = 0;
};

}  // namespace platform
