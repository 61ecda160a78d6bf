// Keys and values of the settings store in memory, and their text form.
//
// The text form follows registry export files: a "[Key\Path]" line opens each
// key, followed by its values as "Name"=dword:0000002a or "Name"=hex:01,02
// lines. Key paths and value names compare without regard to ASCII case, as
// the registry does, and keep the case they were first written with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class SettingsValueType : uint8_t { Dword, Binary };

struct SettingsValue {
  std::string name;
  SettingsValueType type = SettingsValueType::Dword;
  std::vector<uint8_t> data;
};

// A key path is one or more names joined by backslashes; a name is 1..255
// printable characters without a backslash.
bool IsValidSettingsKeyPath(std::string_view path);
bool IsValidSettingsKeyName(std::string_view name);
// Value names are 1..16383 printable characters.
bool IsValidSettingsValueName(std::string_view name);

class SettingsTree {
 public:
  bool HasKey(std::string_view path) const;
  // The mutators return whether the tree changed. Adding a key (or a value
  // to a missing key) adds its missing ancestors too.
  bool AddKey(std::string_view path);
  bool SetValue(std::string_view keyPath, std::string_view name, SettingsValueType type,
                const std::vector<uint8_t>& data);
  bool RemoveValue(std::string_view keyPath, std::string_view name);
  // Removes the key with everything below it.
  bool RemoveTree(std::string_view path);

  const SettingsValue* FindValue(std::string_view keyPath, std::string_view name) const;
  // Names of the direct subkeys, in the order of the text form.
  std::vector<std::string> SubkeyNames(std::string_view path) const;
  size_t KeyCount() const { return keys_.size(); }

  // Reads the text form. Lines that cannot be read, including a last line
  // cut off before its newline, are skipped; `damaged` tells whether any was.
  static SettingsTree Parse(std::string_view text, bool* damaged);
  std::string Serialize() const;

 private:
  struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  using KeyMap = std::map<std::string, std::vector<SettingsValue>, CaseInsensitiveLess>;

  // Parses one line; false when it is not a well-formed line.
  bool ParseLine(std::string_view line, KeyMap::iterator& current);
  KeyMap::iterator Insert(std::string_view path);
  static bool StoreValue(std::vector<SettingsValue>& values, std::string_view name, SettingsValueType type,
                         const std::vector<uint8_t>& data);
  KeyMap::const_iterator FindKey(std::string_view path) const { return keys_.find(path); }

  KeyMap keys_;
};

}  // namespace platform
