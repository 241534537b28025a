/*
 * Hands out the bytes of a private copy one at a time, from text or from a file read whole. A
 * position of -1 marks a reader that is empty or closed, on which Read keeps returning -1.
 */
#include "formula/lang/BufferReader.h"

#include <iterator>

#include "platform/win/PlainFile.h"

CBufferReader::CBufferReader(const char* data, int32_t length) {
    if (!data || length <= 0) return;
    data_.assign(data, data + length);
    position_ = 0;
    size_ = length;
}

CBufferReader CBufferReader::FromFile(const std::string& path) {
    const std::string bytes = win::ReadPlainFile(path, win::FileKind::kData).bytes;
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) {
        CBufferReader empty;
        empty.error_ = "open Indicator file failed";
        return empty;
    }
    return CBufferReader(bytes.data(), int32_t(bytes.size()));
}

int CBufferReader::Read() {
    if (data_.empty() || position_ < 0 || position_ >= size_) return -1;
    // Bytes from 0x80 up come out negative: 0xD0 gives -48.
    return static_cast<signed char>(data_[size_t(position_++)]);
}

bool CBufferReader::Reset() {
    if (mark_ >= 0 && mark_ <= size_) {
        position_ = mark_;
        // A mark serves once; a second Reset needs a new Mark.
        mark_ = -1;
        return true;
    }
    error_ = "The stream has never been marked, or if the mark has been invalidated";
    return false;
}

void CBufferReader::Close() {
    data_.clear();
    data_.shrink_to_fit();
    position_ = -1;
    size_ = 0;
    mark_ = -1;
}
