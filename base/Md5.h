// MD5 digests (RFC 1321) as 32 upper-case hexadecimal digits. Stateless; safe on any thread.
#pragma once

#include <cstddef>
#include <string>

std::string Md5HexOfData(const void* data, size_t size);
std::string Md5Hex(const std::string& bytes);
// Digest of the concatenated digests of the file's 8192-byte chunks (not the file's digest);
// empty when the path is empty, the file cannot be read or it is empty.
std::string Md5HexOfFileChunks(const std::string& path);
// Upper-case hexadecimal text of the bytes, high nibble first.
std::string HexUpper(const unsigned char* data, size_t size);
