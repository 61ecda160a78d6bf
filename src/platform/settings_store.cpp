/*
 * Keeps a tree of keys and values in one text file that several processes may share. Reads go
 * through a SettingsKey, which looks into a snapshot of the parsed file and takes no lock. Writes
 * become Change records in a SettingsTransaction: the caller's batch, or a single-use one that
 * commits at once. A commit takes the process mutex, then the file lock, reads the file afresh,
 * replays the records and replaces the file by a rename.
 */
#include "platform/settings_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <mutex>
#include <utility>

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/file_lock.h"

namespace platform {
namespace {

constexpr const char* kFileVariable = "ZINTOR_REGISTRY";
constexpr const char* kRelativePath = "/zintor/registry.reg";
constexpr const char* kLockSuffix = ".lock";
constexpr const char* kTemporarySuffix = ".tmp-";
constexpr const char* kDamagedSuffix = ".damaged-";
constexpr int kMaxDamagedCopies = 10000;
// Eight times what the SDK can write with every camera slot and size entry
// in use; a larger file is left alone instead of being held in memory whole
// (some 200 bytes per key).
constexpr size_t kMaxFileSize = size_t{4} << 20;
// A holder that keeps the lock longer than this is stuck; the save is skipped.
constexpr uint32_t kLockTimeoutMs = 3000;
constexpr char kSeparator = '\\';
constexpr size_t kDwordSize = 4;

// Counts SettingsKey objects that hold a path. Moving a key hands its count over along with the
// path, so a moved-from key no longer counts.
std::atomic<int> g_openKeys{0};
// Orders this process's savers before they contend for the file lock.
std::mutex g_saveMutex;

// HOME wins, then the password database, then the current directory.
std::string HomeDirectory() {
  std::string home = GetEnvironment("HOME");
  if (!home.empty()) return home;
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir) {
    // pw_dir points into the local buffer; the conversion to std::string copies it before the
    // buffer goes away.
    return found->pw_dir;
  }
  return ".";
}

// "/x/a.reg" gives "/x", "/a.reg" gives "/" and "a.reg" gives ".", so the result can always be
// opened as a directory name.
std::string DirectoryOf(const std::string& path) {
  const size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

// Unreadable covers a file that exists but fails to load or exceeds kMaxFileSize. It is kept apart
// from Missing because a save may start from an empty tree only when there is no file to lose.
enum class FileState { Loaded, Missing, Unreadable };

// The raw bytes stay beside the tree so that a damaged file can be set aside exactly as it was
// read.
struct LoadedFile {
  FileState state = FileState::Missing;
  std::vector<uint8_t> bytes;
  SettingsTree tree;
  bool damaged = false;
};

LoadedFile LoadFile(const std::string& path) {
  LoadedFile file;
  if (!LoadWholeFile(path, file.bytes, kMaxFileSize)) {
    file.state = FileExists(path) ? FileState::Unreadable : FileState::Missing;
    return file;
  }
  file.state = FileState::Loaded;
  const std::string_view text(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
  file.tree = SettingsTree::Parse(text, &file.damaged);
  return file;
}

// No lock is needed: writers rename a complete file into place, so a reader gets the old content
// or the new, not a mixture. A missing or unreadable file gives a default-constructed tree.
std::shared_ptr<const SettingsTree> LoadView() {
  return std::make_shared<const SettingsTree>(LoadFile(SettingsFilePath()).tree);
}

bool WriteFileFlushed(const std::string& path, const void* data, size_t size) {
  File file;
  if (!file.OpenForWrite(path)) return false;
  const bool ok = file.Write(data, size) && file.Flush();
  file.Close();
  // A partial file is removed, so a failed write does not leave a truncated copy under this name.
  if (!ok) RemoveFile(path);
  return ok;
}

// Keeps the damaged file's bytes under the first free "<file>.damaged-<n>".
bool KeepDamagedCopy(const std::string& path, const std::vector<uint8_t>& bytes) {
  for (int n = 1; n <= kMaxDamagedCopies; ++n) {
    const std::string aside = path + kDamagedSuffix + std::to_string(n);
    if (!FileExists(aside)) return WriteFileFlushed(aside, bytes.data(), bytes.size());
  }
  // With no free name left the commit stops, and the damaged file stays in place.
  return false;
}

// The rename itself is only durable once the directory is flushed.
void FlushDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Signal 0 delivers nothing and only tests for the process; EPERM means that it exists but belongs
// to another user.
bool ProcessIsAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// A save killed part way leaves its "<file>.tmp-<pid>" behind. Every writer
// of a temporary holds the file lock, as the caller does now, so the pid
// check is only a second guard.
void RemoveStaleTemporaries(const std::string& path) {
  const std::string prefix = std::filesystem::path(path).filename().string() + kTemporarySuffix;
  // Names are gathered first and removed after the loop, so the directory does not change while it
  // is being walked.
  std::vector<std::filesystem::path> stale;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(DirectoryOf(path), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const char* digits = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    pid_t pid = 0;
    const auto [stop, error] = std::from_chars(digits, last, pid);
    // The whole rest of the name must be a number: ".tmp-12x" is left alone because parsing stops
    // at the x. Zero and negative numbers are skipped because kill would take them for process
    // groups.
    if (error != std::errc() || stop != last || pid <= 0) continue;
    if (pid != ::getpid() && !ProcessIsAlive(pid)) stale.push_back(it->path());
  }
  for (const auto& file : stale) RemoveFile(file.string());
}

// The text is flushed under a temporary name before the rename, so a crash leaves either the old
// file or the complete new one at the path. The temporary lies in the same directory because
// rename cannot cross file systems.
bool ReplaceFile(const std::string& path, const std::string& text) {
  RemoveStaleTemporaries(path);
  const std::string temporary = path + kTemporarySuffix + std::to_string(::getpid());
  // Whatever sits at our name is from a dead process with our pid; a named
  // pipe there would block the open.
  RemoveFile(temporary);
  if (!WriteFileFlushed(temporary, text.data(), text.size())) return false;
  if (!RenameFile(temporary, path)) {
    RemoveFile(temporary);
    return false;
  }
  FlushDirectory(DirectoryOf(path));
  return true;
}

// Lowest byte first on every machine: 258 is stored as 2, 1, 0, 0. ReadDword reverses this.
std::vector<uint8_t> DwordBytes(int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

std::string ChildPath(const std::string& parent, std::string_view name) {
  std::string path = parent;
  path += kSeparator;
  path += name;
  return path;
}

}  // namespace

// The override variable names the file itself, while the other two sources name a directory to
// which kRelativePath is added. The path is worked out anew on each call, so a changed environment
// takes effect at the next load or commit.
std::string SettingsFilePath() {
  std::string path = GetEnvironment(kFileVariable);
  if (!path.empty()) return path;
  std::string config = GetEnvironment("XDG_CONFIG_HOME");
  // Relative locations are not valid configuration homes.
  if (config.empty() || config[0] != '/') config = HomeDirectory() + "/.config";
  return config + kRelativePath;
}

// ---- SettingsTransaction

bool SettingsTransaction::Commit() { return changes_.empty() || CommitAndView() != nullptr; }

// Returns the tree as it stands after the changes, or null on failure. A failed commit keeps the
// recorded changes, so the same batch can be committed again.
std::shared_ptr<const SettingsTree> SettingsTransaction::CommitAndView() {
  std::lock_guard<std::mutex> guard(g_saveMutex);
  const std::string path = SettingsFilePath();
  // The lock file lies next to the settings file, so the directory must exist before Acquire can
  // create it.
  CreateDirectories(DirectoryOf(path));
  FileLock lock;
  // The lock needs a file of its own: ReplaceFile puts a new file at the path, and a lock on the
  // old one would not exclude a process that opens the new one.
  if (!lock.Acquire(path + kLockSuffix, kLockTimeoutMs)) return nullptr;
  // Read again under the lock so that what other processes saved is kept.
  LoadedFile file = LoadFile(path);
  if (file.state == FileState::Unreadable) return nullptr;
  auto tree = std::make_shared<SettingsTree>(std::move(file.tree));
  bool changed = false;
  // Records are replayed in the order they were made, so a later change to the same value wins.
  // The |= evaluates its right side even when changed is already true, so no record is skipped.
  for (const Change& change : changes_) {
    switch (change.kind) {
      case ChangeKind::AddKey:
        changed |= tree->AddKey(change.path);
        break;
      case ChangeKind::SetValue:
        changed |= tree->SetValue(change.path, change.name, change.type, change.data);
        break;
      case ChangeKind::RemoveValue:
        changed |= tree->RemoveValue(change.path, change.name);
        break;
      case ChangeKind::RemoveTree:
        changed |= tree->RemoveTree(change.path);
        break;
    }
  }
  // When the replay alters nothing, the file is not rewritten, even if it is damaged.
  if (changed) {
    // The damaged bytes must be safely stored before the file is replaced; if that fails, the save
    // is given up.
    if (file.damaged && !KeepDamagedCopy(path, file.bytes)) return nullptr;
    if (!ReplaceFile(path, tree->Serialize())) return nullptr;
  }
  changes_.clear();
  return tree;
}

// ---- SettingsKey

SettingsKey::SettingsKey(std::string path, std::shared_ptr<const SettingsTree> view, SettingsTransaction* batch)
    : path_(std::move(path)), view_(std::move(view)), batch_(batch) {
  g_openKeys.fetch_add(1, std::memory_order_relaxed);
}

SettingsKey::~SettingsKey() {
  if (!path_.empty()) g_openKeys.fetch_sub(1, std::memory_order_relaxed);
}

// The source path is emptied explicitly because a moved-from string has no guaranteed content, and
// the destructor takes a non-empty path as a key to count down.
SettingsKey::SettingsKey(SettingsKey&& other) noexcept
    : path_(std::exchange(other.path_, std::string())),
      view_(std::move(other.view_)),
      batch_(std::exchange(other.batch_, nullptr)) {}

SettingsKey& SettingsKey::operator=(SettingsKey&& other) noexcept {
  if (this != &other) {
    // Gives up the count of the key being overwritten; the incoming path brings its own.
    if (!path_.empty()) g_openKeys.fetch_sub(1, std::memory_order_relaxed);
    path_ = std::exchange(other.path_, std::string());
    view_ = std::move(other.view_);
    batch_ = std::exchange(other.batch_, nullptr);
  }
  return *this;
}

std::optional<SettingsKey> SettingsKey::Open(std::string_view path) {
  if (!IsValidSettingsKeyPath(path)) return std::nullopt;
  auto view = LoadView();
  if (!view->HasKey(path)) return std::nullopt;
  return SettingsKey(std::string(path), std::move(view), nullptr);
}

std::optional<SettingsKey> SettingsKey::Create(std::string_view path) {
  if (!IsValidSettingsKeyPath(path)) return std::nullopt;
  SettingsTransaction batch;
  batch.changes_.push_back({SettingsTransaction::ChangeKind::AddKey, std::string(path), {}, {}, {}});
  auto view = batch.CommitAndView();
  if (!view) return std::nullopt;
  return SettingsKey(std::string(path), std::move(view), nullptr);
}

// Only records the key, so success here says nothing about the later commit. The key keeps a plain
// pointer to the batch, which must therefore outlive it.
std::optional<SettingsKey> SettingsKey::Create(std::string_view path, SettingsTransaction& batch) {
  if (!IsValidSettingsKeyPath(path)) return std::nullopt;
  batch.changes_.push_back({SettingsTransaction::ChangeKind::AddKey, std::string(path), {}, {}, {}});
  return SettingsKey(std::string(path), nullptr, &batch);
}

// Loads the snapshot at first need and then keeps it. Changes recorded in a batch do not show up
// in a snapshot that is already loaded.
const SettingsTree& SettingsKey::View() const {
  if (!view_) view_ = LoadView();
  return *view_;
}

std::optional<SettingsKey> SettingsKey::OpenSubkey(std::string_view name) const {
  if (!IsValidSettingsKeyName(name)) return std::nullopt;
  std::string child = ChildPath(path_, name);
  if (!View().HasKey(child)) return std::nullopt;
  // View() has filled view_ by now, so parent and child share one snapshot, and the child writes
  // to the same batch.
  return SettingsKey(std::move(child), view_, batch_);
}

std::optional<SettingsKey> SettingsKey::CreateSubkey(std::string_view name) {
  if (!IsValidSettingsKeyName(name)) return std::nullopt;
  const std::string child = ChildPath(path_, name);
  // In a batch the new key is only recorded; otherwise it is committed at once and gets a fresh
  // snapshot.
  return batch_ ? Create(child, *batch_) : Create(child);
}

bool SettingsKey::HasSubkey(std::string_view name) const {
  return IsValidSettingsKeyName(name) && View().HasKey(ChildPath(path_, name));
}

std::vector<std::string> SettingsKey::SubkeyNames() const { return View().SubkeyNames(path_); }

bool SettingsKey::ReadDword(std::string_view name, int32_t& value) const {
  const SettingsValue* stored = View().FindValue(path_, name);
  // Goes by size and not by type, so a four-byte binary value is accepted too. On false the
  // caller's variable is left as it was.
  if (stored == nullptr || stored->data.size() != kDwordSize) return false;
  const auto& d = stored->data;
  // Bytes 2, 1, 0, 0 give 2 + 256 = 258. The top byte is widened to unsigned so that shifting it
  // by 24 cannot overflow an int; four bytes of 255 give -1.
  value = static_cast<int32_t>(d[0] | d[1] << 8 | d[2] << 16 | uint32_t{d[3]} << 24);
  return true;
}

bool SettingsKey::ReadBinary(std::string_view name, void* data, size_t size) const {
  const SettingsValue* stored = View().FindValue(path_, name);
  // The size must match exactly; a shorter or longer value leaves the buffer untouched.
  if (stored == nullptr || stored->data.size() != size) return false;
  std::copy(stored->data.begin(), stored->data.end(), static_cast<uint8_t*>(data));
  return true;
}

bool SettingsKey::WriteDword(std::string_view name, int32_t value) {
  if (!IsValidSettingsValueName(name)) return false;
  return Record({SettingsTransaction::ChangeKind::SetValue, path_, std::string(name), SettingsValueType::Dword,
                 DwordBytes(value)});
}

bool SettingsKey::WriteBinary(std::string_view name, const void* data, size_t size) {
  if (!IsValidSettingsValueName(name)) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The bytes are copied into the record, so the caller's buffer need not last until the commit.
  return Record({SettingsTransaction::ChangeKind::SetValue, path_, std::string(name), SettingsValueType::Binary,
                 std::vector<uint8_t>(bytes, bytes + size)});
}

bool SettingsKey::DeleteValue(std::string_view name) {
  return Record({SettingsTransaction::ChangeKind::RemoveValue, path_, std::string(name), {}, {}});
}

// With a batch, true means recorded; without one, it means committed. The committed tree then
// becomes this key's snapshot, so it reads back its own write, while other keys keep the snapshot
// they had.
bool SettingsKey::Record(SettingsTransaction::Change change) {
  if (batch_) {
    batch_->changes_.push_back(std::move(change));
    return true;
  }
  SettingsTransaction single;
  single.changes_.push_back(std::move(change));
  auto view = single.CommitAndView();
  if (!view) return false;
  view_ = std::move(view);
  return true;
}

bool DeleteSettingsTree(std::string_view path) {
  if (!IsValidSettingsKeyPath(path)) return false;
  SettingsTransaction batch;
  batch.changes_.push_back({SettingsTransaction::ChangeKind::RemoveTree, std::string(path), {}, {}, {}});
  // True also when the replay removed nothing, since only a failed commit counts as failure.
  return batch.Commit();
}

// Relaxed order is enough because no other data depends on the count.
int OpenSettingsKeyCount() { return g_openKeys.load(std::memory_order_relaxed); }

}  // namespace platform
