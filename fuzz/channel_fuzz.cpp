// The two TCP channels' receive side on a byte stream cut into random reads: the "$_" framing
// with its size cap, the quote records kept per code and written to instruments, and the push
// notices queued for the main window. How the stream is cut must not change what comes out.
// Input: the cap (byte 0), how many read sizes follow (byte 1), the read sizes, the stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "net/ChannelFrames.h"
#include "net/QuoteCache.h"
#include "net/XPushClient.h"

namespace {

struct Feed {
  std::vector<std::string> messages;
  std::uint64_t dropped = 0;
  bool operator==(const Feed&) const = default;
};

template <class F>
void InReads(const std::string& stream, const std::vector<size_t>& sizes, F&& read) {
  size_t at = 0;
  for (size_t i = 0; at < stream.size(); ++i) {
    const size_t n = sizes.empty() ? stream.size() : std::min(sizes[i % sizes.size()], stream.size() - at);
    read(stream.data() + at, n);
    at += n;
  }
}

Feed Frames(size_t cap, const std::string& stream, const std::vector<size_t>& sizes) {
  ChannelFrameReader reader(cap);
  Feed out;
  InReads(stream, sizes, [&](const char* p, size_t n) {
    reader.Feed(p, n, [&](std::string_view m) {
      if (m.empty() || m.size() > cap) fuzz::Broken("the reader handed out an empty or oversized message");
      out.messages.emplace_back(m);
    });
  });
  out.dropped = reader.DroppedCount();
  if (reader.PendingBytes() > cap + 1) fuzz::Broken("the reader keeps more than one message");
  return out;
}

// Records what the quote channel writes into instruments.
class Recorder : public IQuoteCatalog, public IQuoteGoods {
 public:
  IQuoteGoods* FindGoodsA(const std::string& code) override {
    code_ = code;
    return this;
  }
  void SetQuoteTime(int64_t seconds) override { log_ += code_ + "@" + std::to_string(seconds) + "\n"; }
  void SetValue(const std::string& text, int16_t id) override { log_ += std::to_string(id) + "=" + text + "\n"; }
  std::string log_;

 private:
  std::string code_;
};

std::string Quotes(size_t cap, const std::string& stream, const std::vector<size_t>& sizes) {
  QuoteCache cache(cap);
  InReads(stream, sizes, [&](const char* p, size_t n) { cache.Feed(p, n); });
  Recorder recorder;
  cache.ApplyTo(&recorder, 1700000000);
  return recorder.log_;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const size_t cap = 4 + in.Byte();
  std::vector<size_t> sizes(in.Byte() % 16);
  for (size_t& n : sizes) n = 1 + in.Byte() % 64;
  const std::string stream = in.Rest();

  if (Frames(cap, stream, sizes) != Frames(cap, stream, {}))
    fuzz::Broken("cutting the stream into reads changed the messages", stream);
  if (Quotes(cap, stream, sizes) != Quotes(cap, stream, {}))
    fuzz::Broken("cutting the stream into reads changed the quotes", stream);

  // The push channel as its TCP thread feeds it (no connection: the null client is current).
  XPushClient push;
  InReads(stream, sizes, [&](const char* p, size_t n) { push.OnReceive(nullptr, p, n); });
  std::vector<PushMessage> notices;
  push.PopMessages(notices);
  for (const PushMessage& notice : notices) {
    if (!notice.isObject() || !notice["body"].isString()) fuzz::Broken("a queued notice has no body text");
    notice.get("title", "");
    notice.get("url", "");
    notice.get("data", Json::Value());
  }
  return 0;
}
