#pragma once
// Block cipher of the formula store: the DES tables with the store's own bit order,
// rotation direction and half order. Records are enciphered block by block (ECB).

#include <cstdint>

// The store key: "Vol_TRM" in a zero-filled 8-byte field.
extern const uint8_t kStoreKey[8];

// One 8-byte block; encipher 1 enciphers, 0 deciphers. in and out may be the same.
void StoreCipher(const uint8_t in[8], const uint8_t key[8], uint8_t out[8], int encipher);
