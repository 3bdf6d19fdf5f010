#include "run_record.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "record_file.h"

namespace drospikr {

namespace {

constexpr uintmax_t kTrimAbove = 1 << 20, kTrimTo = 512 << 10;
constexpr size_t kMostRuns = 100;

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (;;) {
    size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return fields;
    at = tab + 1;
  }
}

// A name fit for a record's field: no tab and no line end could be told apart again.
bool Fits(const std::string& name) {
  for (char c : name) {
    if (c == '\t' || c == '\n' || c == '\r') return false;
  }
  return true;
}

std::string CanonicalOf(const std::string& folder) { return record_file::CanonicalPath(folder); }

// The last component of a path.
std::string LastOf(const std::string& path) {
  size_t end = path.find_last_not_of("/\\");
  if (end == std::string::npos) return "";
  size_t start = path.find_last_of("/\\", end);
  return path.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

std::string Hex64(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016" PRIx64, hash);
  return hex;
}

std::string Header(const std::string& canonical) {
  return "# drospikr: the runs that filed " + canonical;
}

// The record's lines into runs.
std::vector<RecordedRun> Parse(const std::string& text) {
  std::vector<RecordedRun> runs;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f = Fields(line);
    if (f[0] == "run" && f.size() >= 3) {
      RecordedRun run;
      run.started = f[1];
      run.kind = f[2];
      if (f.size() >= 4) run.undoes = f[3];
      runs.push_back(std::move(run));
      continue;
    }
    if (runs.empty()) continue;
    RecordedRun& run = runs.back();
    if (f[0] == "move" && f.size() >= 3) {
      FileAction a{FileAction::kMove, f[1], f[2]};
      if (f.size() >= 5) {
        if (std::optional<int64_t> ns = NsOfDate(f[4])) {
          a.known = true;
          a.size = std::strtoull(f[3].c_str(), nullptr, 10);
          a.mtimeNs = *ns;
        }
      }
      run.steps.push_back(std::move(a));
    } else if ((f[0] == "mkdir" || f[0] == "rmdir") && f.size() >= 2) {
      run.steps.push_back(
          {f[0] == "mkdir" ? FileAction::kMakeFolder : FileAction::kRemoveFolder, "", f[1]});
    } else if (f[0] == "end" && f.size() >= 4) {
      run.ended = true;
      run.status = std::atoi(f[2].c_str());
      run.end = f[3];
    }
  }
  return runs;
}

// Writes a step's line into `line`, reusing its room.
void FormLine(const FileAction& a, std::string& line) {
  switch (a.kind) {
    case FileAction::kMakeFolder:
      line.assign("mkdir\t").append(a.to);
      return;
    case FileAction::kRemoveFolder:
      line.assign("rmdir\t").append(a.to);
      return;
    case FileAction::kMove:
      break;
  }
  line.assign("move\t").append(a.from).append(1, '\t').append(a.to);
  if (!a.known) return;
  char size[24];
  size[0] = '\t';
  char* end = std::to_chars(size + 1, size + sizeof size - 1, a.size).ptr;
  *end++ = '\t';
  line.append(size, static_cast<size_t>(end - size));
  char date[32];
  line.append(date, FormDate(a.mtimeNs, date));
}

// Keeps the last runs of the record at `path` within kTrimTo and kMostRuns.
void Trim(const std::string& path, const std::string& canonical) {
  std::string text, error;
  if (!record_file::ReadWhole(path, text, error)) return;
  std::vector<size_t> starts;  // where each run's line begins
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, 4, "run\t") == 0) starts.push_back(at);
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  size_t keep = 0;
  while (keep < starts.size() &&
         (starts.size() - keep > kMostRuns || text.size() - starts[keep] > kTrimTo)) {
    ++keep;
  }
  if (keep == 0) return;
  std::string kept = Header(canonical) + "\n";
  if (keep < starts.size()) kept += text.substr(starts[keep]);
  record_file::Replace(path, kept);
}

}  // namespace

int RecordedRun::moves() const {
  int n = 0;
  for (const FileAction& a : steps) n += a.kind == FileAction::kMove;
  return n;
}

std::string RecordFolder(std::string& error) {
#if defined(_WIN32)
  const char* local = std::getenv("LOCALAPPDATA");
  if (local && *local) return std::string(local) + "/drospikr";
  error = "LOCALAPPDATA is not set";
  return "";
#else
  // Only an absolute path counts, as the XDG base directories ask.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/drospikr";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/state/drospikr";
  error = "neither XDG_STATE_HOME nor HOME is set";
  return "";
#endif
}

std::string RecordFileOf(const std::string& folder, std::string& error) {
  std::string place = RecordFolder(error);
  if (place.empty()) return "";
  std::string canonical = CanonicalOf(folder);
  std::string last = LastOf(canonical);
  std::string name;
  for (char c : last) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.';
    if (name.size() < 40) name += plain ? c : '_';
  }
  if (name.empty() || name[0] == '.') name = "folder" + name;
  // Two folders whose hashes meet take the next free number: the first line tells them apart.
  std::string header = Header(canonical) + "\n";
  for (int n = 1;; ++n) {
    std::string file = place + "/" + name + "-" + Hex64(canonical) +
                       (n > 1 ? "-" + std::to_string(n) : "") + ".log";
    std::string first = record_file::ReadStart(file, header.size());
    if (first.empty() || first == header || n == 100) return file;
  }
}

