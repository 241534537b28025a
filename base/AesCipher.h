// The string cipher of API bodies: AES-256 in CFB-128 mode under the key and vector shared with
// the server (base/CipherConfig.h), PKCS#7-style padding to 16 bytes, Base64 text outside.
// Stateless; safe on any thread.
#pragma once

#include <string>

std::string AesEncryptToBase64(const std::string& plain);
// Returns the deciphered bytes without the 1 to 16 pad bytes that the other side's AesPad added
// (bytes that end in no such pad are returned whole). Text that is not valid Base64 gives an
// empty result.
std::string AesDecryptFromBase64(const std::string& base64);

// Appends n = 16 - size % 16 bytes of value n.
std::string AesPad(const std::string& plain);
// out[i] = a[i] ^ b[i] for `size` bytes.
void XorBytes(const unsigned char* a, const unsigned char* b, unsigned char* out, size_t size);
