/*
 * Computes MD5 digests as upper-case hex through OpenSSL. Md5HexOfData does the hashing, and the
 * string and file functions build on it.
 */
#include "base/Md5.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "platform/win/PlainFile.h"

namespace {

// Fetched once: named by EVP_md5(), the digest is looked up among the providers at every use
// (every reply's body is hashed).
const EVP_MD* Md5Digest() {
  // Initialised once even when threads race to the first call, and kept for the life of the
  // process.
  static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return fetched ? fetched : EVP_md5();
}

}  // namespace

std::string HexUpper(const unsigned char* data, size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

std::string Md5HexOfData(const void* data, size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  static const unsigned char kNothing = 0;
  if (!data) data = &kNothing;
  if (EVP_Digest(data, size, digest, &len, Md5Digest(), nullptr) != 1) return {};
  return HexUpper(digest, len);
}

std::string Md5Hex(const std::string& bytes) { return Md5HexOfData(bytes.data(), bytes.size()); }

std::string Md5HexOfFileChunks(const std::string& path) {
  if (path.empty()) return {};
  const win::PlainFile file = win::ReadPlainFile(path, win::FileKind::kData);
  if (!file) return {};
  std::string digests;
  // A 10000-byte file gives chunks of 8192 and 1808 bytes, whose 64 hex digits are hashed again.
  // Even a one-chunk file therefore differs from Md5Hex of its bytes.
  for (size_t at = 0; at < file.bytes.size(); at += 8192)
    digests += Md5HexOfData(file.bytes.data() + at, std::min<size_t>(8192, file.bytes.size() - at));
  if (digests.empty()) return {};
  return Md5Hex(digests);
}
