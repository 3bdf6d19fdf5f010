/*
 * Answers file operations from a record of what a plan has placed, made or moved away, and carries
 * out no rename or new folder itself. Known looks in entries_ for the name, then for its nearest
 * recorded ancestor; where that leaves the matter open, the files under the plan are asked, if
 * there are any. RenameFile and MakeDirectory make all their checks first, then change entries_
 * and hand the action to the sink, so later calls see the planned state. open_ notes which numbers
 * are open underneath too, so that a close is passed on only for those.
 */
#include "services/files/planned_files.h"

#include <utility>

#include "services/error_codes.h"

namespace drospikr {

namespace {

// The number a plan probes the files under it with; the program's own are 1 and 2.
constexpr int kProbeNumber = 255;
// Known: the files under the plan are to be asked.
constexpr int kAskUnder = -3;

// C:\A\B gives C:\A, then C:, then nothing, which ends the walk in Known.
std::string_view ParentOf(std::string_view key) {
  size_t slash = key.rfind('\\');
  return slash == std::string_view::npos ? std::string_view() : key.substr(0, slash);
}

}  // namespace

PlannedFiles::PlannedFiles(Files* under, ActionSink sink) : under_(under), sink_(std::move(sink)) {}

// C:/pics/a.bmp and C:\PICS\A.BMP share one key. Nothing else is resolved, so a relative and a
// full name of the same file have different keys.
std::string PlannedFiles::KeyOf(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
  }
  return key;
}

bool PlannedFiles::Refused(std::string_view name, int& code) {
  if (name.empty()) {
    code = kBadFileNameOrNumber;
    return true;
  }
  size_t last = name.find_last_of("\\/");
  // Only the last part is searched for wildcards; one in a folder's name passes.
  std::string_view entry = last == std::string_view::npos ? name : name.substr(last + 1);
  if (entry.find_first_of("*?") != std::string_view::npos) {
    code = kBadFileName;
    return true;
  }
  return false;
}

void PlannedFiles::AddFile(std::string_view name) { entries_[KeyOf(name)] = {Kind::kFile, false}; }

void PlannedFiles::AddFolder(std::string_view name) {
  // Not planned: the folder may hold more than was recorded, so names in it are still asked for
  // under the plan.
  entries_[KeyOf(name)] = {Kind::kFolder, false};
}

bool PlannedFiles::HasFile(std::string_view name) const {
  auto found = entries_.find(KeyOf(name));
  return found != entries_.end() && found->second.kind == Kind::kFile;
}

bool PlannedFiles::HasFolder(std::string_view name) const {
  auto found = entries_.find(KeyOf(name));
  return found != entries_.end() && found->second.kind == Kind::kFolder;
}

int PlannedFiles::Known(const std::string& key) const {
  int known = kAskUnder;
  if (auto found = entries_.find(key); found != entries_.end()) {
    known = found->second.kind == Kind::kFile     ? kIsFile
            : found->second.kind == Kind::kFolder ? kIsFolder
                                                  : kMissing;
  } else {
    // The nearest folder on the path that the plan knows decides.
    std::string_view parent = ParentOf(key);
    for (std::string_view at = parent; !at.empty(); at = ParentOf(at)) {
      auto above = entries_.find(std::string(at));
      if (above == entries_.end()) continue;
      const Entry& e = above->second;
      if (e.kind != Kind::kFolder) {
        known = kPathMissing;  // a path through a file, or through a name moved away
      } else if (e.planned || !under_) {
        // With C:\NEW made by the plan and nothing recorded in it, C:\NEW\A is missing, while
        // C:\NEW\SUB\A has a missing path.
        known = at == parent ? kMissing : kPathMissing;
      }
      break;
    }
    if (known == kAskUnder && !under_) known = parent.empty() ? kMissing : kPathMissing;
  }
  return known;
}

