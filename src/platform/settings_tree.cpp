/*
 * Keeps the settings as a tree of case-insensitive names in memory and converts it to and from
 * line-based text. Parse feeds each complete line to ParseLine, which inserts keys and stores
 * values under the key opened last; Serialize walks the tree back into lines that Parse accepts.
 * Find and Insert both step through a path one backslash-separated name at a time, but Insert
 * trusts its callers to have validated the path. Within a key, the value list holds the order and
 * a name index holds positions in it, so the two must change together.
 */
#include "platform/settings_tree.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace platform {
namespace {

constexpr char kSeparator = '\\';
constexpr size_t kMaxValueNameLength = 16383;
// Either header is accepted when reading, but Serialize writes only this one.
constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kUnicodeHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kDwordPrefix = "dword:";
constexpr std::string_view kBinaryPrefix = "hex:";
constexpr size_t kDwordDigits = 8;

// Folds ASCII letters only and ignores the locale, so the ordering of the maps cannot shift with
// the environment.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldCase(x) == FoldCase(y);
         });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Control characters would break the line structure of the text form.
bool IsPrintableName(std::string_view name, size_t maxLength) {
  if (name.empty() || name.size() > maxLength) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Without this cast, bytes from 0x80 up would be negative where char is signed and would be
    // rejected as control characters; as it is, UTF-8 names pass.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = FoldCase(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Value names are quoted with backslash escapes for '"' and '\'.
void AppendQuoted(std::string& out, std::string_view name) {
  out += '"';
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

// Reads a quoted name from the start of `text`; returns the characters used, 0 on failure.
size_t ParseQuoted(std::string_view text, std::string& name) {
  if (text.empty() || text[0] != '"') return 0;
  name.clear();
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return i + 1;
    if (c == '\\') {
      // A backslash takes the next character literally, so a line ending right after one has no
      // closing quote and fails.
      if (++i == text.size()) return 0;
      name += text[i];
    } else {
      name += c;
    }
  }
  return 0;
}

// Requires exactly eight digits, most significant first, and stores the bytes least significant
// first: "0000002a" becomes 2a 00 00 00.
bool ParseDword(std::string_view digits, std::vector<uint8_t>& data) {
  if (digits.size() != kDwordDigits) return false;
  uint32_t value = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  data = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
  return true;
}

// Each step covers two digits and a comma. "01,02" has length 5: at i = 0 the comma is checked,
// and at i = 3 the pair ends the text, which succeeds. "01," fails because i = 3 leaves no room
// for a pair. Empty text is a valid value of zero bytes.
bool ParseBytes(std::string_view text, std::vector<uint8_t>& data) {
  data.clear();
  if (text.empty()) return true;
  for (size_t i = 0;; i += 3) {
    if (i + 2 > text.size()) return false;
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    data.push_back(static_cast<uint8_t>(high << 4 | low));
    if (i + 2 == text.size()) return true;
    if (text[i + 2] != ',') return false;
  }
}

void AppendValue(std::string& out, const SettingsValue& value) {
  AppendQuoted(out, value.name);
  char digits[16];
  if (value.type == SettingsValueType::Dword && value.data.size() == 4) {
    // The top byte is widened to unsigned first, since shifting it by 24 as an int could reach the
    // sign bit.
    const uint32_t v = value.data[0] | value.data[1] << 8 | value.data[2] << 16 | uint32_t{value.data[3]} << 24;
    std::snprintf(digits, sizeof digits, "%08x", v);
    out += '=';
    out += kDwordPrefix;
    out += digits;
  } else {
    // A Dword whose data is not four bytes also lands here, and is therefore read back as Binary.
    out += '=';
    out += kBinaryPrefix;
    for (size_t i = 0; i < value.data.size(); ++i) {
      std::snprintf(digits, sizeof digits, i == 0 ? "%02x" : ",%02x", value.data[i]);
      out += digits;
    }
  }
  out += '\n';
}

// Lets files with CRLF line ends or trailing blanks parse; no well-formed key or value line ends
// in one of these characters.
std::string_view TrimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

}  // namespace

bool IsValidSettingsKeyName(std::string_view name) {
  return IsPrintableName(name, kMaxSettingsKeyNameLength) && name.find(kSeparator) == std::string_view::npos;
}

bool IsValidSettingsKeyPath(std::string_view path) {
  if (path.empty() || path.size() > kMaxSettingsKeyPathLength) return false;
  size_t start = 0;
  for (size_t level = 1; level <= kMaxSettingsKeyDepth; ++level) {
    const size_t cut = path.find(kSeparator, start);
    // For the last name, cut is npos and the count is huge, but substr stops at the end of the
    // path. Leading, trailing and doubled backslashes produce an empty name, which is rejected
    // here.
    if (!IsValidSettingsKeyName(path.substr(start, cut - start))) return false;
    if (cut == std::string_view::npos) return true;
    start = cut + 1;
  }
  // Reached only when a separator still follows the deepest permitted level.
  return false;
}

