// Fuzz target: changes to a settings tree, checked against a plain model.
//
// The input is one change per line: "+path" adds a key, "-path" removes a
// tree, "=path|name|bytes" sets a binary value, "~path|name" removes a value.
// After them, the tree and its text form read back hold what the model holds.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/settings_tree.h"

namespace {

using platform::SettingsTree;

// Folds only ASCII A to Z; other bytes pass through unchanged, so the result does not depend on
// the locale.
std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// What the tree must hold, by case-folded names.
struct Model {
  // Holds the ancestors of each key too, so its size can be compared with the tree's key count.
  std::set<std::string> keys;
  std::map<std::pair<std::string, std::string>, std::vector<uint8_t>> values;

  // Inserts each prefix that ends before a backslash, then the whole path: "A\B\C" gives "a",
  // "a\b" and "a\b\c".
  void AddKey(std::string_view path) {
    const std::string folded = Folded(path);
    for (size_t cut = folded.find('\\'); cut != std::string::npos; cut = folded.find('\\', cut + 1)) {
      keys.insert(folded.substr(0, cut));
    }
    keys.insert(folded);
  }
  void RemoveTree(std::string_view path) {
    const std::string folded = Folded(path);
    // The backslash added to the prefix keeps siblings apart: removing "a" takes "a\b" but leaves
    // "ab".
    std::erase_if(keys, [&](const std::string& key) { return key == folded || key.starts_with(folded + "\\"); });
    std::erase_if(values, [&](const auto& entry) {
      return entry.first.first == folded || entry.first.first.starts_with(folded + "\\");
    });
  }
};

void Apply(SettingsTree& tree, Model& model, std::string_view line) {
  if (line.empty()) return;
  const char op = line[0];
  line.remove_prefix(1);
  // "=A|n|x|y" splits into path "A", name "n" and bytes "x|y", as only the first two bars
  // separate. Without a bar the whole line is the path and the name is empty.
  const size_t bar = line.find('|');
  const std::string_view path = line.substr(0, bar);
  const std::string_view rest = bar == std::string_view::npos ? std::string_view() : line.substr(bar + 1);
  const size_t bar2 = rest.find('|');
  const std::string_view name = rest.substr(0, bar2);
  const bool validPath = platform::IsValidSettingsKeyPath(path);
  const bool validName = platform::IsValidSettingsValueName(name);
  const size_t before = tree.KeyCount();
  if (op == '+') {
    const bool added = tree.AddKey(path);
    // Must run before the model is updated, or the path would already be there.
    FUZZ_CHECK(added == (validPath && !model.keys.contains(Folded(path))));
    if (validPath) model.AddKey(path);
    // Only a lower bound, because adding "a\b\c" to an empty tree also creates its two ancestors.
    FUZZ_CHECK(tree.KeyCount() >= before + (added ? 1 : 0));
  } else if (op == '-') {
    const bool removed = tree.RemoveTree(path);
    FUZZ_CHECK(removed == model.keys.contains(Folded(path)));
    if (removed) model.RemoveTree(path);
    FUZZ_CHECK(!tree.HasKey(path));
  } else if (op == '=' && bar2 != std::string_view::npos) {
    const std::string_view bytes = rest.substr(bar2 + 1);
    const std::vector<uint8_t> data(bytes.begin(), bytes.end());
    // The result is not checked here; if a refused path or name added a key, the final key count
    // would differ from the model's.
    tree.SetValue(path, name, platform::SettingsValueType::Binary, data);
    if (validPath && validName) {
      model.AddKey(path);
      model.values[{Folded(path), Folded(name)}] = data;
    }
  } else if (op == '~') {
    const bool removed = tree.RemoveValue(path, name);
    // The erase inside the check is also what updates the model.
    FUZZ_CHECK(removed == (model.values.erase({Folded(path), Folded(name)}) > 0));
    FUZZ_CHECK(tree.FindValue(path, name) == nullptr);
  }
}

void CheckAgainst(const SettingsTree& tree, const Model& model) {
  // Equal counts plus every model key being found rule out extra keys in the tree.
  FUZZ_CHECK(tree.KeyCount() == model.keys.size());
  for (const std::string& key : model.keys) FUZZ_CHECK(tree.HasKey(key));
  for (const auto& [where, data] : model.values) {
    const platform::SettingsValue* value = tree.FindValue(where.first, where.second);
    FUZZ_CHECK(value != nullptr && value->data == data);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view changes(reinterpret_cast<const char*>(data), size);
  SettingsTree tree;
  Model model;
  while (!changes.empty()) {
    const size_t end = changes.find('\n');
    Apply(tree, model, changes.substr(0, end));
    // A last line without a newline ends the loop here; npos + 1 wraps to 0, so remove_prefix
    // would drop nothing and the loop would never end.
    if (end == std::string_view::npos) break;
    changes.remove_prefix(end + 1);
  }
  CheckAgainst(tree, model);
  // Starts true so that the check below passes only if Parse clears it.
  bool damaged = true;
  const SettingsTree reread = SettingsTree::Parse(tree.Serialize(), &damaged);
  FUZZ_CHECK(!damaged);
  CheckAgainst(reread, model);
  return 0;
}
