#include "services/files/folder_resolver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "services/error_codes.h"
#include "services/files/full_name.h"
#include "services/files/host_errors.h"
#include "services/retrying.h"
#include "services/system_calls.h"

namespace drospikr {

namespace {

// A folder whose first read of entries brings this much (some 500 names) is big: worth
// keeping from its first scan on.
constexpr size_t kBigListingBytes = 16 * 1024;

// True when `path` below `base` is a folder (following links, as opening it would); else
// false with the reason in `error` (ENOTDIR for a name that is no folder).
bool IsFolderAt(int base, const char* path, int& error) {
  // A way into it, as the walk to a name inside takes: on a share's client that keeps the
  // names it has walked (FUSE), no round trip to the server, where its status is one (three
  // on SMB) after every change in it. A name missing, or no folder, is told the same way;
  // only another refusal asks the status, which tells it as the status does.
  std::string inside = std::string(path) + "/.";
  if (Retrying([&] { return faccessat(base, inside.c_str(), F_OK, AT_EACCESS); }) == 0) {
    return true;
  }
  if (errno == ENOENT || errno == ENOTDIR) {
    error = errno;
    return false;
  }
  struct stat st;
  if (Retrying([&] { return fstatat(base, path, &st, 0); }) != 0) {
    error = errno;
    return false;
  }
  if (S_ISDIR(st.st_mode)) return true;
  error = ENOTDIR;
  return false;
}

}  // namespace

FolderResolver::FolderResolver(FolderWatches& watches, FolderSource& source)
    : watches_(watches),
      source_(source),
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferBytes)) {}

Status FolderResolver::Resolve(int base, std::span<const std::string> path, FolderRef& out,
                               Resolving how) {
  switch (how) {
    case Resolving::kFresh:
      watches_.Refresh();
      return Find(base, path, out, Lookup::kOpened);
    case Resolving::kAsLastRead:
      return Find(base, path, out, Lookup::kChecked);
    case Resolving::kAsWritten:
      break;
  }
  return Find(base, path, out, Lookup::kTrusted);
}

