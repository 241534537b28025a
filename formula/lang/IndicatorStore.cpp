// The formula store file: header, enciphered definition records, a table of record
// lengths and a 9-byte trailer. All integers little-endian; texts GBK without a zero.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "formula/lang/Indicator.h"
#include "formula/lang/IndicatorManager.h"
#include "formula/lang/StoreCipher.h"
#include "platform/win/PlainFile.h"

namespace {

// The array includes its closing zero, which is compared and written too: 13 bytes here and 12 for
// the old text, both within the 16-byte field.
constexpr char kMagic[] = "VAZIVURO_IND";
constexpr char kOldMagic[] = "VEZIZOZ_V.1";
constexpr uint16_t kWriteVersion = 5;
constexpr int32_t kMaxRecords = 32767;
constexpr size_t kMaxText = 32767;  // text lengths are read back as signed 16-bit values
constexpr size_t kSlotSize = sizeof(IndicatorParam);
constexpr size_t kOldSlotSize = 80;  // version 2: 8 bytes after each slot

void PutBytes(std::string& out, const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }

template <typename T>
void PutLE(std::string& out, T value) {
    // Lowest byte first whatever the host order: a 16-bit 5 becomes the bytes 05 00.
    for (size_t i = 0; i < sizeof(T); ++i) out.push_back(char((uint64_t(value) >> (8 * i)) & 0xFF));
}

// Bounds-checked reading of one plain record.
class RecordReader {
public:
    RecordReader(const char* data, size_t size) : data_(data), size_(size) {}
    bool Bytes(void* out, size_t n) {
        // pos_ never exceeds size_, so the subtraction cannot wrap, whereas pos_ + n could for a
        // huge n. A refused read moves nothing.
        if (n > size_ - pos_) return false;
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    bool Skip(size_t n) {
        if (n > size_ - pos_) return false;
        pos_ += n;
        return true;
    }
    template <typename T>
    bool LE(T& out) {
        unsigned char b[sizeof(T)];
        if (!Bytes(b, sizeof(T))) return false;
        uint64_t v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t(b[i]) << (8 * i);
        out = T(v);
        return true;
    }
    bool Text(std::string& out) {
        int16_t length = 0;
        // The length is signed, so a prefix of 0x8000 or more reads as negative and is refused.
        if (!LE(length) || length < 0 || size_t(length) > size_ - pos_) return false;
        out.assign(data_ + pos_, size_t(length));
        pos_ += size_t(length);
        return true;
    }

private:
    const char* data_;
    size_t size_;
    size_t pos_ = 0;
};

struct FileCloser {
    // unique_ptr skips the deleter for a null pointer, so a failed fopen never reaches fclose.
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

uint32_t ReadU32(const unsigned char* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }

}  // namespace

// Writes the fields in the exact order Deserialize reads them, so both must change together. With
// eight empty texts a record takes 1641 bytes: 10 of flags and numbers, 16 of text lengths, 15 of
// stored block and byte, 1440 of slots and 160 of fixed texts.
size_t CPZIndicator::Serialize(std::string& buffer) const {
    const std::string* texts[] = {&name_, &category_, &group_, &formula_, &text5_, &text6_, &text7_, &text8_};
    // All lengths are checked before the first append, so a return of 0 leaves the buffer
    // untouched.
    for (const std::string* t : texts)
        if (t->size() > kMaxText) return 0;
    size_t start = buffer.size();
    buffer.push_back(char(mainChart_));
    buffer.push_back(char(flag2_));
    PutLE<uint32_t>(buffer, uint32_t(storedWord_));
    PutLE<uint32_t>(buffer, uint32_t(kind_));
    for (const std::string* t : texts) {
        PutLE<uint16_t>(buffer, uint16_t(t->size()));
        buffer.append(*t);
    }
    PutLE<uint64_t>(buffer, uint64_t(storedBlock_.value64));
    PutLE<uint32_t>(buffer, uint32_t(storedBlock_.value32a));
    // Only the low 16 bits are kept: 65537 is read back as 1.
    PutLE<uint16_t>(buffer, uint16_t(uint32_t(storedBlock_.value32b) & 0xFFFF));
    // Read back as a signed byte, so only -128..127 survives; 200 returns as -56.
    buffer.push_back(char(storedByte_ & 0xFF));
    for (const IndicatorParam& p : params_) PutBytes(buffer, &p, kSlotSize);
    PutBytes(buffer, storedName_, sizeof(storedName_));
    PutBytes(buffer, storedText_, sizeof(storedText_));
    return buffer.size() - start;
}

// Reads everything into locals and copies it over only when the whole record was there, so a
// truncated record leaves the definition as it was. Bytes after the last field are ignored, which
// lets the padding added by SaveFile pass.
bool CPZIndicator::Deserialize(const char* record, int32_t length, int16_t version) {
    if (!record || length <= 0) return false;
    RecordReader in(record, size_t(length));
    uint8_t mainChart = 0, flag2 = 0;
    int32_t word = 0, kind = 0;
    std::string texts[8];
    uint64_t block64 = 0;
    uint32_t block32a = 0;
    uint16_t block32b = 0;
    int8_t storedByte = 0;
    IndicatorParam params[kMaxIndicatorParams];
    char storedName[32], storedText[128];
    bool ok = in.LE(mainChart) && in.LE(flag2) && in.LE(word) && in.LE(kind);
    for (std::string& t : texts) ok = ok && in.Text(t);
    ok = ok && in.LE(block64) && in.LE(block32a) && in.LE(block32b) && in.LE(storedByte);
    for (IndicatorParam& p : params) {
        ok = ok && in.Bytes(&p, kSlotSize);
        // Version 2 slots take 80 bytes, so 8 are skipped after each, the last one included.
        if (version == 2) ok = ok && in.Skip(kOldSlotSize - kSlotSize);
    }
    ok = ok && in.Bytes(storedName, sizeof(storedName)) && in.Bytes(storedText, sizeof(storedText));
    if (!ok) return false;

    mainChart_ = mainChart;
    flag2_ = flag2;
    storedWord_ = word;
    kind_ = kind;
    name_ = texts[0];
    category_ = texts[1];
    group_ = texts[2];
    formula_ = texts[3];
    text5_ = texts[4];
    text6_ = texts[5];
    text7_ = texts[6];
    text8_ = texts[7];
    storedBlock_.value64 = int64_t(block64);
    storedBlock_.value32a = int32_t(block32a);
    storedBlock_.value32b = int32_t(block32b);
    storedByte_ = storedByte;
    for (int i = 0; i < kMaxIndicatorParams; ++i) {
        params_[i] = params[i];
        // A stored name that fills all 32 bytes must still end in a zero.
        params_[i].name[sizeof(params_[i].name) - 1] = 0;
    }
    std::memcpy(storedName_, storedName, sizeof(storedName_));
    std::memcpy(storedText_, storedText, sizeof(storedText_));
    // Needs name_ already set. For a built-in name the stored formula is replaced, so editing it
    // in the store has no effect.
    if (const char* text = BuiltinFormulaText(name_)) formula_ = text;
    return true;
}

// Works from the end of the file: the trailer gives the table, the table gives the record lengths,
// and the records are then walked from the header on. A record that cannot be used is dropped
// without failing the load.
bool CIndicatorManager::LoadFile(const char* path, bool remember, std::string* fault) {
    if (fault) fault->clear();
    if (!path) return false;
    // Set before anything is read, so GetPath returns this path even when the load fails.
    if (remember) path_ = path;
    // Read-only: a store the user cannot write is still a store to read. Read whole and only
    // when it is a plain file: a FIFO there would hold the start for ever.
    const win::PlainFile file = win::ReadPlainFile(path, win::FileKind::kData);
    if (!file) {
        if (fault) *fault = std::string(path) + " " + file.why;
        return false;
    }
    const std::string& bytes = file.bytes;
    auto damaged = [&] {
        if (fault) *fault = std::string(path) + " is no formula store (damaged or cut short)";
        return false;
    };

    if (bytes.size() < 16) return damaged();
    const char* magic = bytes.data();
    int16_t version = 0;
    size_t recordsStart = 16;
    if (std::memcmp(magic, kOldMagic, sizeof(kOldMagic)) == 0) {
        // The old format has no version field, so its records start right after the 16-byte text.
        version = 0;
    } else if (std::memcmp(magic, kMagic, sizeof(kMagic)) == 0) {
        if (bytes.size() < 18) return damaged();
        const auto* v = reinterpret_cast<const unsigned char*>(bytes.data() + 16);
        version = int16_t(uint16_t(v[0] | v[1] << 8));
        recordsStart = 18;
    } else {
        return damaged();
    }

    const size_t fileSize = bytes.size();
    // Trailer: 4 bytes table offset, 4 bytes record count, 1 byte enciphered flag.
    if (fileSize < recordsStart + 9) return damaged();
    const auto* trailer = reinterpret_cast<const unsigned char*>(bytes.data() + fileSize - 9);
    uint32_t tableOffset = ReadU32(trailer);
    int32_t count = int32_t(ReadU32(trailer + 4));
    bool enciphered = trailer[8] != 0;
    // Rejected before the count is cast to unsigned below, where a negative one would turn huge.
    // The sum there is 64-bit so that a large offset cannot wrap. One record of 1648 bytes gives
    // table offset 1666, trailer at 1670 and file size 1679.
    if (count <= 0) return damaged();
    // The table must lie between the records and the trailer.
    if (count > kMaxRecords || tableOffset < uint32_t(recordsStart) ||
        uint64_t(tableOffset) + uint64_t(count) * 4 > uint64_t(fileSize - 9))
        return damaged();

    const auto* table = reinterpret_cast<const unsigned char*>(bytes.data() + tableOffset);
    // Version 0 records are read as plain whatever the flag says.
    bool decipher = enciphered && version > 0;
    uint64_t position = uint64_t(recordsStart);
    std::vector<char> record;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t length = ReadU32(&table[size_t(i) * 4]);
        // Records may not run into the length table; what follows a bad length is unreadable.
        if (position + length > tableOffset) break;
        record.assign(size_t(length) + 1, 0);
        if (length > 0) std::memcpy(record.data(), bytes.data() + position, length);
        // Advanced before the checks below, so a skipped record does not shift the ones after it.
        position += length;
        // Deciphering goes in blocks of 8 bytes; another length would make the last block run past
        // the record.
        if (length == 0 || (decipher && length % 8 != 0)) continue;
        if (decipher) {
            for (uint32_t b = 0; b < length; b += 8) {
                auto* block = reinterpret_cast<uint8_t*>(record.data() + b);
                StoreCipher(block, kStoreKey, block, 0);
            }
        }
        auto* indicator = new CPZIndicator();
        // AddIndicator takes ownership only when it returns true. An unreadable, unnamed or
        // duplicate definition is deleted here, so the first of two equal names wins.
        if (!indicator->Deserialize(record.data(), int32_t(length), version) ||
            !AddIndicator(indicator, remember))
            delete indicator;
    }
    return true;
}

// Builds the whole file in memory first, so a definition that does not fit ends the save before
// the disk is touched.
bool CIndicatorManager::SaveFile(const char* path) {
    if (!path) return false;
    std::string records;
    std::vector<uint32_t> lengths;
    std::string plain;
    for (const auto& [name, indicator] : second_) {
        plain.clear();
        size_t size = indicator->Serialize(plain);
        if (size == 0) return false;
        // Rounds up to whole cipher blocks and adds at least one byte: 1641 becomes 1648, and 1648
        // becomes 1656.
        size_t padded = (size + 8) / 8 * 8;
        plain.resize(padded, '\0');
        for (size_t b = 0; b < padded; b += 8) {
            auto* block = reinterpret_cast<uint8_t*>(plain.data() + b);
            StoreCipher(block, kStoreKey, block, 1);
        }
        records += plain;
        // The table holds padded lengths, because LoadFile steps from record to record by them.
        lengths.push_back(uint32_t(padded));
    }
    // The same limit LoadFile applies, so a store too large to be read back is never written.
    if (lengths.size() > size_t(kMaxRecords)) return false;

    std::string out;
    char magic[16] = {};
    std::memcpy(magic, kMagic, sizeof(kMagic));
    PutBytes(out, magic, sizeof(magic));
    PutLE<uint16_t>(out, kWriteVersion);
    out += records;
    // Counted from the start of the file, since out already holds the 18-byte header.
    uint32_t tableOffset = uint32_t(out.size());
    for (uint32_t length : lengths) PutLE<uint32_t>(out, length);
    PutLE<uint32_t>(out, tableOffset);
    PutLE<uint32_t>(out, uint32_t(lengths.size()));
    // Marks the records as enciphered; together with a version above 0 it makes LoadFile decipher
    // them.
    out.push_back(char(1));

    // Written beside the target and renamed over it, so a failed write loses no store.
    std::string temp = std::string(path) + ".tmp";
    {
        FilePtr file(std::fopen(temp.c_str(), "w+be"));
        if (!file) return false;
        // The flush brings out errors still hidden in the stdio buffer, such as a full disk,
        // before the old store is replaced.
        bool written = std::fwrite(out.data(), 1, out.size(), file.get()) == out.size() &&
                       std::fflush(file.get()) == 0;
        if (!written) {
            file.reset();
            std::remove(temp.c_str());
            return false;
        }
    }
    // The block above has closed the file by now. If the rename fails, the temporary file is
    // removed and false returned.
    if (std::rename(temp.c_str(), path) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
