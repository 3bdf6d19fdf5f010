/*
 * Answers file operations from a map of what is planned or already learnt, and asks the files
 * underneath only when the map cannot decide. Find is the centre of it: it consults Known first,
 * then probes and stores what it learns. Operations that change something check their names
 * through Find, ask Foreseen whether the disk would refuse the step, and only then alter entries_
 * and tell the sink. Thus a refused step leaves no planned change behind.
 */
#include "services/files/planned_files.h"

#include <algorithm>
#include <utility>

#include "services/error_codes.h"
#include "services/files/name_index.h"

namespace drospikr {

namespace {

// Known: the files under the plan are to be asked.
constexpr int kAskUnder = -3;

#if defined(_WIN32)
constexpr char kHostSeparator = '\\';
#else
constexpr char kHostSeparator = '/';
#endif

std::string_view ParentOf(std::string_view key) {
  // Keys hold only backslashes, so one separator is enough here. "A\B" gives "A", and "A" gives an
  // empty view, which ends the walks up a path.
  size_t slash = key.rfind('\\');
  return slash == std::string_view::npos ? std::string_view() : key.substr(0, slash);
}

// `name` in the host's form.
std::string HostForm(std::string_view name) {
  std::string host(name);
  for (char& c : host) {
    if (c == '\\' || c == '/') c = kHostSeparator;
  }
  return host;
}

std::string_view LastComponent(std::string_view name) {
  size_t last = name.find_last_of("\\/");
  return last == std::string_view::npos ? name : name.substr(last + 1);
}

}  // namespace

PlannedFiles::PlannedFiles(Files* under, ActionSink sink) : under_(under) {
  TellStepsTo(std::move(sink));
}

// Each byte maps to one byte, so a key and its name have equal lengths. Other methods rely on this
// when they cut the name at a position found in the key.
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
  // Only the last component is tested; a wildcard in a folder part is left for the look-up to
  // judge.
  if (LastComponent(name).find_first_of("*?") != std::string_view::npos) {
    code = kBadFileName;
    return true;
  }
  return false;
}

void PlannedFiles::AddFile(std::string_view name) {
  entries_[KeyOf(name)] = {Kind::kFile, false, HostForm(name), ""};
}

void PlannedFiles::AddFolder(std::string_view name) {
  entries_[KeyOf(name)] = {Kind::kFolder, false, HostForm(name), ""};
}

bool PlannedFiles::HasFile(std::string_view name) const {
  auto found = entries_.find(KeyOf(name));
  return found != entries_.end() && found->second.kind == Kind::kFile;
}

bool PlannedFiles::HasFolder(std::string_view name) const {
  auto found = entries_.find(KeyOf(name));
  return found != entries_.end() && found->second.kind == Kind::kFolder;
}

// An entry for the key itself settles the answer. Otherwise the walk goes upwards and the first
// ancestor with an entry decides, whatever stands above it.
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
        // With planned folder "A\B", "A\B\C" is kMissing because its own parent exists, while
        // "A\B\C\D" is kPathMissing because "A\B\C" does not. An unplanned folder with files under
        // the plan leaves the question to them.
        known = at == parent ? kMissing : kPathMissing;
      }
      break;
    }
    // In memory alone an unknown bare name is merely missing, but one with a folder part lacks its
    // path.
    if (known == kAskUnder && !under_) known = parent.empty() ? kMissing : kPathMissing;
  }
  return known;
}

std::string PlannedFiles::PlanSpelling(const std::string& key, std::string_view name) const {
  if (auto found = entries_.find(key); found != entries_.end()) return found->second.spelled;
  // The components below the nearest known folder keep the spelling the name gives them.
  size_t cut = key.size();
  for (std::string_view at = ParentOf(key); !at.empty(); at = ParentOf(at)) {
    cut = at.size();
    if (auto above = entries_.find(std::string(at)); above != entries_.end()) {
      // The cut falls before the separator, so the rest brings its own. If "PICS" is spelled
      // "Pics", then "pics/a.bmp" becomes "Pics", a host separator and "a.bmp".
      return above->second.spelled + HostForm(name.substr(cut));
    }
  }
  return "";
}

