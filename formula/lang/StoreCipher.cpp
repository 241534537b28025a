/*
 * Transforms one 8-byte block with a 16-round Feistel network laid out like DES, forwards or
 * backwards. The key is expanded into sixteen 48-entry subkeys, the block is unpacked to one bit
 * per array entry and permuted, and the rounds mix one half into the other before the bits are
 * packed again. Both directions run the same code and differ only in subkey order. The tables, bit
 * order and rotation direction together define the output, so a change to one of them makes
 * earlier output unreadable. No state survives a call.
 */
#include "formula/lang/StoreCipher.h"

#include <array>
#include <cstring>

// All eight bytes count as key material, including the final zero, so this is not handled as a C
// string. StoreCipher takes its key as a parameter and does not read this constant itself.
const uint8_t kStoreKey[8] = {'V', 'o', 'l', '_', 'T', 'R', 'M', 0};

namespace {

const uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                         62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                         57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                         61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// Must stay the exact inverse of kIP: kIPInverse[0] is 40 and kIP[39] is 1, so bit 1 returns to
// its place.
const uint8_t kIPInverse[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
// Widens 32 entries to 48: each group of six starts with the last two entries of the group before
// it, wrapping round at the ends.
const uint8_t kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                        12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                        22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
const uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                        2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Multiples of 8 are absent, so the top bit of each key byte has no effect on the result.
const uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                          35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                          46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
const uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                          26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                          51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, the length of one key half.
const uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
const uint8_t kSBox[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

using Bits64 = std::array<uint8_t, 64>;

// Entry i is bit (i mod 8), from the least significant, of byte (i div 8).
Bits64 ToBits(const uint8_t bytes[8]) {
    Bits64 bits{};
    // A byte of 0x05 sets its entries 0 and 2.
    for (int i = 0; i < 64; ++i) bits[size_t(i)] = (bytes[i / 8] >> (i % 8)) & 1;
    return bits;
}

void FromBits(const Bits64& bits, uint8_t bytes[8]) {
    // The loop below only ORs bits in, so the bytes must start at zero.
    std::memset(bytes, 0, 8);
    for (int i = 0; i < 64; ++i) bytes[i / 8] = uint8_t(bytes[i / 8] | (bits[size_t(i)] << (i % 8)));
}

// Tables number positions from 1: kIP[0] = 58 copies input entry 57, which is bit 1 of byte 7. The
// output must not overlap the input, since entries are read after others are written.
template <size_t N>
void Permute(const uint8_t* table, const uint8_t* in, uint8_t* out) {
    for (size_t i = 0; i < N; ++i) out[i] = in[table[i] - 1];
}

// Rotates n entries towards higher positions: the last entry moves to entry 0.
void RotateUp(uint8_t* half, int count) {
    for (int s = 0; s < count; ++s) {
        uint8_t last = half[27];
        for (int i = 27; i > 0; --i) half[i] = half[i - 1];
        half[0] = last;
    }
}

void MakeSubkeys(const uint8_t key[8], uint8_t subkeys[16][48]) {
    Bits64 keyBits = ToBits(key);
    uint8_t cd[56];
    Permute<56>(kPC1, keyBits.data(), cd);
    for (int r = 0; r < 16; ++r) {
        // Rotations accumulate in cd from round to round, so the subkeys can only be built in
        // ascending order.
        RotateUp(cd, kShifts[r]);
        RotateUp(cd + 28, kShifts[r]);
        Permute<48>(kPC2, cd, subkeys[r]);
    }
}

// F = P(S(E(b) xor k)).
void RoundFunction(const uint8_t b[32], const uint8_t k[48], uint8_t f[32]) {
    uint8_t x[48];
    Permute<48>(kE, b, x);
    for (int i = 0; i < 48; ++i) x[i] ^= k[i];
    uint8_t s[32];
    for (int j = 0; j < 8; ++j) {
        const uint8_t* t = x + 6 * j;
        // The outer two entries pick the row and the inner four the column, lowest weight first.
        // For box 0, entries 1,0,1,1,0,0 give row 1, column 6 and value 13, stored as 1,0,1,1.
        int row = t[0] + 2 * t[5];
        int col = t[1] + 2 * t[2] + 4 * t[3] + 8 * t[4];
        uint8_t v = kSBox[j][row][col];
        for (int q = 0; q < 4; ++q) s[4 * j + q] = (v >> q) & 1;
    }
    Permute<32>(kP, s, f);
}

}  // namespace

// A nonzero encipher runs the subkeys forwards, zero runs them backwards. The input is copied
// before the output is written, so both may be the same buffer.
void StoreCipher(const uint8_t in[8], const uint8_t key[8], uint8_t out[8], int encipher) {
    uint8_t subkeys[16][48];
    MakeSubkeys(key, subkeys);
    Bits64 blockBits = ToBits(in);
    uint8_t x[64];
    Permute<64>(kIP, blockBits.data(), x);
    uint8_t b[32], a[32];
    std::memcpy(b, x, 32);
    std::memcpy(a, x + 32, 32);
    for (int r = 0; r < 16; ++r) {
        const uint8_t* k = subkeys[encipher ? r : 15 - r];
        uint8_t f[32];
        RoundFunction(b, k, f);
        uint8_t newB[32];
        for (int i = 0; i < 32; ++i) newB[i] = a[i] ^ f[i];
        // The old b must be saved in a before b is overwritten; newB already holds the old a
        // combined with f.
        std::memcpy(a, b, 32);
        std::memcpy(b, newB, 32);
    }
    uint8_t ab[64];
    // Putting a first swaps the halves relative to the split at the start. That lets the reverse
    // pass begin with the last round's halves in the right roles and undo it with the same loop.
    std::memcpy(ab, a, 32);
    std::memcpy(ab + 32, b, 32);
    Bits64 result{};
    Permute<64>(kIPInverse, ab, result.data());
    FromBits(result, out);
}
