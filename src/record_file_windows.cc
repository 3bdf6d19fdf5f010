#include <filesystem>
#include <fstream>
#include <sstream>

#include "record_file.h"

namespace drospikr::record_file {

namespace fs = std::filesystem;

std::string CanonicalPath(const std::string& folder) {
  std::error_code error;
  fs::path canonical = fs::canonical(fs::u8path(folder), error);
  if (error) canonical = fs::absolute(fs::u8path(folder), error);
  return canonical.generic_u8string();
}

std::string MakeFolders(const std::string& folder) {
  std::error_code error;
  fs::create_directories(fs::u8path(folder), error);
  if (error) return folder + ": " + error.message();
  return "";
}

bool ReadWhole(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  error.clear();
  std::error_code missing;
  if (!fs::exists(fs::u8path(path), missing)) return false;
  std::ifstream in(fs::u8path(path), std::ios::binary);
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
  std::ifstream in(fs::u8path(path), std::ios::binary);
  std::string text(bytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(bytes));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

bool Replace(const std::string& path, const std::string& text) {
  fs::path fresh = fs::u8path(path + ".new");
  {
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  std::error_code error;
  fs::rename(fresh, fs::u8path(path), error);
  return !error;
}

Appender::~Appender() { Close(); }

void Appender::Close() {
  if (handle_ != -1) delete reinterpret_cast<std::ofstream*>(handle_);
  handle_ = -1;
}

std::string Appender::Open(const std::string& path, uint64_t& size) {
  std::error_code unknown;
  size = fs::file_size(fs::u8path(path), unknown);
  if (unknown) size = 0;
  auto* out = new std::ofstream(fs::u8path(path), std::ios::binary | std::ios::app);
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
