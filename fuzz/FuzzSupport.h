// What the fuzz targets share: taking an input apart, a scratch folder for targets that must
// hand their bytes to a file reader, and the one way a target reports a broken property.
// Built both by clang with libFuzzer (fuzz/CMakeLists.txt) and by the normal build with the
// corpus replay main (tests/fuzz), so nothing here depends on either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// Reads an input from the front: control bytes first, the rest as data. Past the end every
// call answers zero or empty, so a short input is still a valid input.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // A length from two bytes, at most max.
  size_t Length(size_t max) {
    const size_t n = size_t(Byte()) << 8 | Byte();
    return max == 0 ? 0 : n % (max + 1);
  }
  std::string Take(size_t n) {
    n = std::min(n, size_ - pos_);
    std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }
  std::string Rest() { return Take(size_ - pos_); }
  size_t Left() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A folder of this process, emptied and removed at exit.
const std::string& ScratchDir();
// Writes the bytes to a file of the scratch folder and answers its path.
// A whole file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

std::string WriteScratchFile(const std::string& name, std::string_view bytes);

// A property the target checks does not hold: says which and aborts, so that both libFuzzer
// and the replay test report the input.
[[noreturn]] inline void Broken(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz property broken: %s\n%.*s\n", what, int(std::min<size_t>(detail.size(), 2000)),
               detail.empty() ? "" : detail.data());
  std::abort();
}

}  // namespace fuzz
