// The receive side of the quote channel: cuts the byte stream into messages, keeps the latest
// record per instrument code, and applies the kept records to the catalogue's instruments.
// Not thread-safe: the quote channel's lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "net/ChannelFrames.h"
#include "net/QuoteRecord.h"

class QuoteCache {
 public:
  explicit QuoteCache(std::size_t maxMessageBytes) : reader_(maxMessageBytes) {}

  // Takes the bytes of one read; every completed record replaces the one kept for its code.
  // Anything that is not a well-formed record is ignored.
  void Feed(const char* data, std::size_t length);
  // Writes each kept record into the instrument of its code (ascending code order; codes the
  // catalogue does not hold are skipped), then forgets the records. False when none was kept.
  // A quote time more than 100 s after nowSeconds goes to the debugger output.
  bool ApplyTo(IQuoteCatalog* catalog, int64_t nowSeconds);

  void ClearRecords() { records_.clear(); }
  // Forgets an unfinished message (a new connection starts a new stream).
  void ResetStream() { reader_.Clear(); }
  std::size_t RecordCount() const { return records_.size(); }
  std::uint64_t DroppedCount() const { return reader_.DroppedCount(); }

 private:
  void Handle(std::string_view piece);

  ChannelFrameReader reader_;
  std::map<std::string, QuoteRecord, std::less<>> records_;
};
