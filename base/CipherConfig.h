// Key material shared with the broker's API server. The server holds the same values; change
// them together or every request and reply becomes unreadable.
#pragma once

// AES-256 key (32 ASCII bytes) and CFB-128 initial vector (16 ASCII bytes) of the string cipher
// that wraps every API request body and the "data" member of every reply.
inline constexpr char kAesKeyText[] = "Dr4v1k-Api-Envelope-Key-2026#A7Q";
inline constexpr char kAesIvText[] = "Dr4v1kIv#9Lm2Pz0";

static_assert(sizeof(kAesKeyText) - 1 == 32, "AES-256 key must be 32 bytes");
static_assert(sizeof(kAesIvText) - 1 == 16, "AES IV must be 16 bytes");