std::string PlannedFiles::FolderOnDisk(const std::string& key, std::string_view name) const {
  // A folder the plan made stands on the folder it is made in.
  std::string_view folder = ParentOf(key);
  // Climbs past planned folders only. If the plan made "A\B", a file "A\B\c" yields "A", cut from
  // the name as written.
  while (!folder.empty()) {
    auto found = entries_.find(std::string(folder));
    if (found == entries_.end() || !found->second.planned) break;
    folder = ParentOf(folder);
  }
  return std::string(name.substr(0, folder.size()));
}

int PlannedFiles::Find(const std::string& key, std::string_view name, std::string& spelled) {
  if (int known = Known(key); known != kAskUnder) {
    spelled = PlanSpelling(key, name);
    if (spelled.empty()) spelled = HostForm(name);
    return known;
  }
  Status probe = under_->Locate(name, spelled);
  // A file, or a name missing from a folder that is there, is so for the rest of the plan.
  if (probe.ok()) {
    // Stored as not planned, with no origin. Later look-ups of this key then need no second probe.
    entries_[key] = {Kind::kFile, false, spelled, ""};
    return kIsFile;
  }
  if (probe.code() == kFileNotFound) {
    // Kept as kGone, as a moved name is, so Known answers kMissing for it from now on and
    // kPathMissing for names below it.
    entries_[key] = {Kind::kGone, false, spelled, ""};
    return kMissing;
  }
  // Refused as a folder is: a folder under the name takes it, as a rename onto it finds.
  std::vector<std::string> names;
  // Listing is the test for a folder: it succeeds only if the name can be listed. This answer and
  // other codes are not stored, so they are asked again next time.
  if (probe.code() == kPathFileAccessError && under_->ListNames(name, names).ok()) {
    return kIsFolder;
  }
  return probe.code();
}

Status PlannedFiles::Locate(std::string_view name, std::string& spelled) {
  int code = 0;
  if (Refused(name, code)) return Status::Raise(code);
  switch (int found = Find(KeyOf(name), name, spelled)) {
    case kIsFile:
      return Status();
    case kIsFolder:
      return Status::Raise(kPathFileAccessError);
    default:
      // Positive answers, such as kMissing (53), are themselves the codes to raise; only kIsFile
      // and kIsFolder are negative and need cases of their own.
      return Status::Raise(found);
  }
}

Status PlannedFiles::OpenForInput(std::string_view name, int fileNumber) {
  int code = 0;
  if (Refused(name, code)) return Status::Raise(code);
  if (fileNumber < 1 || fileNumber > 255) return Status::Raise(kBadFileNameOrNumber);
  if (open_.count(fileNumber)) return Status::Raise(kFileAlreadyOpen);
  std::string key = KeyOf(name), spelled;
  switch (int found = Find(key, name, spelled)) {
    case kIsFile:
      // Only the key is recorded and nothing is opened underneath. RenameFile compares against it,
      // whatever case or separators the name was given in.
      open_[fileNumber] = {std::move(key)};
      return Status();
    case kIsFolder:
      return Status::Raise(kPathFileAccessError);
    default:
      return Status::Raise(found);
  }
}

Status PlannedFiles::CloseFile(int fileNumber) {
  open_.erase(fileNumber);
  return Status();
}

Status PlannedFiles::CloseAll() {
  open_.clear();
  return Status();
}

