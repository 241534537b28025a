#include "base/AesCipher.h"

#include <openssl/evp.h>

#include <memory>

#include "base/Base64.h"
#include "base/CipherConfig.h"

namespace {

// Fetched once: named by EVP_aes_256_cfb128(), the cipher is looked up among the providers at
// every init (locks and a property query), a good part of what a small request costs.
const EVP_CIPHER* Aes256Cfb() {
  static EVP_CIPHER* const fetched = EVP_CIPHER_fetch(nullptr, "AES-256-CFB", nullptr);
  return fetched ? fetched : EVP_aes_256_cfb128();
}

// CFB is a stream mode: the same forward cipher serves both directions and no whole blocks
// are needed.
std::string AesCfb(const std::string& in, bool encrypt) {
  if (in.empty()) return {};
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  if (!ctx) return {};
  auto key = reinterpret_cast<const unsigned char*>(kAesKeyText);
  auto iv = reinterpret_cast<const unsigned char*>(kAesIvText);
  if (EVP_CipherInit_ex(ctx.get(), Aes256Cfb(), nullptr, key, iv, encrypt ? 1 : 0) != 1)
    return {};
  std::string out(in.size() + 16, '\0');
  int len = 0, tail = 0;
  auto dst = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), dst, &len, reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) != 1)
    return {};
  if (EVP_CipherFinal_ex(ctx.get(), dst + len, &tail) != 1) return {};
  out.resize(static_cast<size_t>(len + tail));
  return out;
}

}  // namespace

std::string AesPad(const std::string& plain) {
  size_t n = 16 - plain.size() % 16;
  return plain + std::string(n, static_cast<char>(n));
}

void XorBytes(const unsigned char* a, const unsigned char* b, unsigned char* out, size_t size) {
  for (size_t i = 0; i < size; ++i) out[i] = a[i] ^ b[i];
}

std::string AesEncryptToBase64(const std::string& plain) {
  return Base64Encode(AesCfb(AesPad(plain), true));
}

std::string AesDecryptFromBase64(const std::string& base64) {
  std::string plain = AesCfb(Base64Decode(base64), false);
  // The pad AesPad added: n bytes of value n. The JSON reader takes no text after its value.
  if (!plain.empty()) {
    const size_t n = static_cast<unsigned char>(plain.back());
    if (n >= 1 && n <= 16 && n <= plain.size() &&
        plain.find_first_not_of(static_cast<char>(n), plain.size() - n) == std::string::npos)
      plain.resize(plain.size() - n);
  }
  return plain;
}
