// The per-user settings store: keys with subkeys, 32-bit and binary values.
//
// Everything lives in one text file (see settings_tree.h for its form) at
// ZINTOR_REGISTRY when set, else $XDG_CONFIG_HOME/zintor/registry.reg, else
// ~/.config/zintor/registry.reg; the variables are read again by every call.
//
// Every change replaces the file in one step (temporary file, flush, rename)
// under a lock shared by all processes, after reading the file again under
// that lock, so a crash never leaves a half-written file and no process loses
// what another wrote. A damaged file never fails a read: its well-formed
// entries are used, and before a change replaces it, it is kept beside the
// store as "<file>.damaged-<n>". A temporary left by a process killed while
// saving is removed by the next save. A settings file that is not a regular
// file, or is larger than 4 MiB, is unreadable: reads find nothing and
// changes fail, so it is never replaced.
//
// Paths are relative to the user's settings root, e.g.
// "Software\\Qormex\\Zintor7200KVNXRSdk\\Camera_00". Names compare without
// regard to ASCII case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings_tree.h"

namespace platform {

std::string SettingsFilePath();

// A batch of changes saved together by Commit, in one replacement of the
// file; changes not committed are dropped with the batch.
class SettingsTransaction {
 public:
  SettingsTransaction() = default;
  SettingsTransaction(const SettingsTransaction&) = delete;
  SettingsTransaction& operator=(const SettingsTransaction&) = delete;

  // False when the file could not be written; nothing of the batch is stored then.
  bool Commit();

 private:
  friend class SettingsKey;
  friend bool DeleteSettingsTree(std::string_view path);
  enum class ChangeKind : uint8_t { AddKey, SetValue, RemoveValue, RemoveTree };
  struct Change {
    ChangeKind kind;
    std::string path;
    std::string name;
    SettingsValueType type = SettingsValueType::Dword;
    std::vector<uint8_t> data;
  };
  // Saves the batch; the file's contents afterwards, or null on failure.
  std::shared_ptr<const SettingsTree> CommitAndView();

  std::vector<Change> changes_;
};

// An open key, closed when destroyed. Reads see the file as it was when the
// key was opened (or when the key last wrote). Writes of a key created on a
// transaction go into that transaction, which must outlive the key; every
// other write is saved at once.
class SettingsKey {
 public:
  ~SettingsKey();
  SettingsKey(SettingsKey&& other) noexcept;
  SettingsKey& operator=(SettingsKey&& other) noexcept;
  SettingsKey(const SettingsKey&) = delete;
  SettingsKey& operator=(const SettingsKey&) = delete;

  // An existing key; nothing when it is missing or the path is invalid.
  static std::optional<SettingsKey> Open(std::string_view path);
  // The key, created with every missing level; nothing when the path is
  // invalid or the change could not be saved.
  static std::optional<SettingsKey> Create(std::string_view path);
  static std::optional<SettingsKey> Create(std::string_view path, SettingsTransaction& batch);

  std::optional<SettingsKey> OpenSubkey(std::string_view name) const;
  // Created in this key's transaction when it has one.
  std::optional<SettingsKey> CreateSubkey(std::string_view name);
  bool HasSubkey(std::string_view name) const;
  std::vector<std::string> SubkeyNames() const;

  // Reads succeed only for a stored value of exactly the requested size;
  // otherwise the destination is left unchanged.
  bool ReadDword(std::string_view name, int32_t& value) const;
  bool ReadBinary(std::string_view name, void* data, size_t size) const;
  bool WriteDword(std::string_view name, int32_t value);
  bool WriteBinary(std::string_view name, const void* data, size_t size);
  bool DeleteValue(std::string_view name);

  const std::string& path() const { return path_; }

 private:
  SettingsKey(std::string path, std::shared_ptr<const SettingsTree> view, SettingsTransaction* batch);
  const SettingsTree& View() const;
  bool Record(SettingsTransaction::Change change);

  std::string path_;
  // The file's contents as this key sees them; loaded on first use.
  mutable std::shared_ptr<const SettingsTree> view_;
  SettingsTransaction* batch_ = nullptr;
};

// Removes the key and everything below it; true when it is gone afterwards.
bool DeleteSettingsTree(std::string_view path);

// Keys currently open in this process, so tests can check that every key
// opened is closed again.
int OpenSettingsKeyCount();

}  // namespace platform