Status PlannedFiles::RenameFile(std::string_view oldName, std::string_view newName) {
  int code = 0;
  if (Refused(oldName, code) || Refused(newName, code)) return Status::Raise(code);
  std::string from = KeyOf(oldName), to = KeyOf(newName);
  // Tested before either name is looked up, so an open file is reported ahead of a missing one.
  for (const auto& [number, open] : open_) {
    if (open.key == from || open.key == to) return Status::Raise(kFileAlreadyOpen);
  }
  std::string fromSpelled, toSpelled;
  switch (int found = Find(from, oldName, fromSpelled)) {
    case kIsFile:
      break;
    case kIsFolder:
      return Status::Raise(kPathFileAccessError);
    default:
      return Status::Raise(found);
  }
  // A new name that differs from the old only in case has the same key, so it is found as a file
  // and refused as existing.
  switch (int found = Find(to, newName, toSpelled)) {
    case kMissing:
      break;
    case kIsFile:
    case kIsFolder:
      return Status::Raise(kFileAlreadyExists);
    default:
      return Status::Raise(found);
  }
  if (under_) {
    Status foreseen =
        Foreseen(FileAction::kMove, FolderOnDisk(from, oldName), FolderOnDisk(to, newName));
    if (!foreseen.ok()) return foreseen;
  }
  // The moved file keeps its own spelling where the new name differs from it only in case.
  std::string_view own = LastComponent(fromSpelled), entry = LastComponent(toSpelled);
  // Moving "a\Shot.bmp" to "b\SHOT.BMP" is thus planned as "b\Shot.bmp". Equal lengths let the
  // tail be replaced in place.
  if (SameWithoutCase(own, entry)) {
    toSpelled.replace(toSpelled.size() - entry.size(), entry.size(), own);
  }
  // Must be read before entries_[from] is overwritten. Moving a to b and then b to c keeps a as
  // the origin, since the file on disk has not moved.
  std::string origin = entries_.count(from) && !entries_[from].origin.empty()
                           ? entries_[from].origin
                           : std::string(oldName);
  entries_[from] = {Kind::kGone, false, fromSpelled, ""};
  entries_[to] = {Kind::kFile, false, toSpelled, origin};
  // The spellings are moved out last, after both entries have taken their copies.
  Tell({FileAction::kMove, std::move(fromSpelled), std::move(toSpelled)});
  return Status();
}

Status PlannedFiles::MakeDirectory(std::string_view name) {
  if (name.empty()) return Status::Raise(kBadFileNameOrNumber);
  std::string key = KeyOf(name), spelled;
  switch (int found = Find(key, name, spelled)) {
    case kMissing:
      break;
    case kIsFile:
    case kIsFolder:
      return Status::Raise(kPathFileAccessError);
    default:
      return Status::Raise(found);
  }
  // Made in a folder that is on disk: what that folder refuses is known now.
  std::string_view parentKey = ParentOf(key);
  // Equal lengths mean FolderOnDisk did not climb, so the parent is not a planned folder. Inside a
  // planned one there is nothing on disk to ask about yet, and the check is passed over.
  if (under_ && FolderOnDisk(key, name).size() == parentKey.size()) {
    Status foreseen =
        Foreseen(FileAction::kMakeFolder, std::string(name.substr(0, parentKey.size())), "");
    if (!foreseen.ok()) return foreseen;
  }
  // The planned mark makes Known answer for everything below this folder without asking the files
  // underneath.
  entries_[key] = {Kind::kFolder, true, spelled, ""};
  Tell({FileAction::kMakeFolder, "", std::move(spelled)});
  return Status();
}

Status PlannedFiles::ListNames(std::string_view folder, std::vector<std::string>& names,
                               const NameFilter& wanted) {
  names.clear();
  std::string prefix = KeyOf(folder);
  if (!prefix.empty()) prefix += '\\';
  if (under_ &&
      Known(prefix.empty() ? std::string() : prefix.substr(0, prefix.size() - 1)) == kAskUnder) {
    // Reached only when the plan cannot decide the folder itself; for a planned folder the list
    // starts empty and is filled from entries_ alone.
    if (Status s = under_->ListNames(folder, names, wanted); !s.ok()) return s;
  }
  // Less what the plan moved away, as it was spelled; more what it put there.
  std::erase_if(names, [&](const std::string& n) {
    // The exact spelling is compared as well as the key, so another case variant that is still on
    // disk stays listed.
    auto found = entries_.find(prefix + KeyOf(n));
    return found != entries_.end() && found->second.kind == Kind::kGone &&
           LastComponent(found->second.spelled) == n;
  });
  for (const auto& [key, entry] : entries_) {
    // Keeps direct children only: the key must extend the prefix and hold no further backslash.
    // For "A\", "A\B" passes and "A\B\C" does not.
    if (entry.kind == Kind::kGone || key.size() <= prefix.size() ||
        key.compare(0, prefix.size(), prefix) != 0 ||
        key.find('\\', prefix.size()) != std::string::npos) {
      continue;
    }
    std::string own(LastComponent(entry.spelled));
    if (wanted && !wanted(own)) continue;
    // Entries also include files a probe found on disk, which the listing underneath may already
    // have named.
    if (std::find(names.begin(), names.end(), own) == names.end()) names.push_back(own);
  }
  return Status();
}

