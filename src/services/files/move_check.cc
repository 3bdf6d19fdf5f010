#include "services/files/move_check.h"

namespace drospikr {

MoveCheck::MoveCheck(FolderWatches& watches, FolderResolver& resolver)
    : watches_(watches), resolver_(resolver) {}

bool MoveCheck::HeldInAnotherSpelling(FolderRef& folder, std::string_view name, int& code) {
  code = 0;
  listed_.Forget();
  folder.CloseOpened();  // opened before the move: the look after it goes by the path
  if (!folder.folder()) return false;
  std::shared_ptr<KeptFolder> f = folder.folder();
  // Where the file system matches the case itself, it refused any other spelling already; a
  // watched folder still takes in its reports, among them the move's own (see FileMovedIn).
  if (!HasLetters(name) || resolver_.MatchesCaseItself(folder)) {
    if (f->kept && f->wd >= 0) watches_.Refresh();
    return false;
  }
  int arrivals = folder.base() >= 0 ? ++arrivals_[folder.key()] : 1;
  if (f->kept && f->wd >= 0) {
    bool conflict = watches_.Refresh(f->wd, name);
    if (f->kept && f->names) {
      reports_.Keep("", resolver_.operation(), true);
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
  bool keep = folder.base() >= 0 && arrivals > kAsksBeforeKeeping;
  std::optional<NameIndex> names;
  if (!keep) {
    names = resolver_.Scan(folder, watches_.mayWatch(), code, name);
    if (code) return false;
    keep = !names;  // big
  }
  if (keep) {
    if (std::shared_ptr<KeptFolder> kept =
            watches_.Keep(folder.base(), folder.parts(), folder.prefix())) {
      folder.Know(kept);
      kept->names = resolver_.Scan(folder, false, code);
      if (code || !kept->names) return false;
      return kept->names->HasOtherSpelling(name);
    }
    names = resolver_.Scan(folder, false, code);
    if (code || !names) return false;
  }
  bool conflict = names->HasOtherSpelling(name);
  // A listing that lacks the file just moved in is none (the folder may not be read).
  if (!keep && folder.base() >= 0 && names->Contains(name)) {
    listed_.Keep(folder.key(), resolver_.operation(), std::move(*names));
  }
  return conflict;
}

bool MoveCheck::KnownMissing(int base, std::span<const std::string> path, std::string_view name) {
  // Only the probes that follow a move, as the next file of a batch makes them, go without
  // reading: the look after that move read the folder a moment ago.
  uint64_t now = resolver_.operation();
  bool listed = listed_.Within(now), reported = reports_.Within(now);
  if (!listed && !reported) return false;  // every other probe: no key formed
  askedKey_.clear();
  AppendFolderKey(askedKey_, base, path);
  if (const NameIndex* names = listed_.For(askedKey_, now)) {
    if (names->HasAnySpelling(name)) return false;
    listed_.Gave(/*once=*/true);
    return true;
  }
  if (!reported) return false;
  const NameIndex* names = watches_.WatchedNames(base, path, askedKey_);
  if (!names || names->HasAnySpelling(name)) return false;
  reports_.Gave(/*once=*/true);
  return true;
}

void MoveCheck::NameAdded(FolderRef& folder, std::string_view name) {
  if (NameIndex* listed = listed_.Kept(folder.key())) listed->Add(name);
  if (folder.folder() && folder.folder()->kept && folder.folder()->names) {
    folder.folder()->names->Add(name);
  }
}

void MoveCheck::FileMovedIn(FolderRef& folder, std::string_view name) {
  // A watched folder's own report brings the name, read by HeldInAnotherSpelling right after.
  if (folder.folder() && folder.folder()->kept && folder.folder()->wd >= 0) return;
  NameAdded(folder, name);
}

void MoveCheck::NameRemoved(FolderRef& folder, std::string_view name) {
  if (NameIndex* listed = listed_.Kept(folder.key())) listed->Remove(name);
  if (folder.folder() && folder.folder()->kept && folder.folder()->names) {
    folder.folder()->names->Remove(name);
  }
}

}  // namespace drospikr