Status FolderResolver::Find(int base, std::span<const std::string> path, FolderRef& out,
                            Lookup lookup) {
  const FolderWatches::Base& b = watches_.base(base);
  out.Begin(base, b.fd, path);
  if (path.empty()) {
    out.SpellAs({});
    out.Know(b.kept ? b.kept : std::make_shared<KeptFolder>());
    return Status();
  }
  if (const FolderWatches::Path* kept = watches_.Use(out.key())) {
    out.Know(kept->folder);
    out.SpellAs(kept->prefix);
    return Status();
  }
  auto asked = asked_.find(out.key());
  const bool keep = asked != asked_.end() && asked->second >= kAsksBeforeKeeping;
  // As written, one call; only a miss goes component by component.
  JoinPath(path, joined_);
  if (lookup == Lookup::kTrusted && !keep) {
    out.TakeAsWritten();
    out.SpellAs(joined_ + "/");
    out.Know(std::make_shared<KeptFolder>());
    return Status();
  }
  int error = 0;
  bool found = false;
  // Where the file system matches case itself no scan follows: a look tells the folder is there.
  if (lookup == Lookup::kOpened && KnownToMatchCase(base, joined_)) lookup = Lookup::kChecked;
  if (lookup == Lookup::kOpened) {
    int fd =
        Retrying([&] { return openat(b.fd, joined_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd >= 0) {
      out.HoldOpen(UniqueFd(fd));
      found = true;
    } else if (errno == ENOENT) {
      error = ENOENT;
    }
  }
  // Any other refusal to open it (one that may be searched but not read) is fstatat's to tell.
  if (!found && error != ENOENT) found = IsFolderAt(b.fd, joined_.c_str(), error);
  if (found) {
    out.SpellAs(joined_ + "/");
  } else {
    if (error != ENOENT) return Status::Raise(CodeForErrno(FileOp::kFolder, error));
    FolderRef parent;
    if (Status s = Find(base, path.first(path.size() - 1), parent); !s.ok()) return s;
    std::string spelled;
    if (Status s = Step(parent, path.back(), spelled); !s.ok()) return s;
    out.SpellAs(parent.prefix() + spelled + "/");
  }
  if (keep) {
    // A kept folder is listed after its watch is in place, by a fresh open.
    out.CloseOpened();
    out.Know(watches_.Keep(base, path, out.prefix()));
    if (out.folder()) return Status();
  }
  out.Know(std::make_shared<KeptFolder>());
  return Status();
}

Status FolderResolver::Step(FolderRef& parent, const std::string& component, std::string& spelled) {
  int error = 0;
  if (IsFolderAt(parent.baseFd(), parent.PathOf(component), error)) {
    spelled = component;
    return Status();
  }
  if (error != ENOENT) return Status::Raise(CodeForErrno(FileOp::kFolder, error));
  int code = 0;
  std::optional<std::string> spelling = Spelling(parent, component, code);
  if (code) return Status::Raise(code);
  if (!spelling || *spelling == component) return Status::Raise(kPathNotFound);
  if (!IsFolderAt(parent.baseFd(), parent.PathOf(*spelling), error)) {
    return Status::Raise(CodeForErrno(FileOp::kFolder, error));
  }
  spelled = *spelling;
  return Status();
}

bool FolderResolver::FormCaseKey(int base, std::string_view way, size_t& start, size_t& end) {
  start = std::string_view::npos;
  for (size_t at = 0; at < way.size();) {
    size_t slash = way.find('/', at);
    if (slash == std::string_view::npos) slash = way.size();
    if (HasLetters(way.substr(at, slash - at))) start = at, end = slash;
    at = slash + 1;
  }
  if (start == std::string_view::npos) return false;
  caseKey_.assign(1, static_cast<char>('0' + base));
  caseKey_.append(way, 0, end);
  return true;
}

bool FolderResolver::KnownToMatchCase(int base, std::string_view way) {
  size_t start, end;
  if (!FormCaseKey(base, way, start, end)) return false;
  auto known = caseBlind_.find(caseKey_);
  return known != caseBlind_.end() && known->second;
}

bool FolderResolver::MatchesCaseItself(const FolderRef& folder) {
  // The deepest component of the way with a letter in it, looked up with its case changed:
  // where the same folder answers, the file system matches the case itself. Folders that
  // share that component (pics/001, pics/002, ...) share the answer.
  const std::string& way = folder.prefix();
  size_t start, end;
  if (!FormCaseKey(folder.base(), way, start, end)) return false;
  auto [known, fresh] = caseBlind_.try_emplace(caseKey_, false);
  if (!fresh) return known->second;
  std::string changed = way.substr(0, end);
  for (size_t i = start; i < end; ++i) {
    char& c = changed[i];
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  struct stat as, other;
  if (fstatat(folder.baseFd(), way.substr(0, end).c_str(), &as, 0) != 0 ||
      fstatat(folder.baseFd(), changed.c_str(), &other, 0) != 0) {
    return false;  // the changed name is not there: the file system tells case apart
  }
  if (as.st_dev == other.st_dev && as.st_ino == other.st_ino) return known->second = true;
  // Inode numbers that follow the name looked up (FUSE) prove nothing: the changed name
  // answers by the file system's own matching only if no entry is spelled so.
  FolderRef parent;
  parent.Begin(-1, folder.baseFd(), {});
  parent.SpellAs(way.substr(0, start));
  int code = 0;
  std::optional<NameIndex> names = Scan(parent, false, code);
  std::string_view component = std::string_view(changed).substr(start, end - start);
  known->second = !code && names && names->size() > 0 && !names->Contains(component);
  return known->second;
}

std::optional<std::string> FolderResolver::Spelling(FolderRef& folder, std::string_view name,
                                                    int& code, bool absentAsWritten) {
  code = 0;
  if (!folder.folder()) return std::nullopt;
  if (!HasLetters(name) || MatchesCaseItself(folder)) {
    // Only the name as written: there when the folder says so (its names kept) or when asked.
    if (absentAsWritten) return std::nullopt;
    if (folder.folder()->names) return folder.folder()->names->Find(name);
    struct stat st;
    if (fstatat(folder.baseFd(), folder.PathOf(name), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      return std::string(name);
    }
    return std::nullopt;
  }
  if (!folder.folder()->names) {
    bool mayKeep = !folder.folder()->kept && folder.base() >= 0;
    if (mayKeep) ++asked_[folder.key()];
    // Not kept, or kept on a way and asked for the first time: the listing answers as it is
    // read, with no index; a big one is kept below. A kept folder asked again is indexed.
    bool firstAsk =
        folder.folder()->kept && folder.folder()->wd >= 0 && ++folder.folder()->asks == 1;
    if ((mayKeep && watches_.mayWatch()) || firstAsk) {
      bool big = false;
      std::optional<std::string> found = Search(folder, name, big, code);
      if (code || !big) return found;
    } else {
      folder.folder()->names = Scan(folder, false, code);
      if (code) return std::nullopt;
    }
    if (mayKeep && !watches_.mayWatch() && folder.folder()->names) {
      // No watches to keep it true: kept for the run, following the program's own changes.
      std::shared_ptr<KeptFolder> kept =
          watches_.Keep(folder.base(), folder.parts(), folder.prefix());
      if (kept) {
        kept->names = std::move(folder.folder()->names);
        folder.Know(kept);
      }
    }
  }
  if (!folder.folder()->names) {
    // Big: kept, it is listed once more, after its watch is in place.
    if (std::shared_ptr<KeptFolder> kept =
            watches_.Keep(folder.base(), folder.parts(), folder.prefix())) {
      folder.Know(kept);
    }
    if (!folder.folder()->names) folder.folder()->names = Scan(folder, false, code);
    if (code || !folder.folder()->names) return std::nullopt;
  }
  return folder.folder()->names->Find(name);
}

bool FolderResolver::KnownTaken(const FolderRef& folder, std::string_view name) const {
  const std::shared_ptr<KeptFolder>& f = folder.folder();
  return f && f->kept && f->names && f->names->HasAnySpelling(name);
}

int FolderResolver::Read(FolderRef& folder, UniqueFd& dir, bool stopWhenBig,
                         void (*each)(std::string_view name, void* context), void* context) {
  if (!dir) {
    const char* path = folder.prefix().empty() ? "." : folder.prefix().c_str();
    dir.reset(Retrying(
        [&] { return openat(folder.baseFd(), path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  }
  wholeListing_.Forget();
  if (!dir) return -1;
  size_t whole = 0;
  int result = source_.ReadFolder(dir.get(), buffer_.get(), kBufferBytes,
                                  stopWhenBig ? kBigListingBytes : 0, each, context, &whole);
  if (result == 0 && whole > 0 && folder.base() >= 0) {
    wholeListing_.Keep(folder.key(), operation_, whole);
  }
  return result;
}

bool FolderResolver::Names(FolderRef& folder, void (*each)(std::string_view name, void* context),
                           void* context, int& code) {
  code = 0;
  if (const size_t* bytes = wholeListing_.For(folder.key(), operation_)) {
    wholeListing_.Gave(/*once=*/false);
    sys::EachName(buffer_.get(), *bytes, each, context);
    return true;
  }
  UniqueFd dir = folder.TakeOpened();
  int result = Read(folder, dir, false, each, context);
  return Ended(folder, dir, result, code) != ReadEnd::kFailed;
}

std::optional<std::string> FolderResolver::Search(FolderRef& folder, std::string_view name,
                                                  bool& big, int& code) {
  UniqueFd dir = folder.TakeOpened();
  SpellingOf spelling(name);
  int result = Read(
      folder, dir, true,
      [](std::string_view entry, void* context) { static_cast<SpellingOf*>(context)->See(entry); },
      &spelling);
  ReadEnd end = Ended(folder, dir, result, code);
  big = end == ReadEnd::kBig;
  if (end != ReadEnd::kRead) return std::nullopt;
  return spelling.best();
}

FolderResolver::ReadEnd FolderResolver::Ended(FolderRef& folder, UniqueFd& dir, int result,
                                              int& code) {
  if (result < 0) {
    int error = errno;
    // Not listable, or gone meanwhile: no other spelling there. Anything else answers nothing.
    if (error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR) {
      return ReadEnd::kUnlistable;
    }
    code = CodeForErrno(FileOp::kFolder, error);
    return ReadEnd::kFailed;
  }
  // Kept open, for the look after a move into it that may follow: one descriptor at most.
  if (folder.base() >= 0) lastScan_.Keep(folder.key(), operation_, std::move(dir));
  if (result == 1) return ReadEnd::kBig;
  ++scans_;
  return ReadEnd::kRead;
}

std::optional<NameIndex> FolderResolver::Scan(FolderRef& folder, bool stopWhenBig, int& code,
                                              std::string_view arrived) {
  UniqueFd dir = folder.TakeOpened();
  // The look after a move into the folder scanned moments ago reads that folder again.
  bool again = false;
  if (!dir && !arrived.empty()) {
    std::optional<UniqueFd> scanned = lastScan_.Take(folder.key(), operation_);
    if (scanned && scanned->valid() && lseek(scanned->get(), 0, SEEK_SET) == 0) {
      dir = std::move(*scanned);
      again = true;
    }
  }
  NameIndex names;
  int result = -1;
  for (;;) {
    result = Read(
        folder, dir, stopWhenBig,
        [](std::string_view name, void* index) { static_cast<NameIndex*>(index)->Add(name); },
        &names);
    // A folder read again that lacks the file just moved into it is not where the path now
    // leads (it was replaced meanwhile): the path's folder is read instead.
    if (!again || result != 0 || names.Contains(arrived)) break;
    again = false;
    dir.reset();
    names = NameIndex();
  }
  switch (Ended(folder, dir, result, code)) {
    case ReadEnd::kRead:
      return names;
    case ReadEnd::kUnlistable:
      return NameIndex();
    case ReadEnd::kBig:
    case ReadEnd::kFailed:
      break;
  }
  return std::nullopt;
}

}  // namespace drospikr
