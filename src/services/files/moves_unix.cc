// The moves that are not one rename (a link, then an unlink; a reservation, then a rename onto
// it), what each writes down before its first step, and the settling of what a stop left.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "services/files/files_unix.h"
#include "services/files/move_intent.h"
#include "services/files/name_index.h"
#include "services/quoting.h"
#include "services/retrying.h"
#include "services/system_calls.h"

namespace drospikr {

namespace {

// A share answers EBUSY for a file whose close has not reached it yet (FUSE lets go of a closed
// file after close returns): a remove or a rename that follows a close of the same file is made
// again for up to a tenth of a second. 0, or -1 with errno.
template <typename Call>
int AfterItsClose(Call call) {
  for (int attempt = 0;; ++attempt) {
    int result = Retrying(call);
    if (result == 0 || errno != EBUSY || attempt >= 100) return result;
    timespec pause = {0, 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

// Reads the whole of the file open at `fd` from its start. False when it cannot.
bool ReadWhole(int fd, std::string& bytes) {
  bytes.clear();
  char buffer[65536];
  for (off_t at = 0;;) {
    ssize_t got = Retrying([&] { return pread(fd, buffer, sizeof buffer, at); });
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.append(buffer, static_cast<size_t>(got));
    at += got;
  }
}

// Writes `bytes` under `name` in `folderFd` as a new file, never replacing one. 0, or -1 with
// errno.
int WriteNew(int folderFd, const char* name, const std::string& bytes, mode_t mode) {
  int fd = Retrying([&] {
    return openat(folderFd, name, O_CREAT | O_EXCL | O_WRONLY | O_NOCTTY | O_CLOEXEC, mode);
  });
  if (fd < 0) return -1;
  UniqueFd file(fd);
  for (size_t done = 0; done < bytes.size();) {
    ssize_t put = Retrying([&] { return write(fd, bytes.data() + done, bytes.size() - done); });
    if (put <= 0) {
      int error = put < 0 ? errno : ENOSPC;
      unlinkat(folderFd, name, 0);
      errno = error;
      return -1;
    }
    done += static_cast<size_t>(put);
  }
  if (int error = file.Close()) {
    errno = error;
    return -1;
  }
  return 0;
}

// Makes an empty file under `name` in `folderFd`, never over one. Made as a node it needs no
// open and close, two round trips on a share (a share also refuses to rename over a file that
// is open); where a file system makes no such node, a create makes it. 0, or -1 with errno.
int MakeEmpty(int folderFd, const char* name) {
  if (Retrying([&] { return mknodat(folderFd, name, S_IFREG | 0600, 0); }) == 0) return 0;
  if (errno != EPERM && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  int fd = Retrying([&] {
    return openat(folderFd, name, O_CREAT | O_EXCL | O_WRONLY | O_NOCTTY | O_CLOEXEC, 0600);
  });
  if (fd < 0) return -1;
  close(fd);
  return 0;
}

// The file held open at `held` has lost its last name: its bytes go back under `name`.
void WriteBack(int held, int folderFd, const char* name, MoveJournal* journal) {
  std::string bytes;
  struct stat st;
  bool saved = fstat(held, &st) == 0 && ReadWhole(held, bytes) &&
               WriteNew(folderFd, name, bytes, st.st_mode & 07777) == 0;
  if (journal) journal->WrittenBack(saved ? 0 : errno);
}

// Whether `name` still holds nothing but an empty file, as the reservation made there: then
// renaming over it or removing it loses nothing, whoever made it. Empty as a read tells it,
// not as the attributes do: a share's client may keep those from before another mount's run
// put a file of its own there, and number files by their path.
bool StillTheReservation(int folderFd, const char* name) {
  struct stat there;
  if (fstatat(folderFd, name, &there, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(there.st_mode) ||
      there.st_size != 0) {
    return false;
  }
  UniqueFd fd(OpenForReading(folderFd, name));
  char byte;
  return fd && Retrying([&] { return read(fd.get(), &byte, 1); }) == 0;
}

}  // namespace

int RenameNoReplace(int oldFd, const char* oldName, int newFd, const char* newName,
                    MoveJournal* journal, MoveWay* learned) {
  MoveWay way = learned ? *learned : MoveWay::kUnknown;
  if (way == MoveWay::kUnknown || way == MoveWay::kRename) {
    int result = sys::RenameNoReplace(oldFd, oldName, newFd, newName);
    if (result == 0 && learned) *learned = MoveWay::kRename;
    if (result == 0 || (errno != EINVAL && errno != ENOSYS)) return result;
    if (learned) *learned = MoveWay::kLink;
  }
  if (way != MoveWay::kReservation && way != MoveWay::kLookThenRename) {
    int result = MoveByLink(oldFd, oldName, newFd, newName, journal);
    // No hard links here either (FAT through FUSE): reserve the name, then move onto it.
    if (result == 0 || (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)) return result;
    way = sys::CreateMayReplace(newFd) ? MoveWay::kLookThenRename : MoveWay::kReservation;
    // A folder is never linked anywhere: only a file refused tells of the file system.
    struct stat st;
    if (learned && fstatat(oldFd, oldName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      *learned = way;
    }
  }
  if (way == MoveWay::kLookThenRename) {
    return MoveByLookThenRename(oldFd, oldName, newFd, newName, journal);
  }
  return MoveByReservation(oldFd, oldName, newFd, newName, journal);
}

int MoveByLink(int oldFd, const char* oldName, int newFd, const char* newName,
               MoveJournal* journal) {
  UniqueFd held(OpenForReading(oldFd, oldName));
  if (journal) journal->Begin(MoveIntent::Way::kLink);
  auto fail = [&] {
    int error = errno;
    if (journal) journal->End();
    errno = error;
    return -1;
  };
  if (Retrying([&] { return linkat(oldFd, oldName, newFd, newName, 0); }) != 0) return fail();
  if (Retrying([&] { return unlinkat(oldFd, oldName, 0); }) != 0) {
    int error = errno;
    unlinkat(newFd, newName, 0);  // both names are links of one file: nothing is lost
    errno = error;
    return fail();
  }
  // No names left, unless the new one still leads to a file that looks the same: a share that
  // numbers files by their path shows the one file as two, the old one now without names.
  struct stat st, there;
  if (held && fstat(held.get(), &st) == 0 && st.st_nlink == 0 &&
      !(fstatat(newFd, newName, &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(there.st_mode) &&
        FactsOf(there) == FactsOf(st))) {
    WriteBack(held.get(), oldFd, oldName, journal);
    errno = EEXIST;
    return fail();
  }
  if (journal) journal->End();
  return 0;
}

int MoveByReservation(int oldFd, const char* oldName, int newFd, const char* newName,
                      MoveJournal* journal) {
  // A missing old name is told by the rename, which then takes the reservation back: one call
  // fewer for every move, on the file systems where each is a round trip to a server.
  // A share's client may create over a file another mount made a moment ago, whatever
  // O_EXCL says (smbnetfs does, when its cache still says the name is free): only one run at a
  // time reserves names in a folder.
  if (journal && !journal->Begin(MoveIntent::Way::kReservation)) {
    errno = EBUSY;
    return -1;
  }
  // `settled`: nothing of the move is left; else what is under the new name could not be told
  // (a file another program put there, or the reservation a share would not let be read), and
  // the move stays written down, for the next run to settle by a fresh look.
  auto fail = [&](int error, bool settled) {
    if (journal && settled) journal->End();
    errno = error;
    return -1;
  };
  if (MakeEmpty(newFd, newName) != 0) return fail(errno, true);
  if (journal) journal->Reserved();
  // Another program may have put a file of its own under the name meanwhile: that file stays.
  if (!StillTheReservation(newFd, newName)) return fail(EEXIST, false);
  if (AfterItsClose([&] { return renameat(oldFd, oldName, newFd, newName); }) != 0) {
    int error = errno;
    bool ours = StillTheReservation(newFd, newName);
    if (ours) AfterItsClose([&] { return unlinkat(newFd, newName, 0); });
    return fail(error, ours);
  }
  if (journal) journal->End();
  return 0;
}

int MoveByLookThenRename(int oldFd, const char* oldName, int newFd, const char* newName,
                         MoveJournal* journal) {
  if (journal && !journal->HoldFolder()) {
    errno = EBUSY;
    return -1;
  }
  struct stat st;
  if (fstatat(newFd, newName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return AfterItsClose([&] { return renameat(oldFd, oldName, newFd, newName); });
}

namespace {

// The names in the folder `folder` below `baseFd` that `wanted(name)` is asked of, one by one.
template <typename Each>
bool EachEntry(int baseFd, const std::string& folder, Each each) {
  int fd = Retrying([&] {
    return openat(baseFd, folder.empty() ? "." : folder.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  if (fd < 0) return false;
  UniqueFd dir(fd);
  std::vector<char> buffer(32768);
  return sys::ReadFolder(
             fd, buffer.data(), buffer.size(), 0,
             [](std::string_view name, void* context) { (*static_cast<Each*>(context))(name); },
             &each) == 0;
}

std::pair<std::string, std::string> SplitLast(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Whether the held folder `folder` (Journal::Hold) is another run's that may be at work; one
// left by runs of this machine that have ended (or, naming none, made over two minutes ago) is
// removed.
bool HeldByAnother(int start, const std::string& folder) {
  std::vector<std::string> holders;
  if (!EachEntry(start, folder, [&](std::string_view name) { holders.emplace_back(name); })) {
    return false;  // not there
  }
  bool ended = true;
  for (const std::string& name : holders) {
    std::string host;
    long pid = 0;
    ended &=
        ParseRecordName(name, host, pid) && name == MoveRecordName(pid) && !sys::ProcessAlive(pid);
  }
  struct stat st;
  if (holders.empty() && fstatat(start, folder.c_str(), &st, 0) == 0) {
    ended = time(nullptr) - st.st_mtim.tv_sec >= 120;
  }
  if (!ended) return true;
  for (const std::string& name : holders) unlinkat(start, (folder + "/" + name).c_str(), 0);
  unlinkat(start, folder.c_str(), AT_REMOVEDIR);
  return false;
}

// The start of the name a stopped move's new name is put aside under while it is compared.
constexpr char kAside[] = ".drospikr-undo-";

// A name of a stopped move as it is on disk: as written, else its spelling in its folder.
struct Found {
  bool there = false;
  std::string path;  // below its base, as spelled on disk
  struct stat st {};
};

Found FindSpelled(int baseFd, const std::string& path) {
  Found f;
  f.path = path;
  if (fstatat(baseFd, path.c_str(), &f.st, AT_SYMLINK_NOFOLLOW) == 0) {
    f.there = true;
    return f;
  }
  if (errno != ENOENT) return f;
  auto [folder, entry] = SplitLast(path);
  SpellingOf spelling(entry);
  EachEntry(baseFd, folder, [&](std::string_view name) { spelling.See(name); });
  if (std::optional<std::string> best = spelling.best()) {
    f.path = folder + *best;
    f.there = fstatat(baseFd, f.path.c_str(), &f.st, AT_SYMLINK_NOFOLLOW) == 0;
  }
  return f;
}

bool ReadFile(int baseFd, const std::string& path, std::string& bytes) {
  UniqueFd fd(OpenForReading(baseFd, path.c_str()));
  return fd && ReadWhole(fd.get(), bytes);
}

// The folder in the start folder that holds the folder of the records of moves: `pics` in any
// spelling ("PICS/"), else the start folder itself ("").
std::string RecordFolder(int startFd) {
  struct stat st;
  if (fstatat(startFd, "pics", &st, 0) == 0 && S_ISDIR(st.st_mode)) return "pics/";
  SpellingOf spelling("pics");
  EachEntry(startFd, "", [&](std::string_view name) { spelling.See(name); });
  std::optional<std::string> best = spelling.best();
  if (best && fstatat(startFd, best->c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) {
    return *best + "/";
  }
  return "";
}

}  // namespace

UnixFiles::Journal::~Journal() {
  // Nothing under way: the record has done its work for this run and goes, its last move's
  // line unwritten (a record that cannot be removed names that move, found whole by its files).
  bool done = fd_ && !written_ && !unsettled_;
  if (doneDue_ && !done) Append(kDoneLine);
  if (!held_.empty()) {
    int start = files_.start_.get();
    unlinkat(start, (held_ + "/" + MoveRecordName(getpid())).c_str(), 0);
    unlinkat(start, held_.c_str(), AT_REMOVEDIR);
  }
  // Closed first: a share refuses to remove a file that is open. Its folder goes too, unless
  // another run's record is in it.
  if (done) {
    fd_.reset();
    int start = files_.start_.get();
    if (AfterItsClose([&] { return unlinkat(start, path_.c_str(), 0); }) == 0) {
      unlinkat(start, path_.substr(0, path_.rfind('/')).c_str(), AT_REMOVEDIR);
    }
  }
}

void UnixFiles::Journal::Names(int fromBase, FolderRef& from, const std::string& source, int toBase,
                               FolderRef& to, const std::string& target) {
  move_ = {fromBase, toBase, &from, &to, &source, &target};
}

bool UnixFiles::Journal::Begin(MoveIntent::Way way) {
  unsettled_ |= written_;  // the move before was left written down, never ended
  written_ = false;
  if (way == MoveIntent::Way::kReservation && !HoldFolder()) return false;
  if (!fd_ && !unavailable_) {
    std::string folder = files_.RecordsHome() + kMoveRecordsFolder;
    mkdirat(files_.start_.get(), folder.c_str(), 0755);  // there already, or refused: the open says
    path_ = folder + "/" + MoveRecordName(getpid());
    fd_.reset(Retrying([&] {
      return openat(files_.start_.get(), path_.c_str(),
                    O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    }));
    struct stat st;
    // Where no record can be kept (a folder this user may not write), the move goes on as
    // before: it fails there anyway, or needs none.
    if (fd_ && fstat(fd_.get(), &st) != 0) fd_.reset();
    unavailable_ = !fd_;
    size_ = fd_ ? st.st_size : 0;
  }
  if (!fd_ || !move_.from) return true;
  MoveIntent intent;
  intent.way = way;
  intent.from = files_.OnDisk(move_.fromBase, *move_.from, *move_.source);
  intent.to = files_.OnDisk(move_.toBase, *move_.to, *move_.target);
  std::string text = size_ == 0 ? std::string(kIntentHeader) : "";
  if (doneDue_) text += kDoneLine;
  doneDue_ = false;
  text += FormIntent(intent);
  written_ = Append(text);
  shownFrom_ = intent.from;
  shownTo_ = intent.to;
  return true;
}

bool UnixFiles::Journal::HoldFolder() {
  if (!held_.empty()) return true;
  int start = files_.start_.get();
  std::string folder = files_.RecordsHome() + kHeldFolder;
  std::string mine = MoveRecordName(getpid());
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (mkdirat(start, folder.c_str(), 0755) == 0) {
      int fd = openat(start, (folder + "/" + mine).c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);
      held_ = folder;
      return true;
    }
    // Where no folder can be made, nothing can be reserved there either: the create says why.
    if (errno != EEXIST) return true;
    if (HeldByAnother(start, folder)) return false;
  }
  return false;
}

bool UnixFiles::Journal::Append(std::string_view text) {
  ssize_t put = Retrying([&] { return pwrite(fd_.get(), text.data(), text.size(), size_); });
  if (put > 0) size_ += put;
  return put == static_cast<ssize_t>(text.size());
}

// Nothing to write: an empty file under the new name of a reservation move that never ended is
// the program's own, as the probe before the move found the name free and the run holds the
// folder. One write fewer a move, where each is a round trip to a server.
void UnixFiles::Journal::Reserved() {}

// The line goes with the next move's block, or at the end: one write a move fewer, where each
// is a round trip to a server. A run stopped before it leaves the move written down, and the
// next run finds it whole by its files.
void UnixFiles::Journal::End() {
  doneDue_ = written_;
  written_ = false;
}

void UnixFiles::Journal::WrittenBack(int error) {
  std::string line = "drospikr: another program put a file of its own under " +
                     ShownName(shownTo_) + " as " + ShownName(shownFrom_) + " moved there; ";
  line += error == 0
              ? ShownName(shownFrom_) + " is back where it was"
              : ShownName(shownFrom_) + " could not be written back: " + std::strerror(error);
  files_.notes_.push_back(std::move(line));
}

const std::string& UnixFiles::RecordsHome() {
  if (!recordsHomeKnown_) {
    recordsHome_ = RecordFolder(start_.get());
    recordsHomeKnown_ = true;
  }
  return recordsHome_;
}

std::pair<int, std::string> UnixFiles::Recorded(const std::string& name) {
  if (!name.empty() && name[0] == '/') return {RootBase(), name.substr(1)};
  return {startBase_, name};
}

std::string MoveRecordName(long pid) {
  char host[256] = "";
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return RecordName(host, pid);
}

namespace {

// Whether the run that keeps the record `name` (as `st` found it) may still be at work, on
// another mount of this folder, where the lock does not reach: a process of this machine that
// is alive, or a record of another machine's that was written in the last two minutes.
bool MayBeUnderWay(const std::string& name, const struct stat& st) {
  std::string host;
  long pid = 0;
  if (ParseRecordName(name, host, pid) && name == MoveRecordName(pid)) {
    return pid != getpid() && sys::ProcessAlive(pid);
  }
  return time(nullptr) - st.st_mtim.tv_sec < 120;
}

}  // namespace

void UnixFiles::FinishStoppedMoves() {
  // The records' folder, in pics and (for a record made before pics was there) in the game
  // folder: where no move ever needed one, each is one look-up that finds nothing.
  const std::string& pics = RecordsHome();
  HeldByAnother(start_.get(), pics + kHeldFolder);  // what a run that ended left held goes
  std::vector<std::string> folders = {pics + kMoveRecordsFolder};
  if (!pics.empty()) folders.emplace_back(kMoveRecordsFolder);
  std::vector<std::string> records;
  for (const std::string& folder : folders) {
    EachEntry(start_.get(), folder, [&](std::string_view name) {
      if (name.substr(0, sizeof kMoveIntentName - 1) == kMoveIntentName) {
        records.push_back(folder + "/" + std::string(name));
      }
    });
  }
  for (const std::string& path : records) {
    UniqueFd fd(Retrying([&] {
      return openat(start_.get(), path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    }));
    if (!fd) continue;
    struct stat st;
    std::string text;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (MayBeUnderWay(path.substr(path.rfind('/') + 1), st)) continue;
    if (!ReadWhole(fd.get(), text)) continue;
    fd.reset();  // a share refuses to remove a file that is open
    bool settled = true;
    for (const MoveIntent& move : UnfinishedMoves(text)) {
      settled &= FinishStoppedMove(move);
    }
    // Else kept for the next run.
    if (settled) AfterItsClose([&] { return unlinkat(start_.get(), path.c_str(), 0); });
  }
  if (!records.empty()) {
    for (const std::string& folder : folders) unlinkat(start_.get(), folder.c_str(), AT_REMOVEDIR);
  }
  folders_.LetGo();  // the names changed behind the folder cache's back
}

bool UnixFiles::SettleAside(int folderFd, const std::string& aside, int fromFd,
                            const std::string& from, const std::string& to) {
  std::string asideBytes, fromBytes;
  if (ReadFile(folderFd, aside, asideBytes) && ReadFile(fromFd, from, fromBytes) &&
      asideBytes == fromBytes) {
    // A second name of the screenshot, or its copy.
    AfterItsClose([&] { return unlinkat(folderFd, aside.c_str(), 0); });
    return false;
  }
  // Put back under the new name; where that is taken again, it stays aside.
  bool back = RenameNoReplace(folderFd, aside.c_str(), folderFd, to.c_str()) == 0;
  struct stat st;
  // Back, and the screenshot gone from the game folder since: nothing to compare.
  if (back && fstatat(fromFd, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  auto shown = [&](int fd, const std::string& name) {
    return ShownName((fd == start_.get() ? "" : "/") + name);
  };
  notes_.push_back("drospikr: a move that was stopped half way left two different files, " +
                   shown(fromFd, from) + " and " + shown(folderFd, back ? to : aside) +
                   "; both are kept: look at them");
  return true;
}

bool UnixFiles::FinishStoppedMove(const MoveIntent& intent) {
  auto [fromBase, fromPath] = Recorded(intent.from);
  auto [toBase, toPath] = Recorded(intent.to);
  int fromFd = BaseFd(fromBase), toFd = BaseFd(toBase);
  Found from = FindSpelled(fromFd, fromPath);
  // A stop in the middle of an earlier undo of this move left the new name put aside.
  std::string toFolder = SplitLast(toPath).first;
  std::vector<std::string> asides;
  EachEntry(toFd, toFolder, [&](std::string_view name) {
    if (name.substr(0, sizeof kAside - 1) == kAside) asides.emplace_back(name);
  });
  bool settled = false;
  for (const std::string& aside : asides) {
    settled |= SettleAside(toFd, toFolder + aside, fromFd, from.path, toPath);
  }
  if (settled) return true;  // the two files are named already
  Found to = FindSpelled(toFd, toPath);
  // No new name: the move had not begun, or was undone.
  if (!to.there) return true;
  // One entry under two spellings, on a file system that matches case itself: a rename onto
  // its own name in another spelling, which leaves nothing to finish.
  const auto fromSplit = SplitLast(from.path), toSplit = SplitLast(to.path);
  const std::string &fromFolder = fromSplit.first, &fromEntry = fromSplit.second;
  const std::string &spelledFolder = toSplit.first, &toEntry = toSplit.second;
  if (from.there && fromBase == toBase && fromFolder == spelledFolder &&
      SameWithoutCase(fromEntry, toEntry)) {
    bool fromListed = false, toListed = false;
    if (fromEntry != toEntry) {
      EachEntry(fromFd, fromFolder, [&](std::string_view name) {
        fromListed |= name == fromEntry;
        toListed |= name == toEntry;
      });
    }
    if (!fromListed || !toListed) return true;
  }
  // The program's own reservation, the file not yet renamed over it (or the screenshot gone
  // elsewhere meanwhile, by another mount's run): taken back while a read finds it empty.
  // (Only a name the probe found free is reserved: a player's file is never one.)
  if (intent.way == MoveIntent::Way::kReservation && S_ISREG(to.st.st_mode) && to.st.st_size == 0) {
    if (StillTheReservation(toFd, to.path.c_str())) {
      AfterItsClose([&] { return unlinkat(toFd, to.path.c_str(), 0); });
    }
    return true;
  }
  // One name alone: the move was whole.
  if (!from.there) return true;
  // Both names there: the contents decide, and the move is undone, for the run to make it
  // again and count it. The new name is first put aside under a name of this run's own, so
  // that what is removed is what was compared, whatever another program does meanwhile.
  std::string aside = spelledFolder + kAside + std::to_string(getpid());
  if (AfterItsClose([&] { return renameat(toFd, to.path.c_str(), toFd, aside.c_str()); }) != 0) {
    return false;
  }
  SettleAside(toFd, aside, fromFd, from.path, to.path);
  return true;
}

}  // namespace drospikr
