// The files this run made, and the names at which it put them (see
// file_internal.h and safe_create.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/file_internal.h"
#include "platform/safe_create.h"

namespace kalvost::host {

namespace {

struct MadeFiles {
  std::set<FileId> made;                           // every file this run created
  std::unordered_map<std::string, FileId> placed;  // NameKey -> the made file put there
};

MadeFiles& Made() {
  static auto* files = new MadeFiles;  // never destroyed, like the lists of open files
  return *files;
}

// The key of a host path among the placed names: the absolute path without
// "." parts, its last part case-folded, so that every spelling that finds
// the entry finds the key (a name may find another entry of its fold once
// the file is gone). Empty when the current directory cannot be told.
std::string NameKey(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char* cwd = ::getcwd(nullptr, 0);  // any length
    if (cwd == nullptr) return {};
    full = std::string(cwd) + "/" + full;
    std::free(cwd);
  }
  bool absolute = false;
  std::vector<std::string> parts = SplitParts(full, absolute);
  std::erase(parts, ".");
  if (parts.empty()) return {};
  std::string key;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) key += "/" + parts[i];
  key += '\0';
  std::u32string fold = FoldName(parts.back());
  key.append(reinterpret_cast<const char*>(fold.data()), fold.size() * sizeof(char32_t));
  return key;
}

}  // namespace

FileId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_uid}; }

void NoteMade(FileId id) { Made().made.insert(id); }

// The made file that this run put at path, or nullptr.
const FileId* PlacedAt(const std::string& path) {
  MadeFiles& m = Made();
  if (m.placed.empty()) return nullptr;  // most runs make nothing they open again
  auto at = m.placed.find(NameKey(path));
  return at == m.placed.end() ? nullptr : &at->second;
}

void NotePlaced(const std::string& path, FileId id) {
  std::string key = NameKey(path);
  if (!key.empty()) Made().placed[key] = id;
}

void ForgetPlaced(const std::string& path) {
  if (!Made().placed.empty()) Made().placed.erase(NameKey(path));
}

std::optional<FileId> CopyOf(const FileId* id) { return id != nullptr ? std::optional<FileId>(*id) : std::nullopt; }

// A rename from src to dst has been done: the made file that src held
// (`moved`, taken before), dst holds now; otherwise dst holds no file of
// this run.
void MovePlaced(const std::string& src, const std::string& dst, std::optional<FileId> moved) {
  if (moved) {
    ForgetPlaced(src);
    NotePlaced(dst, *moved);
  } else {
    ForgetPlaced(dst);
  }
}

// Whether the entry at path (not followed) is the made file id.
bool HoldsFile(const std::string& path, FileId id) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && IdOf(st) == id;
}

// Whether an existing file that is not at a name this run put it at may be
// put in place of another (ReplaceFile, PlaceStagedFile): a regular file,
// no link, that this run made, or that an earlier run left (the sorted file
// of a stopped job, finished from its journal): the user's own, with no
// second name. A file another user put there is refused.
bool MayPutInPlace(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return false;
  if (Made().made.contains(IdOf(st))) return true;
  return st.st_uid == ::geteuid() && st.st_nlink == 1;
}

void ForgetMadeFiles() { Made() = MadeFiles{}; }

}  // namespace kalvost::host
