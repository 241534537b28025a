// Random bytes through every parser of the foundation: under the sanitizers any out-of-bounds
// read, overflow or uncaught exception fails the run.
#include <gtest/gtest.h>

#include <random>

#include "base/AesCipher.h"
#include "base/Base64.h"
#include "base/Des.h"
#include "base/DeviceId.h"
#include "base/JsonUtil.h"
#include "base/LinkParser.h"
#include "base/NumberUtil.h"
#include "base/ReplyModels.h"
#include "base/StrCoding.h"
#include "base/StrUtil.h"

namespace {

// Gives 0 to maxLen bytes, both ends included. Without an alphabet any byte value may occur; with
// one, the byte picks a character by remainder: for the 16 characters of b64ish, 35 % 16 = 3 gives
// 'x'.
std::string RandomBytes(std::mt19937& rng, size_t maxLen, const std::string& alphabet = "") {
  std::uniform_int_distribution<size_t> len(0, maxLen);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s(len(rng), '\0');
  for (char& c : s) {
    int b = byte(rng);
    c = alphabet.empty() ? static_cast<char>(b) : alphabet[static_cast<size_t>(b) % alphabet.size()];
  }
  return s;
}

TEST(MalformedInput, ParsersSurviveRandomBytes) {
  // The fixed seed repeats the same inputs on each run of a build, so a failure can be reproduced.
  std::mt19937 rng(20261212);
  // Holds the characters of true, false, null, numbers and escapes, plus a control byte and a lone
  // UTF-8 lead byte, to get further into the reader than plain noise would.
  const std::string jsonish = "{}[]\",:0123456789.-+eEtrufalsn \\/u\x01\xC3";
  const std::string b64ish = "ABCxyz019+/=\n -_";
  for (int i = 0; i < 3000; ++i) {
    std::string raw = RandomBytes(rng, 64);
    std::string json = RandomBytes(rng, 64, jsonish);
    // Two raw bytes make one unit, high byte first, and an odd last byte is dropped. Going through
    // unsigned char stops sign extension from overwriting the high half. Unpaired surrogates can
    // occur.
    std::u16string wide(raw.size() / 2, u'\0');
    for (size_t k = 0; k < wide.size(); ++k)
      wide[k] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * k]) << 8 |
                                      static_cast<unsigned char>(raw[2 * k + 1]));

    // Results are ignored from here on: the inputs have no expected value, and the calls need only
    // return.
    Utf8ToWide(raw);
    WideToUtf8(wide);
    AnsiToUtf8(raw);
    WideToAnsi(wide);
    Utf8ToUtf16(raw);
    Utf16ToUtf8(wide);
    Utf8ToWideStd(raw);
    GbkToUtf8(raw);
    Utf8ToGbk(raw);
    IsUtf8Text(raw.data(), raw.size());
    IsGbkText(raw.data(), raw.size());
    Base64Decode(RandomBytes(rng, 16, b64ish));
    AesDecryptFromBase64(RandomBytes(rng, 48, b64ish));
    DesDecryptString(raw, "12345678");
    HexStringToBinary(raw);
    UrlDecode(raw);
    // Passed as a C string, the link ends at the first zero byte, while the functions taking raw
    // itself get the zeros too.
    UrlParser parser(raw.c_str());
    parser.GetPath();
    int32_t i32;
    int64_t i64;
    uint64_t u64;
    double d;
    StringToInt(raw, &i32);
    StringToInt64(raw, &i64);
    StringToUint64(raw, &u64);
    HexStringToInt(raw, &i32);
    StringToDouble(raw, &d);
    // v goes on into the writer and the model reader, so a null value from a failed parse reaches
    // them as well.
    Json::Value v = ParseJson(json);
    JsonToString(v);
    TradeProduct product;
    ReadModel(v, &product);
    PositionHoldList holds;
    ReadModel(json, &holds);
    HardwareInfo::CGetHardwareInfo::HexFlipDecode(raw);
    std::list<std::string> pieces;
    SplitByAny(raw, ",;", pieces);
    SplitString(raw, ",");
  }
}

}  // namespace
