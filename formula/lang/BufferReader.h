#pragma once
// In-memory byte source of the lexer with one mark for looking ahead.

#include <cstdint>
#include <string>
#include <vector>

class CBufferReader {
public:
    // Copies the bytes; null bytes or a length of 0 or less give an empty reader.
    CBufferReader(const char* data, int32_t length);
    explicit CBufferReader(const std::string& text) : CBufferReader(text.data(), int32_t(text.size())) {}
    // Reads a whole file; an empty reader with an error text when it cannot.
    static CBufferReader FromFile(const std::string& path);

    // The next byte as a signed 8-bit value widened to int; -1 at the end or when empty.
    int Read();
    void Mark() { mark_ = position_; }
    // Back to the mark; false (with an error text) when there is no valid mark.
    bool Reset();
    std::string GetError() const { return error_; }
    void Close();
    // True when no byte is left; Read's -1 alone cannot tell the end from a 0xFF byte.
    bool AtEnd() const { return data_.empty() || position_ < 0 || position_ >= size_; }
    int32_t GetSize() const { return size_; }
    int32_t GetPosition() const { return position_; }

private:
    CBufferReader() = default;

    std::vector<char> data_;
    int32_t position_ = -1;
    int32_t size_ = 0;
    int32_t mark_ = -1;
    std::string error_;
};