bool ReadRecord(const std::string& folder, std::vector<RecordedRun>& runs, std::string& error) {
  runs.clear();
  std::string path = RecordFileOf(folder, error);
  if (path.empty()) return false;
  std::string text;
  if (!record_file::ReadWhole(path, text, error)) return error.empty();
  runs = Parse(text);
  return true;
}

int64_t NowNs() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string DateNow() {
  // To the second, by hand: the C library's formatting reads the time zone for nothing.
  char text[32];
  FormDate(NowNs(), text);
  text[19] = 'Z';
  return std::string(text, 20);
}

size_t FormDate(int64_t ns, char* out) {
  int64_t seconds = ns / 1000000000, fraction = ns % 1000000000;
  if (fraction < 0) fraction += 1000000000, --seconds;
  int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) rest += 86400, --days;
  // The civil date of a day count since 1970 (H. Hinnant's algorithm): no time zone, no lock.
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t doe = days - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
  int64_t year = yoe + era * 400 + (month <= 2);
  // Digits written by hand: the formatted print costs more than all the rest of a step.
  static const char kForm[] = "0000-00-00T00:00:00.000000000Z";
  char* text = out;
  std::memcpy(text, kForm, sizeof kForm);
  auto put = [&text](int at, int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10)
      text[at + i] = static_cast<char>('0' + value % 10);
  };
  put(0, year, 4);
  put(5, month, 2);
  put(8, day, 2);
  put(11, rest / 3600, 2);
  put(14, rest / 60 % 60, 2);
  put(17, rest % 60, 2);
  put(20, fraction, 9);
  return sizeof kForm - 1;
}

std::string DateOfNs(int64_t ns) {
  char date[32];
  return std::string(date, FormDate(ns, date));
}

std::optional<int64_t> NsOfDate(const std::string& date) {
  int y, mo, d, h, mi, s;
  long fraction;
  char z;
  if (std::sscanf(date.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%9ld%c", &y, &mo, &d, &h, &mi, &s,
                  &fraction, &z) != 8 ||
      z != 'Z') {
    return std::nullopt;
  }
  // Days since 1970 from the civil date (H. Hinnant's algorithm).
  y -= mo <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = era * 146097 + doe - 719468;
  return ((days * 24 + h) * 60 + mi) * 60 * int64_t{1000000000} + s * int64_t{1000000000} +
         fraction;
}

RunRecord::RunRecord(std::string folder, std::string kind, std::string undoes)
    : folder_(std::move(folder)), kind_(std::move(kind)), undoes_(std::move(undoes)) {}

RunRecord::~RunRecord() = default;

bool RunRecord::Open() {
  if (tried_) return file_.open();
  tried_ = true;
  std::string error;
  path_ = RecordFileOf(folder_, error);
  if (path_.empty()) {
    failure_ = error;
    return false;
  }
  std::string folder = path_.substr(0, path_.find_last_of('/'));
  if (std::string why = record_file::MakeFolders(folder); !why.empty()) {
    failure_ = why;
    return false;
  }
  uint64_t size = 0;
  if (std::string why = file_.Open(path_, size); !why.empty()) {
    failure_ = why;
    return false;
  }
  std::string canonical = CanonicalOf(folder_);
  if (size > kTrimAbove) {
    // The oldest runs go; the file is opened again in the place of the one trimmed.
    file_.Close();
    Trim(path_, canonical);
    if (std::string why = file_.Open(path_, size); !why.empty()) {
      failure_ = why;
      return false;
    }
  }
  if (size == 0 && !Write(Header(canonical))) return false;
  // To the nanosecond: the run's date is what an undo names it by.
  std::string run = "run\t" + DateOfNs(NowNs()) + "\t" + kind_;
  if (!undoes_.empty()) run += "\t" + undoes_;
  return Write(run);
}

bool RunRecord::Write(const std::string& text) {
  if (!file_.open() || !failure_.empty()) return false;
  if (std::string why = file_.Append(text); !why.empty()) {
    failure_ = path_ + ": " + why;
    return false;
  }
  return true;
}

void RunRecord::Step(const FileAction& action) {
  if (!Open()) return;
  if (!Fits(action.from) || !Fits(action.to)) return;  // never a name this program forms
  FormLine(action, line_);
  Write(line_);
}

void RunRecord::End(int status, const std::string& how) {
  if (!file_.open()) return;
  std::string text = how;
  for (size_t at; (at = text.find("\n  ")) != std::string::npos;) text.replace(at, 3, " ");
  Write("end\t" + DateNow() + "\t" + std::to_string(status) + "\t" + text);
}

}  // namespace drospikr
