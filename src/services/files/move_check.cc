#include "services/files/move_check.h"

namespace drospikr {

namespace {

// The reports the look after a move read count as all there are for the operations that
// follow it in a batch, some microseconds later: the next file's probe and its destination's.
// A wait for the user lets go of everything, so it never falls in between.
constexpr uint64_t kOperationsAnsweredByTheLook = 2;

}  // namespace

MoveCheck::MoveCheck(FolderWatches& watches, FolderResolver& resolver)
    : watches_(watches), resolver_(resolver) {}

bool MoveCheck::HeldInAnotherSpelling(FolderRef& folder, std::string_view name, int& code) {
  code = 0;
  listed_.operation = 0;
  folder.dir_.reset();  // opened before the move: the look after it goes by the path
  if (!folder.folder_) return false;
  std::shared_ptr<KeptFolder> f = folder.folder_;
  // Where the file system matches the case itself, it refused any other spelling already; a
  // watched folder still takes in its reports, among them the move's own (see FileMovedIn).
  if (!HasLetters(name) || resolver_.MatchesCaseItself(folder)) {
    if (f->kept && f->wd >= 0) watches_.Refresh();
    return false;
  }
  int arrivals = folder.base_ >= 0 ? ++arrivals_[folder.key_] : 1;
  if (f->kept && f->wd >= 0) {
    bool conflict = watches_.Refresh(f->wd, name);
    if (f->kept && f->names) {
      readAt_ = resolver_.operation();
      return conflict;
    }
    // The reports were lost, or did not cover the folder: look at it afresh.
  } else if (f->kept && f->names) {
    // Kept without watches: its first few arrivals are checked by a fresh listing, which
    // the kept names then take; after that only the program's own changes are known.
    if (arrivals <= kAsksBeforeKeeping) {
      std::optional<NameIndex> names = resolver_.Scan(folder, false, code, name);
      if (code || !names) return false;
      f->names = std::move(names);
    }
    f->names->Add(name);
    return f->names->HasOtherSpelling(name);
  }
  // The first few arrivals in a folder are checked by a fresh listing; a folder used more, or
  // big, is kept from here on and listed once, after its watch is in place.
  bool keep = folder.base_ >= 0 && arrivals > kAsksBeforeKeeping;
  std::optional<NameIndex> names;
  if (!keep) {
    names = resolver_.Scan(folder, watches_.mayWatch(), code, name);
    if (code) return false;
    keep = !names;  // big
  }
  if (keep) {
    if (std::shared_ptr<KeptFolder> kept =
            watches_.Keep(folder.base_, folder.parts_, folder.prefix_)) {
      folder.folder_ = kept;
      kept->names = resolver_.Scan(folder, false, code);
      if (code || !kept->names) return false;
      return kept->names->HasOtherSpelling(name);
    }
    names = resolver_.Scan(folder, false, code);
    if (code || !names) return false;
  }
  bool conflict = names->HasOtherSpelling(name);
  // A listing that lacks the file just moved in is none (the folder may not be read).
  if (!keep && folder.base_ >= 0 && names->Contains(name)) {
    listed_ = {folder.key_, std::move(names), resolver_.operation()};
  }
  return conflict;
}

bool MoveCheck::KnownMissing(int base, std::span<const std::string> path, std::string_view name) {
  // Only the probe that follows a move, as the next file of a batch does, goes without
  // reading: the look after that move read every report a moment ago.
  auto recent = [this](uint64_t at) {
    return at != 0 && resolver_.operation() - at <= kOperationsAnsweredByTheLook;
  };
  bool listed = recent(listed_.operation), read = recent(readAt_);
  if (!listed && !read) return false;  // every other probe: no key formed
  askedKey_.clear();
  AppendFolderKey(askedKey_, base, path);
  if (listed && listed_.key == askedKey_) {
    if (listed_.names->HasAnySpelling(name)) return false;
    listed_.operation = 0;
    return true;
  }
  if (!read) return false;
  const KeptFolder* folder = nullptr;
  if (path.empty()) {
    folder = watches_.base(base).kept.get();
  } else if (const FolderWatches::Path* kept = watches_.Find(askedKey_)) {
    folder = kept->folder.get();
  }
  if (!folder || !folder->kept || folder->wd < 0 || !folder->names ||
      folder->names->HasAnySpelling(name)) {
    return false;
  }
  readAt_ = 0;
  return true;
}

void MoveCheck::NameAdded(FolderRef& folder, std::string_view name) {
  if (listed_.operation != 0 && listed_.key == folder.key_) listed_.names->Add(name);
  if (folder.folder_ && folder.folder_->kept && folder.folder_->names) {
    folder.folder_->names->Add(name);
  }
}

void MoveCheck::FileMovedIn(FolderRef& folder, std::string_view name) {
  // A watched folder's own report brings the name, read by HeldInAnotherSpelling right after.
  if (folder.folder_ && folder.folder_->kept && folder.folder_->wd >= 0) return;
  NameAdded(folder, name);
}

void MoveCheck::NameRemoved(FolderRef& folder, std::string_view name) {
  if (listed_.operation != 0 && listed_.key == folder.key_) listed_.names->Remove(name);
  if (folder.folder_ && folder.folder_->kept && folder.folder_->names) {
    folder.folder_->names->Remove(name);
  }
}

}  // namespace drospikr