bool IsValidSettingsValueName(std::string_view name) { return IsPrintableName(name, kMaxValueNameLength); }

// Orders both maps of a key, so names differing only in ASCII case count as the same entry. Bytes
// compare as unsigned, and when one name is a prefix of the other the shorter sorts first.
bool SettingsTree::CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    const auto x = static_cast<unsigned char>(FoldCase(a[i]));
    const auto y = static_cast<unsigned char>(FoldCase(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// Exchanging the count as well leaves the source empty with a count of zero; a defaulted move
// would leave its old count behind.
SettingsTree::SettingsTree(SettingsTree&& other) noexcept
    : root_(std::exchange(other.root_, Key{})), keyCount_(std::exchange(other.keyCount_, 0)) {}

SettingsTree& SettingsTree::operator=(SettingsTree&& other) noexcept {
  root_ = std::exchange(other.root_, Key{});
  keyCount_ = std::exchange(other.keyCount_, 0);
  return *this;
}

const SettingsTree::Key* SettingsTree::Find(std::string_view path) const {
  // The root is not a key, so an empty path must not reach it.
  if (path.empty()) return nullptr;
  const Key* key = &root_;
  size_t start = 0;
  for (;;) {
    const size_t cut = path.find(kSeparator, start);
    auto found = key->subkeys.find(path.substr(start, cut - start));
    if (found == key->subkeys.end()) return nullptr;
    key = found->second.get();
    if (cut == std::string_view::npos) return key;
    start = cut + 1;
  }
}

// The path must already be valid, as an empty name would otherwise become a key. The returned
// reference survives later insertions, because each Key is a separate heap object, but not removal
// of that key or an ancestor.
SettingsTree::Key& SettingsTree::Insert(std::string_view path) {
  Key* key = &root_;
  size_t start = 0;
  for (;;) {
    const size_t cut = path.find(kSeparator, start);
    const std::string_view name = path.substr(start, cut - start);
    auto found = key->subkeys.find(name);
    if (found == key->subkeys.end()) {
      // Only a missing name is added, so an existing key keeps its first spelling.
      found = key->subkeys.emplace(std::string(name), std::make_unique<Key>()).first;
      ++keyCount_;
    }
    key = found->second.get();
    if (cut == std::string_view::npos) return *key;
    start = cut + 1;
  }
}

// Counts the key itself along with its descendants; the recursion is bounded by the depth limit on
// paths.
size_t SettingsTree::CountKeys(const Key& key) {
  size_t count = 1;
  for (const auto& [name, subkey] : key.subkeys) count += CountKeys(*subkey);
  return count;
}

bool SettingsTree::HasKey(std::string_view path) const { return Find(path) != nullptr; }

bool SettingsTree::AddKey(std::string_view path) {
  if (!IsValidSettingsKeyPath(path) || HasKey(path)) return false;
  Insert(path);
  return true;
}

bool SettingsTree::SetValue(std::string_view keyPath, std::string_view name, SettingsValueType type,
                            const std::vector<uint8_t>& data) {
  // Both names are checked before Insert, so a bad value name cannot leave a newly created key
  // behind.
  if (!IsValidSettingsKeyPath(keyPath) || !IsValidSettingsValueName(name)) return false;
  return StoreValue(Insert(keyPath), name, type, data);
}

bool SettingsTree::StoreValue(Key& key, std::string_view name, SettingsValueType type,
                              const std::vector<uint8_t>& data) {
  auto found = key.valueIndex.find(name);
  if (found == key.valueIndex.end()) {
    // The size is taken before push_back, which makes it the position of the new value.
    key.valueIndex.emplace(std::string(name), key.values.size());
    key.values.push_back(SettingsValue{std::string(name), type, data});
    return true;
  }
  SettingsValue& value = key.values[found->second];
  // Storing an identical value reports no change; a different type with the same bytes does count
  // as one.
  if (value.type == type && value.data == data) return false;
  value.type = type;
  value.data = data;
  return true;
}

bool SettingsTree::RemoveValue(std::string_view keyPath, std::string_view name) {
  Key* key = Find(keyPath);
  if (key == nullptr) return false;
  auto found = key->valueIndex.find(name);
  if (found == key->valueIndex.end()) return false;
  const size_t removed = found->second;
  key->valueIndex.erase(found);
  key->values.erase(key->values.begin() + static_cast<ptrdiff_t>(removed));
  // Values after the removed one have moved down by one, so their positions must follow: removing
  // position 1 of four turns 2 and 3 into 1 and 2.
  for (auto& [valueName, position] : key->valueIndex) {
    if (position > removed) --position;
  }
  return true;
}

bool SettingsTree::RemoveTree(std::string_view path) {
  // This check guarantees that the parent and the entry looked up below exist.
  if (!HasKey(path)) return false;
  const size_t cut = path.rfind(kSeparator);
  Key* parent = cut == std::string_view::npos ? &root_ : Find(path.substr(0, cut));
  auto found = parent->subkeys.find(path.substr(cut == std::string_view::npos ? 0 : cut + 1));
  // Must come before the erase, which destroys the subtree being counted. The parent stays, even
  // if it is now empty.
  keyCount_ -= CountKeys(*found->second);
  parent->subkeys.erase(found);
  return true;
}

const SettingsValue* SettingsTree::FindValue(std::string_view keyPath, std::string_view name) const {
  const Key* key = Find(keyPath);
  if (key == nullptr) return nullptr;
  auto found = key->valueIndex.find(name);
  // Points into the key's value vector, so adding or removing values of that key can invalidate
  // it.
  return found == key->valueIndex.end() ? nullptr : &key->values[found->second];
}

std::vector<std::string> SettingsTree::SubkeyNames(std::string_view path) const {
  std::vector<std::string> names;
  if (const Key* key = Find(path)) {
    for (const auto& [name, subkey] : key->subkeys) names.push_back(name);
  }
  return names;
}

bool SettingsTree::ParseLine(std::string_view line, Key*& current) {
  if (line.empty() || line[0] == ';' || line == kHeader || line == kUnicodeHeader) return true;
  if (line.find('\0') != std::string_view::npos) return false;
  if (line[0] == '[') {
    // Cleared before the line is checked, so values below a bad key line are refused instead of
    // being added to the previous key.
    current = nullptr;
    // Also rejects a lone "[", which keeps the length computed below from wrapping around.
    if (line.back() != ']') return false;
    const std::string_view path = line.substr(1, line.size() - 2);
    if (!IsValidSettingsKeyPath(path)) return false;
    current = &Insert(path);
    return true;
  }
  std::string name;
  const size_t used = ParseQuoted(line, name);
  if (used == 0 || current == nullptr || !IsValidSettingsValueName(name)) return false;
  std::string_view rest = line.substr(used);
  if (rest.empty() || rest[0] != '=') return false;
  rest.remove_prefix(1);
  SettingsValue value{name, SettingsValueType::Dword, {}};
  if (StartsWithIgnoringCase(rest, kDwordPrefix)) {
    if (!ParseDword(rest.substr(kDwordPrefix.size()), value.data)) return false;
  } else if (StartsWithIgnoringCase(rest, kBinaryPrefix)) {
    value.type = SettingsValueType::Binary;
    if (!ParseBytes(rest.substr(kBinaryPrefix.size()), value.data)) return false;
  } else {
    return false;
  }
  // A repeated name is not damage: the last value wins but keeps the position and spelling of the
  // first.
  StoreValue(*current, value.name, value.type, value.data);
  return true;
}

SettingsTree SettingsTree::Parse(std::string_view text, bool* damaged) {
  SettingsTree tree;
  bool bad = false;
  Key* current = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      // A line without its newline was cut off by a crash or a copy.
      bad = true;
      break;
    }
    // A bad line only sets the flag; parsing goes on, so later entries are still recovered.
    if (!tree.ParseLine(TrimLineEnd(text.substr(start, end - start)), current)) bad = true;
    start = end + 1;
  }
  if (damaged) *damaged = bad;
  return tree;
}

// Uses one path buffer for the whole walk: each subkey's name is appended, and the buffer is cut
// back to its former length afterwards. If A has no values and one subkey B, only [A\B] is
// written, and reading it recreates A.
void SettingsTree::SerializeKey(const Key& key, std::string& path, std::string& out) {
  if (!key.values.empty() || key.subkeys.empty()) {
    out += "\n[";
    out += path;
    out += "]\n";
    for (const auto& value : key.values) AppendValue(out, value);
  }
  const size_t length = path.size();
  for (const auto& [name, subkey] : key.subkeys) {
    path += kSeparator;
    path += name;
    SerializeKey(*subkey, path, out);
    path.resize(length);
  }
}

std::string SettingsTree::Serialize() const {
  std::string out;
  out += kHeader;
  out += '\n';
  std::string path;
  // Top-level names start the path without a separator. A tree without keys produces just the
  // header line.
  for (const auto& [name, key] : root_.subkeys) {
    path = name;
    SerializeKey(*key, path, out);
  }
  return out;
}

}  // namespace platform
