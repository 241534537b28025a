// Framing of the channel byte stream and the quote record's shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/JsonUtil.h"
#include "base/Md5.h"
#include "net/ChannelConfig.h"
#include "net/ChannelFrames.h"
#include "net/QuoteRecord.h"

namespace {

// Checks the parts beneath the channels without a channel server: cutting reads into messages,
// parsing a quote record, the connect digest and the list of servers. The framing tests pass a
// stream to one ChannelFrameReader in pieces, so what one read leaves pending is finished by the
// next, and then compare the messages with the pending and dropped counts. FeedAll copies each
// message out, because the callback is handed only a string_view. The other tests call one
// function and compare its result with fixed values or a digest built by hand.
std::vector<std::string> FeedAll(ChannelFrameReader& reader, const std::vector<std::string>& reads) {
  std::vector<std::string> out;
  for (const std::string& r : reads) reader.Feed(r.data(), r.size(), [&](std::string_view m) { out.emplace_back(m); });
  return out;
}

TEST(ChannelFrames, MessagesAreCutAtTheDelimiterWhateverTheReads) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> messages;
    std::size_t pending;
  };
  const std::vector<Case> cases = {
      {"two in one read", {"a$_b$_"}, {"a", "b"}, 0},
      {"split message", {"ab", "c$_"}, {"abc"}, 0},
      {"delimiter split", {"abc$", "_d$_"}, {"abc", "d"}, 0},
      {"whole then part", {"a$_bc", "d$_"}, {"a", "bcd"}, 0},
      {"unterminated tail kept", {"a$_bc"}, {"a"}, 2},
      {"empty messages skipped", {"$_$_a$_$_"}, {"a"}, 0},
      {"lone dollars are data", {"a$b", "$", "$_"}, {"a$b$"}, 0},
      {"byte by byte", {"x", "$", "_", "y", "$", "_"}, {"x", "y"}, 0},
  };
  for (const Case& c : cases) {
    // Each case gets its own reader, so no pending bytes leak into the next. The cap of 64 is
    // above every message here, which is why no case may count a drop.
    ChannelFrameReader reader(64);
    EXPECT_EQ(FeedAll(reader, c.reads), c.messages) << c.name;
    // Pending bytes are those still waiting for a delimiter: "a$_bc" hands out "a" and keeps the
    // two bytes of "bc".
    EXPECT_EQ(reader.PendingBytes(), c.pending) << c.name;
    EXPECT_EQ(reader.DroppedCount(), 0u) << c.name;
  }
}

TEST(ChannelFrames, AnOversizedMessageIsDroppedWholeWithoutGrowingTheBuffer) {
  ChannelFrameReader reader(8);
  std::vector<std::string> out;
  auto feed = [&](const std::string& s) { reader.Feed(s.data(), s.size(), [&](std::string_view m) { out.emplace_back(m); }); };
  feed("ok$_0123456789");
  // One byte is allowed because a trailing '$' may be the first half of a delimiter and must be
  // remembered until the next read, as "tail$" followed by "_next$_" needs below.
  EXPECT_LE(reader.PendingBytes(), 1u) << "the oversized part was kept";
  feed(std::string(10000, 'z'));
  EXPECT_LE(reader.PendingBytes(), 1u);
  feed("tail$");  // its delimiter is split across reads
  feed("_next$_");
  feed("0123456789abc$_after$_");  // complete but oversized in one read
  EXPECT_EQ(out, (std::vector<std::string>{"ok", "next", "after"}));
  // The message begun by "0123456789" runs on through the z bytes and "tail" but counts once; the
  // 13 bytes of "0123456789abc" are the second drop.
  EXPECT_EQ(reader.DroppedCount(), 2u);
}

// A message of exactly the cap is whole: where the reads cut it, its delimiter included, must
// not decide whether it is dropped.
TEST(ChannelFrames, AMessageOfExactlyTheCapIsKeptWhereverTheReadsEnd) {
  const std::string stream = "12345678$_next$_";
  // The stream is 16 bytes, so the cuts run from 1 to 15. A cut after 9 leaves eight bytes and a
  // '$' waiting, one more than the cap, though the message itself fits.
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    ChannelFrameReader reader(8);
    EXPECT_EQ(FeedAll(reader, {stream.substr(0, cut), stream.substr(cut)}), (std::vector<std::string>{"12345678", "next"}))
        << "cut after " << cut << " bytes";
    EXPECT_EQ(reader.DroppedCount(), 0u) << "cut after " << cut << " bytes";
  }
}

