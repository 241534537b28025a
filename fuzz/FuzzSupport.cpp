/*
 * Gives the process one scratch folder, made on the first ScratchDir call and removed when its
 * static is destroyed at exit, and reads and writes whole files as raw bytes.
 */
#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fuzz {

namespace {

std::string MakeScratchDir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Memory-backed where there is one: file-reading targets write a file per input.
  fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path(ec);
  if (const char* tmp = std::getenv("FUZZ_SCRATCH")) base = tmp;
  // The process id keeps fuzzers running side by side apart; a folder left under a reused id is
  // emptied next.
  const fs::path dir = base / ("dravik-fuzz-" + std::to_string(::getpid()));
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  return dir.string();
}

struct Scratch {
  std::string dir = MakeScratchDir();
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

const std::string& ScratchDir() {
  static Scratch scratch;
  return scratch.dir;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string WriteScratchFile(const std::string& name, std::string_view bytes) {
  const std::string path = ScratchDir() + "/" + name;
  // The stream creates no folders, so a name like user/a.draw needs its subfolder made first;
  // closing on return flushes the bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return path;
}

}  // namespace fuzz
