/*
 * Checks the MD5 helpers for text, raw data and files. Digests are upper-case hex.
 * Md5HexOfFileChunks does not give the plain MD5 of the file: it digests the joined digests of its
 * chunks.
 */
#include "base/Md5.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(Md5, Rfc1321VectorsInUpperCase) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& [in, digest] : cases) EXPECT_EQ(Md5Hex(in), digest) << in;
}

TEST(Md5, PaddingBoundaryLengths) {
  // MD5 adds one marker byte and an 8-byte length, then fills 64-byte blocks. 55 + 9 = 64 just
  // fits one block, 56 needs a second, and 120 + 9 = 129 needs a third.
  const std::pair<size_t, std::string> cases[] = {
      {55, "EF1772B6DFF9A122358552954AD0DF65"}, {56, "3B0C8AC703F828B04C6C197006D17218"},
      {57, "652B906D60AF96844EBD21B674F35E93"}, {63, "B06521F39153D618550606BE297466D5"},
      {64, "014842D480B571495A4A0363793F7367"}, {120, "5F61C0CCAD4CAC44C75FF505E1F1E537"},
  };
  for (const auto& [n, digest] : cases) EXPECT_EQ(Md5Hex(std::string(n, 'a')), digest) << n;
}

TEST(Md5, DigestsEmbeddedZeroBytes) {
  // The length is given because the literal alone would end at its zero byte.
  std::string withZero("a\0b", 3);
  EXPECT_EQ(Md5HexOfData(withZero.data(), 3), Md5Hex(withZero));
  EXPECT_NE(Md5Hex(withZero), Md5Hex("a"));
  EXPECT_EQ(Md5HexOfData(nullptr, 0), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(Md5, FileChunksIsDigestOfChunkDigests) {
  auto dir = std::filesystem::temp_directory_path() / "md5chunks_test";
  std::filesystem::create_directories(dir);
  auto path = (dir / "f.bin").string();
  // One full chunk of 8192 bytes and a short one of 10, so the rest after the last full chunk is
  // covered.
  std::string content(8192 + 10, 'x');
  // The temporary stream closes at the end of the statement, so the content is on file before it
  // is read.
  std::ofstream(path, std::ios::binary) << content;
  std::string expected = Md5Hex(Md5Hex(std::string(8192, 'x')) + Md5Hex(std::string(10, 'x')));
  EXPECT_EQ(Md5HexOfFileChunks(path), expected);
  // Truncated to nothing: an empty file gives "", the same as a missing one, not the digest of
  // empty input.
  std::ofstream(path, std::ios::binary | std::ios::trunc).close();
  EXPECT_EQ(Md5HexOfFileChunks(path), "");
  EXPECT_EQ(Md5HexOfFileChunks((dir / "missing").string()), "");
  EXPECT_EQ(Md5HexOfFileChunks(""), "");
  std::filesystem::remove_all(dir);
}

}  // namespace
