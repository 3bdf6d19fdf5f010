#include <filesystem>
#include <fstream>
#include <sstream>

#include "record_file.h"

namespace drospikr::record_file {

namespace fs = std::filesystem;

namespace {

// A path of UTF-8 text, and back: the wide names of Windows underneath.
fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string Utf8(const fs::path& path) {
  std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::string CanonicalPath(const std::string& folder) {
  std::error_code error;
  fs::path canonical = fs::canonical(PathOf(folder), error);
  if (error) canonical = fs::absolute(PathOf(folder), error);
  return Utf8(canonical);
}

std::string MakeFolders(const std::string& folder) {
  std::error_code error;
  fs::create_directories(PathOf(folder), error);
  if (error) return folder + ": " + error.message();
  return "";
}

bool ReadWhole(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  error.clear();
  std::error_code missing;
  if (!fs::exists(PathOf(path), missing)) return false;
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::stringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

std::string ReadStart(const std::string& path, size_t bytes) {
  std::ifstream in(PathOf(path), std::ios::binary);
  std::string text(bytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(bytes));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

bool Replace(const std::string& path, const std::string& text) {
  fs::path fresh = PathOf(path + ".new");
  {
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  std::error_code error;
  fs::rename(fresh, PathOf(path), error);
  return !error;
}

Appender::~Appender() { Close(); }

void Appender::Close() {
  if (handle_ != -1) delete reinterpret_cast<std::ofstream*>(handle_);
  handle_ = -1;
}

std::string Appender::Open(const std::string& path, uint64_t& size) {
  std::error_code unknown;
  size = fs::file_size(PathOf(path), unknown);
  if (unknown) size = 0;
  auto* out = new std::ofstream(PathOf(path), std::ios::binary | std::ios::app);
  if (!*out) {
    delete out;
    return path + ": cannot be written";
  }
  handle_ = reinterpret_cast<intptr_t>(out);
  return "";
}

std::string Appender::Append(const std::string& line) {
  auto* out = reinterpret_cast<std::ofstream*>(handle_);
  *out << line << "\r\n";
  out->flush();  // each line whole in the file before the next step
  return *out ? "" : "it could not be written";
}

}  // namespace drospikr::record_file