Status PlannedFiles::Examine(std::string_view name, FileFacts& facts) {
  std::string spelled;
  if (Status s = Locate(name, spelled); !s.ok()) return s;
  auto found = entries_.find(KeyOf(name));
  // A file moved by the plan still lies under its first name on disk, so its facts are asked for
  // there.
  std::string_view where = found != entries_.end() && !found->second.origin.empty()
                               ? std::string_view(found->second.origin)
                               : name;
  if (!under_) {
    facts = FileFacts();
    return Status();
  }
  return under_->Examine(where, facts);
}

Status PlannedFiles::RemoveFolder(std::string_view name) {
  std::string key = KeyOf(name), spelled;
  switch (int found = Find(key, name, spelled)) {
    case kIsFolder:
      break;
    case kIsFile:
      return Status::Raise(kPathNotFound);
    default:
      // A missing folder is reported as a missing path, not as a missing file; other codes pass
      // through unchanged.
      return Status::Raise(found == kMissing ? kPathNotFound : found);
  }
  std::vector<std::string> names;
  // Uses the plan's own listing, so a folder emptied by planned moves can be removed, and one that
  // received a planned file cannot.
  if (Status s = ListNames(name, names); !s.ok()) return s;
  if (!names.empty()) return Status::Raise(kPathFileAccessError);
  entries_[key] = {Kind::kGone, false, spelled, ""};
  Tell({FileAction::kRemoveFolder, "", std::move(spelled)});
  return Status();
}

Status PlannedFiles::StandingUnder(const std::string& folder, FolderStanding& standing) {
  // The status is cached with the standing, so a failed answer is not asked again either. Needs
  // under_ to be set; the callers see to that.
  auto [known, fresh] = standings_.try_emplace(KeyOf(folder));
  if (fresh) known->second.first = under_->Stand(folder, known->second.second);
  standing = known->second.second;
  return known->second.first;
}

Status PlannedFiles::Foreseen(FileAction::Kind kind, const std::string& folder,
                              const std::string& other) {
  FileOp op = kind == FileAction::kMove ? FileOp::kRename : FileOp::kMakeDirectory;
  FolderStanding here, there;
  if (!StandingUnder(folder, here).ok()) return Status();  // the step itself will tell
  if (kind == FileAction::kMove) {
    if (!StandingUnder(other, there).ok()) return Status();
    // In the order the kernel refuses a rename: another mount, then a read-only one, then a
    // folder this user may not write.
    if (here.mount != there.mount) return Status::Raise(CodeFor(op, FailureKind::kOtherDevice));
    // The reason is the outer loop, so it outranks the folder: if the source is kRefused and the
    // target kHeld, the code is that of kHeld.
    for (FailureKind first : {FailureKind::kHeld, FailureKind::kRefused}) {
      for (const FolderStanding* s : {&here, &there}) {
        if (s->refused && s->why == first) return Status::Raise(CodeFor(op, first));
      }
    }
    return Status();
  }
  // Making a folder concerns one place only, so `other` is not looked at.
  return here.refused ? Status::Raise(CodeFor(op, here.why)) : Status();
}

Status PlannedFiles::Stand(std::string_view folder, FolderStanding& standing) {
  if (!under_) {
    standing = FolderStanding();
    return Status();
  }
  return StandingUnder(std::string(folder), standing);
}

void PlannedFiles::ForgetFolders() {
  // Passed on only; the plan's own entries and cached standings stay as they are.
  if (under_) under_->ForgetFolders();
}

}  // namespace drospikr