TEST(QuoteRecords, OnlyWellFormedRecordsParse) {
  struct Case {
    const char* piece;
    bool ok;
  };
  const Case cases[] = {
      {"DRAVIK,EURUSD,1,2,3,4,5,6,7,1700000000123,9", true},
      {"DRAVIKX,EURUSD,1,2,3,4,5,6,7,8,9", true},  // the marker only begins field 0
      {"DRAVIK,EURUSD,1,2,3,4,5,6,7,8", false},
      {"DRAVIK,EURUSD,1,2,3,4,5,6,7,8,9,10", false},
      {"DRAVIK,EURUSD,1,2,3,4,5,6,7,8,9,", false},
      {"dravik,EURUSD,1,2,3,4,5,6,7,8,9", false},
      {"DRAVIK,,1,2,3,4,5,6,7,8,9", false},
      {",DRAVIK,EURUSD,1,2,3,4,5,6,7,8", false},
      {"{\"type\":\"connect\"}", false},
      {"", false},
  };
  for (const Case& c : cases) {
    QuoteRecord r;
    // A record has exactly eleven fields, so a trailing comma is refused as well: it adds an empty
    // twelfth.
    EXPECT_EQ(ParseQuoteRecord(c.piece, &r), c.ok) << c.piece;
  }
  QuoteRecord r;
  ASSERT_TRUE(ParseQuoteRecord(cases[0].piece, &r));
  EXPECT_EQ(r.Code(), "EURUSD");
  // The time field is in milliseconds; 1700000000123 loses its last 123.
  EXPECT_EQ(QuoteTimeSeconds(r), 1700000000);
}

TEST(ChannelAuthText, IsTheLowerCaseDigestOfTimeAndKey) {
  const ChannelAuth a = MakeChannelAuth("k1");
  // Without this check a shorter text would make size() - 3 wrap round, and substr would throw.
  ASSERT_GE(a.t.size(), 4u);
  EXPECT_EQ(a.t.substr(a.t.size() - 3), "000") << "t is whole seconds times 1000";
  std::string expected = Md5Hex("connect_" + a.t + "_k1");
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(a.auth, expected);
}

TEST(ChannelConfigJson, ReadsServersAndKeyOfTheStartUpReply) {
  const ChannelConfig c = ChannelConfig::FromJson(
      ParseJson(R"({"ipList":[{"ip":"q1.example","port":"9001"},{"ip":"10.0.0.2","port":7}],"k":"abc"})"));
  ASSERT_EQ(c.ipList.size(), 2u);
  EXPECT_EQ(c.ipList[0].ip, "q1.example");
  EXPECT_EQ(c.ipList[0].port, "9001");
  EXPECT_FALSE(c.ipList[0].resolved);
  EXPECT_EQ(c.ipList[1].port, "") << "a port that is not text reads as empty";
  EXPECT_EQ(c.k, "abc");
  EXPECT_TRUE(ChannelConfig::FromJson(ParseJson("[1]")).ipList.empty());
}

TEST(ChannelConfigConnect, NamesResolveOnceAndAFailedLookupIsTriedAgain) {
  ChannelConfig c;
  c.ipList = {{"", "9001", false}, {"localhost", "9002", false}};
  int32_t index = 0;
  std::string address;
  std::uint16_t port = 0;
  // A failed lookup does not fail the call: the port is still given, and resolved stays false so
  // that a later call looks the name up again.
  ASSERT_TRUE(c.PrepareConnect(&index, &address, &port));
  EXPECT_EQ(port, 9001);
  EXPECT_FALSE(c.ipList[0].resolved) << "a failed lookup was taken as final";

  index = 1;
  ASSERT_TRUE(c.PrepareConnect(&index, &address, &port));
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_TRUE(c.ipList[1].resolved);
  // The address replaces the name in the entry itself, so later calls have no name left to look
  // up.
  EXPECT_EQ(c.ipList[1].ip, "127.0.0.1");

  index = 5;  // beyond the list: back to the first entry
  ASSERT_TRUE(c.PrepareConnect(&index, &address, &port));
  // The corrected index is written back to the caller. An empty list has no first entry to fall
  // back to, so the call below returns false.
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(ChannelConfig{}.PrepareConnect(&index, &address, &port));
}

}  // namespace
