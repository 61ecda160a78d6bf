#include "platform/settings_tree.h"

#include <algorithm>
#include <cstdio>

namespace platform {
namespace {

constexpr char kSeparator = '\\';
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kUnicodeHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kDwordPrefix = "dword:";
constexpr std::string_view kBinaryPrefix = "hex:";
constexpr size_t kDwordDigits = 8;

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

std::string ParentPath(std::string_view path) {
  const size_t cut = path.rfind(kSeparator);
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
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
      if (++i == text.size()) return 0;
      name += text[i];
    } else {
      name += c;
    }
  }
  return 0;
}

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
    const uint32_t v = value.data[0] | value.data[1] << 8 | value.data[2] << 16 | uint32_t{value.data[3]} << 24;
    std::snprintf(digits, sizeof digits, "%08x", v);
    out += '=';
    out += kDwordPrefix;
    out += digits;
  } else {
    out += '=';
    out += kBinaryPrefix;
    for (size_t i = 0; i < value.data.size(); ++i) {
      std::snprintf(digits, sizeof digits, i == 0 ? "%02x" : ",%02x", value.data[i]);
      out += digits;
    }
  }
  out += '\n';
}

std::string_view TrimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

}  // namespace

bool IsValidSettingsKeyName(std::string_view name) {
  return IsPrintableName(name, kMaxKeyNameLength) && name.find(kSeparator) == std::string_view::npos;
}

bool IsValidSettingsKeyPath(std::string_view path) {
  if (path.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t cut = path.find(kSeparator, start);
    if (!IsValidSettingsKeyName(path.substr(start, cut - start))) return false;
    if (cut == std::string_view::npos) return true;
    start = cut + 1;
  }
}

bool IsValidSettingsValueName(std::string_view name) { return IsPrintableName(name, kMaxValueNameLength); }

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

SettingsTree::KeyMap::iterator SettingsTree::Insert(std::string_view path) {
  auto found = keys_.find(path);
  if (found != keys_.end()) return found;
  const std::string parent = ParentPath(path);
  if (!parent.empty()) Insert(parent);
  return keys_.emplace(std::string(path), std::vector<SettingsValue>{}).first;
}

bool SettingsTree::HasKey(std::string_view path) const { return FindKey(path) != keys_.end(); }

bool SettingsTree::AddKey(std::string_view path) {
  if (HasKey(path)) return false;
  Insert(path);
  return true;
}

bool SettingsTree::SetValue(std::string_view keyPath, std::string_view name, SettingsValueType type,
                            const std::vector<uint8_t>& data) {
  return StoreValue(Insert(keyPath)->second, name, type, data);
}

bool SettingsTree::StoreValue(std::vector<SettingsValue>& values, std::string_view name, SettingsValueType type,
                              const std::vector<uint8_t>& data) {
  auto found = std::find_if(values.begin(), values.end(),
                            [&](const SettingsValue& v) { return EqualsIgnoringCase(v.name, name); });
  if (found == values.end()) {
    values.push_back(SettingsValue{std::string(name), type, data});
    return true;
  }
  if (found->type == type && found->data == data) return false;
  found->type = type;
  found->data = data;
  return true;
}

bool SettingsTree::RemoveValue(std::string_view keyPath, std::string_view name) {
  auto key = keys_.find(keyPath);
  if (key == keys_.end()) return false;
  return std::erase_if(key->second, [&](const SettingsValue& v) { return EqualsIgnoringCase(v.name, name); }) > 0;
}

bool SettingsTree::RemoveTree(std::string_view path) {
  auto first = keys_.find(path);
  if (first == keys_.end()) return false;
  const std::string prefix = first->first + kSeparator;
  keys_.erase(first);
  // Siblings such as "Key 2" may sort between a key and its subkeys.
  auto below = keys_.lower_bound(prefix);
  auto end = below;
  while (end != keys_.end() && StartsWithIgnoringCase(end->first, prefix)) ++end;
  keys_.erase(below, end);
  return true;
}

const SettingsValue* SettingsTree::FindValue(std::string_view keyPath, std::string_view name) const {
  auto key = FindKey(keyPath);
  if (key == keys_.end()) return nullptr;
  for (const auto& value : key->second) {
    if (EqualsIgnoringCase(value.name, name)) return &value;
  }
  return nullptr;
}

std::vector<std::string> SettingsTree::SubkeyNames(std::string_view path) const {
  std::vector<std::string> names;
  const std::string prefix = std::string(path) + kSeparator;
  // Keys below `path` sort together right after the prefix.
  for (auto it = keys_.lower_bound(prefix); it != keys_.end() && StartsWithIgnoringCase(it->first, prefix); ++it) {
    const std::string_view rest = std::string_view(it->first).substr(prefix.size());
    if (rest.find(kSeparator) == std::string_view::npos) names.emplace_back(rest);
  }
  return names;
}

bool SettingsTree::ParseLine(std::string_view line, KeyMap::iterator& current) {
  if (line.empty() || line[0] == ';' || line == kHeader || line == kUnicodeHeader) return true;
  if (line.find('\0') != std::string_view::npos) return false;
  if (line[0] == '[') {
    current = keys_.end();
    if (line.back() != ']') return false;
    const std::string_view path = line.substr(1, line.size() - 2);
    if (!IsValidSettingsKeyPath(path)) return false;
    current = Insert(path);
    return true;
  }
  std::string name;
  const size_t used = ParseQuoted(line, name);
  if (used == 0 || current == keys_.end() || !IsValidSettingsValueName(name)) return false;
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
  StoreValue(current->second, value.name, value.type, value.data);
  return true;
}

SettingsTree SettingsTree::Parse(std::string_view text, bool* damaged) {
  SettingsTree tree;
  bool bad = false;
  auto current = tree.keys_.end();
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      // A line without its newline was cut off by a crash or a copy.
      bad = true;
      break;
    }
    if (!tree.ParseLine(TrimLineEnd(text.substr(start, end - start)), current)) bad = true;
    start = end + 1;
  }
  if (damaged) *damaged = bad;
  return tree;
}

std::string SettingsTree::Serialize() const {
  std::string out;
  out += kHeader;
  out += '\n';
  for (const auto& [path, values] : keys_) {
    out += "\n[";
    out += path;
    out += "]\n";
    for (const auto& value : values) AppendValue(out, value);
  }
  return out;
}

}  // namespace platform
