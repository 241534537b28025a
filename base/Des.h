// Single DES (FIPS 46-3) for the two secrets stored on disk, and a blank-padded 3DES routine.
// The stored-value cipher uses a fixed key compiled into the program: it hides the values from
// a casual look at the settings file and is no protection against anyone who has the program.
// Stateless free functions; a DesCipher object belongs to one thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class DesCipher {
 public:
  enum Mode { kEcb = 0, kCbc = 1 };
  enum Padding { kZeroPadding = 0, kPkcs5Padding = 1 };

  // The first 8 bytes of the key text are the key (parity bits ignored); shorter texts are
  // filled with zero bytes.
  explicit DesCipher(const std::string& keyText);

  void SetMode(Mode mode) { mode_ = mode; }
  void SetPadding(Padding padding) { padding_ = padding; }
  // Sets the chaining vector (8 bytes, zero-filled when shorter) and switches to CBC.
  void SetIv(const std::string& iv);

  // Pads the data per the padding rule and enciphers it block by block.
  std::string Encrypt(const std::string& data) const;
  // Deciphers whole blocks; a trailing partial block is ignored. Padding is left in place.
  std::string Decrypt(const std::string& data) const;
  std::string EncryptToHex(const std::string& data) const;
  // Reads upper- or lower-case hexadecimal text; any other character gives an empty result.
  std::string DecryptFromHex(const std::string& hex) const;

  // One 8-byte block; `encrypt` false deciphers.
  void CryptBlock(const uint8_t in[8], uint8_t out[8], bool encrypt) const;

 private:
  std::array<uint8_t, 8> key_{};
  std::array<uint8_t, 8> iv_{};
  Mode mode_ = kEcb;
  Padding padding_ = kPkcs5Padding;
};

// ECB with PKCS#5 padding over the text up to its first zero byte.
std::string DesEncryptString(const std::string& plain, const std::string& keyText);
// ECB over the whole cipher text; checks and removes the PKCS#5 padding and cuts the rest at a
// zero byte. A cipher text that is not a whole number of blocks, or whose padding is not
// valid (wrong key, damaged value), gives an empty result.
std::string DesDecryptString(const std::string& cipher, const std::string& keyText);

// Three-key triple DES, ECB, both directions padded with blanks to a multiple of 8; nothing is
// removed after deciphering. A key shorter than 24 bytes gives an empty result.
std::string DesEcbBlankPadded(const std::string& text, const std::string& key24, bool encrypt);
std::string DesEcbEncrypt(const std::string& text, const std::string& key24);
std::string DesEcbDecrypt(const std::string& text, const std::string& key24);