int PlannedFiles::Find(const std::string& key, std::string_view name) {
  if (int known = Known(key); known != kAskUnder) return known;
  // Asked by the name as written, because the key is upper case and would miss the file where the
  // host tells cases apart.
  Status probe = under_->OpenForInput(name, kProbeNumber);
  // This shares one int with kMissing, which RenameFile and MakeDirectory read as a free name;
  // another code stops them.
  if (!probe.ok()) return probe.code();
  Status closed = under_->CloseFile(kProbeNumber);
  (void)closed;  // only a probe: nothing was read
  return kIsFile;
}

Status PlannedFiles::OpenForInput(std::string_view name, int fileNumber) {
  int code = 0;
  if (Refused(name, code)) return Status::Raise(code);
  if (fileNumber < 1 || fileNumber > 255) return Status::Raise(kBadFileNameOrNumber);
  if (open_.count(fileNumber)) return Status::Raise(kFileAlreadyOpen);
  std::string key = KeyOf(name);
  int found = Known(key);
  if (found == kAskUnder) {
    // Opened where it is: the probe answers with every code of the files under the plan.
    Status opened = under_->OpenForInput(name, fileNumber);
    // Noted only on success, so a failed open leaves the number free.
    if (opened.ok()) open_[fileNumber] = {std::move(key), true};
    return opened;
  }
  switch (found) {
    case kIsFile:
      open_[fileNumber] = {std::move(key), false};
      return Status();
    case kIsFolder:
      return Status::Raise(kPathFileAccessError);
    default:
      return Status::Raise(found);
  }
}

Status PlannedFiles::CloseFile(int fileNumber) {
  auto found = open_.find(fileNumber);
  if (found == open_.end()) return Status();
  // Read before the erase, which makes the iterator invalid.
  bool under = found->second.under;
  open_.erase(found);
  return under ? under_->CloseFile(fileNumber) : Status();
}

Status PlannedFiles::CloseAll() {
  // Gathered before open_ is cleared; one CloseAll then serves all the numbers open underneath.
  bool anyUnder = false;
  for (const auto& [number, open] : open_) anyUnder = anyUnder || open.under;
  open_.clear();
  return anyUnder ? under_->CloseAll() : Status();
}

Status PlannedFiles::RenameFile(std::string_view oldName, std::string_view newName) {
  int code = 0;
  if (Refused(oldName, code) || Refused(newName, code)) return Status::Raise(code);
  std::string from = KeyOf(oldName), to = KeyOf(newName);
  for (const auto& [number, open] : open_) {
    if (open.key == from || open.key == to) return Status::Raise(kFileAlreadyOpen);
  }
  switch (int found = Find(from, oldName)) {
    case kIsFile:
      break;
    case kIsFolder:
      return Status::Raise(kPathFileAccessError);
    default:
      return Status::Raise(found);
  }
  // A change of case alone, a.bmp to A.BMP, has one key on both sides, so it finds its own file
  // and is refused as already existing.
  switch (int found = Find(to, newName)) {
    case kMissing:
      break;
    case kIsFile:
    case kIsFolder:
      return Status::Raise(kFileAlreadyExists);
    default:
      return Status::Raise(found);
  }
  // An entry of its own, not an erased one: without it Known could ask under the plan and find the
  // file at its old name.
  entries_[from] = {Kind::kGone, false};
  entries_[to] = {Kind::kFile, false};
  if (sink_) sink_({FileAction::kMove, std::string(oldName), std::string(newName)});
  return Status();
}

Status PlannedFiles::MakeDirectory(std::string_view name) {
  if (name.empty()) return Status::Raise(kBadFileNameOrNumber);
  std::string key = KeyOf(name);
  switch (int found = Find(key, name)) {
    case kMissing:
      break;
    case kIsFile:
    case kIsFolder:
      return Status::Raise(kPathFileAccessError);
    default:
      return Status::Raise(found);
  }
  // Planned, so whatever entries_ does not list in this folder is missing without asking further.
  entries_[key] = {Kind::kFolder, true};
  if (sink_) sink_({FileAction::kMakeFolder, "", std::string(name)});
  return Status();
}

void PlannedFiles::ForgetFolders() {
  if (under_) under_->ForgetFolders();
}

}  // namespace drospikr
