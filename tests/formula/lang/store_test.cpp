/*
 * Checks that indicator definitions survive being saved and loaded, and that damaged or unusual
 * store files are handled without losing the good records. Sample and Plain produce definitions
 * and their serialized records; BuildStore lays such records out as a file independently of the
 * manager's own writer. Tests then load the file through CIndicatorManager and compare field by
 * field. The layout is a header, the records, a table of record lengths and a nine-byte trailer,
 * so readers start from the end of the file.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "FormulaTestUtil.h"
#include "formula/lang/IndicatorManager.h"
#include "formula/lang/StoreCipher.h"

namespace {

namespace fs = std::filesystem;

// A scratch file removed with the test.
struct TempFile {
    std::string path;
    // The process id in the name keeps test runs going on at the same time from using each other's
    // files.
    explicit TempFile(const std::string& name)
        : path((fs::temp_directory_path() / ("dravik_store_" + std::to_string(::getpid()) + "_" + name)).string()) {}
    ~TempFile() {
        std::remove(path.c_str());
        // Also removes a side file with .tmp added; if there is none, the failed removal is
        // ignored.
        std::remove((path + ".tmp").c_str());
    }
};

// A file that cannot be opened reads as an empty string, so check sizes before indexing into the
// result.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Writes the low byte first whatever the host's byte order: 1664 is 0x680 and becomes 80 06 00 00.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

uint32_t GetU32(const std::string& s, size_t at) {
    uint32_t v = 0;
    // The uint8_t cast matters where char is signed: a byte 0x80 would otherwise widen to
    // 0xFFFFFF80 and spoil the higher bytes. The caller must leave four bytes from the given
    // position.
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
    return v;
}

// The two header forms: New carries a two-byte version after the 16-byte magic field, Old has
// none.
enum class Magic { New, Old };

// Assembles a store file from plain records the way the format lays them out.
std::string BuildStore(const std::vector<std::string>& plainRecords, Magic magic, uint16_t version, bool encipher,
                       uint8_t flag) {
    // The magic field is 16 zero bytes with the 12 or 11 characters copied over the start. Records
    // therefore begin at byte 18 in the new form and at 16 in the old one.
    std::string out(16, '\0');
    std::memcpy(out.data(), magic == Magic::New ? "VAZIVURO_IND" : "VEZIZOZ_V.1", magic == Magic::New ? 12 : 11);
    if (magic == Magic::New) {
        out.push_back(char(version & 0xFF));
        out.push_back(char(version >> 8));
    }
    std::vector<uint32_t> lengths;
    // Taken by value because padding and enciphering change the record in place.
    for (std::string record : plainRecords) {
        if (encipher) {
            // Rounds up to the next multiple of 8 and adds at least one byte: 1660 becomes 1664,
            // and 1664, already a multiple, becomes 1672.
            record.resize((record.size() + 8) / 8 * 8, '\0');
            for (size_t b = 0; b < record.size(); b += 8) {
                auto* block = reinterpret_cast<uint8_t*>(record.data() + b);
                // Input and output are the same block, so the cipher must cope with working in
                // place.
                StoreCipher(block, kStoreKey, block, 1);
            }
        }
        out += record;
        // The table holds the padded length, the number of bytes the record takes in the file.
        lengths.push_back(uint32_t(record.size()));
    }
    // Has to be taken before the lengths are appended, since it is the offset at which they start.
    uint32_t table = uint32_t(out.size());
    for (uint32_t l : lengths) PutU32(out, l);
    // The trailer is nine bytes: table offset, record count and a flag byte. Counted from the end
    // of the file they are at 9, 5 and 1.
    PutU32(out, table);
    PutU32(out, uint32_t(lengths.size()));
    out.push_back(char(flag));
    return out;
}

// Gives the fields distinct and partly negative values, so a swapped, truncated or wrongly signed
// field shows up. The caller receives a raw pointer: tests either hand it to a manager or wrap it
// in a unique_ptr.
CPZIndicator* Sample(const std::string& name, const std::string& formula) {
    auto* ind = new CPZIndicator();
    ind->SetNameAndFormula(name, formula);
    ind->SetMainChart(1);
    ind->SetFlag2(2);
    ind->SetGroup("grp");
    ind->SetText5("t5");
    ind->SetText6("t6");
    ind->SetText7("t7");
    ind->SetText8("\xB8\xF7\xCA\xBD");
    ind->SetStoredByte(0x7F);
    ind->SetStoredBlock(IndicatorStoredBlock{0x0102030405060708LL, -2, 0x1234});
    ind->SetStoredWord(-77);
    ind->SetKind(2);
    ind->SetStoredName("stored-name");
    ind->SetStoredText("stored text");
    return ind;
}

// Every stored field of two definitions, compared one by one.
void ExpectSameStoredFields(const CPZIndicator& a, const CPZIndicator& b) {
    EXPECT_EQ(a.GetMainChart(), b.GetMainChart());
    EXPECT_EQ(a.GetFlag2(), b.GetFlag2());
    EXPECT_EQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.GetCategory(), b.GetCategory());
    EXPECT_EQ(a.GetGroup(), b.GetGroup());
    EXPECT_EQ(a.GetFormula(), b.GetFormula());
    EXPECT_EQ(a.GetText5(), b.GetText5());
    EXPECT_EQ(a.GetText6(), b.GetText6());
    EXPECT_EQ(a.GetText7(), b.GetText7());
    EXPECT_EQ(a.GetText8(), b.GetText8());
    EXPECT_EQ(a.GetStoredByte(), b.GetStoredByte());
    EXPECT_EQ(a.GetStoredBlock().value64, b.GetStoredBlock().value64);
    EXPECT_EQ(a.GetStoredBlock().value32a, b.GetStoredBlock().value32a);
    EXPECT_EQ(a.GetStoredBlock().value32b, b.GetStoredBlock().value32b);
    EXPECT_EQ(a.GetStoredWord(), b.GetStoredWord());
    EXPECT_EQ(a.GetKind(), b.GetKind());
    EXPECT_EQ(a.GetStoredName(), b.GetStoredName());
    EXPECT_EQ(a.GetStoredText(), b.GetStoredText());
    // Parameter slots are compared as raw bytes, so reserved fields must survive as well as the
    // named values.
    for (int i = 0; i < kMaxIndicatorParams; ++i)
        EXPECT_EQ(std::memcmp(a.GetParam(i), b.GetParam(i), sizeof(IndicatorParam)), 0) << "slot " << i;
}

// The record as it is before padding and enciphering.
std::string Plain(const CPZIndicator& ind) {
    std::string record;
    ind.Serialize(record);
    return record;
}

}  // namespace

TEST(StoreCipher, BlocksRoundTripAndDependOnKey) {
    const uint8_t plain[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t enc[8], dec[8], other[8];
    // The last argument selects the direction: 1 enciphers and 0 deciphers one 8-byte block.
    StoreCipher(plain, kStoreKey, enc, 1);
    EXPECT_NE(std::memcmp(enc, plain, 8), 0);
    StoreCipher(enc, kStoreKey, dec, 0);
    EXPECT_EQ(std::memcmp(dec, plain, 8), 0);
    const uint8_t key2[8] = {'V', 'o', 'l', '_', 'T', 'R', 'N', 0};
    StoreCipher(plain, key2, other, 1);
    EXPECT_NE(std::memcmp(enc, other, 8), 0);
}

TEST(FormulaStore, WrittenReadWrittenAgainAndReadAgain) {
    TempFile first("first.dat"), second("second.dat");
    CIndicatorManager writer;
    CPZIndicator* kdj = Sample("KDJ", BuiltinFormulaText("KDJ"));
    CPZIndicator* mine = Sample("MINE", "INPUT:P(7,1,50);M:MA(C,P);");
    ASSERT_TRUE(writer.AddIndicator(kdj, true));
    ASSERT_TRUE(writer.AddIndicator(mine, true));
    // Changed after AddIndicator on purpose: the manager holds this very object, so the new value
    // and the reserved field must reach the file.
    mine->GetParam(0)->SetValue(1, 9);
    mine->GetParam(0)->reserved1 = 1234;
    ASSERT_TRUE(writer.SaveFile(first.path.c_str()));

    std::string bytes = ReadAll(first.path);
    // 18 bytes of header and 9 of trailer, so the fixed positions read below exist.
    ASSERT_GT(bytes.size(), 18u + 9u);
    EXPECT_EQ(std::memcmp(bytes.data(), "VAZIVURO_IND\0\0\0\0", 16), 0);
    EXPECT_EQ(uint8_t(bytes[16]), 5);
    EXPECT_EQ(uint8_t(bytes[17]), 0);
    uint32_t table = GetU32(bytes, bytes.size() - 9);
    EXPECT_EQ(GetU32(bytes, bytes.size() - 5), 2u);
    EXPECT_EQ(uint8_t(bytes.back()), 1);
    // Two records mean two four-byte lengths, 8 bytes, directly before the nine-byte trailer. The
    // next check closes the sum: header plus both record lengths must end exactly where the table
    // begins.
    EXPECT_EQ(table, bytes.size() - 9 - 8);
    EXPECT_EQ(table, 18 + GetU32(bytes, table) + GetU32(bytes, table + 4));

    CIndicatorManager reader;
    ASSERT_TRUE(reader.LoadFile(first.path.c_str(), true));
    EXPECT_EQ(reader.GetPath(), first.path);
    for (const char* name : {"KDJ", "MINE"}) {
        CPZIndicator* read = reader.FindIndicator(name, true);
        ASSERT_NE(read, nullptr) << name;
        ExpectSameStoredFields(*read, *writer.FindIndicator(name, true));
        // Loading with this flag leaves the definitions compiled, not just read.
        EXPECT_TRUE(read->HasCompileUnit()) << name;
    }
    EXPECT_EQ(reader.FindIndicator("MINE", true)->GetParam(0)->GetValue(1), 9.0f);

    ASSERT_TRUE(reader.SaveFile(second.path.c_str()));
    // Saving what was loaded must reproduce the file byte for byte, so order, padding and reserved
    // bytes may not vary between saves.
    EXPECT_EQ(ReadAll(second.path), bytes);
    CIndicatorManager again;
    ASSERT_TRUE(again.LoadFile(second.path.c_str(), true));
    ExpectSameStoredFields(*again.FindIndicator("MINE", true), *writer.FindIndicator("MINE", true));
}

TEST(FormulaStore, RecordsArePaddedPastTheirLength) {
    TempFile file("pad.dat");
    // A record is 1641 bytes plus its texts: 19 bytes of text make 1660, 23 make 1664.
    CIndicatorManager m;
    auto* a = new CPZIndicator();
    a->SetName("AAAAAAAAAAAAAAAAAAA");  // 19 bytes, every other text empty
    auto* b = new CPZIndicator();
    b->SetName("BBBBBBBBBBBBBBBBBBBBBBB");  // 23 bytes
    EXPECT_EQ(Plain(*a).size(), 1660u);
    EXPECT_EQ(Plain(*b).size(), 1664u);
    ASSERT_TRUE(m.AddIndicator(a, true));
    ASSERT_TRUE(m.AddIndicator(b, true));
    ASSERT_TRUE(m.SaveFile(file.path.c_str()));
    std::string bytes = ReadAll(file.path);
    uint32_t table = GetU32(bytes, bytes.size() - 9);
    EXPECT_EQ(GetU32(bytes, table), 1664u);
    // 1664 is already a multiple of 8 but still grows by a full block, so a reader cannot take the
    // stored length for the length of the record.
    EXPECT_EQ(GetU32(bytes, table + 4), 1672u);
}

TEST(FormulaStore, OtherLayouts) {
    std::unique_ptr<CPZIndicator> src(Sample("MINE", "INPUT:P(7,1,50);M:MA(C,P);"));
    // Called for its effect, with the result unused: anything compiling fills in is then in the
    // record too, matching a definition that was compiled on loading.
    src->GetCompileUnit();
    std::string plain = Plain(*src);

    // Version 2: every parameter slot takes 80 bytes, the last 8 of which are skipped.
    std::string v2 = plain;
    // Counted from the end: the record closes with 160 bytes, and before them stand 20 slots of 72
    // bytes.
    size_t slots = plain.size() - 160 - 20 * 72;
    // Works from the last slot to the first so that an insertion does not shift the places still
    // to come. The filler is not zero, so a reader that fails to skip it would give different
    // values.
    for (int i = 19; i >= 0; --i) v2.insert(slots + size_t(i + 1) * 72, std::string(8, '\x5A'));

    // The flag says whether records are enciphered, but the old layout has them plain whatever the
    // flag says.
    struct Case {
        const char* name;
        std::string file;
    } cases[] = {
        {"plain records, flag 0", BuildStore({plain}, Magic::New, 5, false, 0)},
        {"old magic, plain records, flag 1 ignored", BuildStore({plain}, Magic::Old, 0, false, 1)},
        {"version 2, 80-byte slots", BuildStore({v2}, Magic::New, 2, true, 1)},
    };
    for (const Case& c : cases) {
        TempFile file("layout.dat");
        WriteAll(file.path, c.file);
        CIndicatorManager m;
        ASSERT_TRUE(m.LoadFile(file.path.c_str(), true)) << c.name;
        CPZIndicator* read = m.FindIndicator("MINE", true);
        ASSERT_NE(read, nullptr) << c.name;
        ExpectSameStoredFields(*read, *src);
    }
}

// Only an exact, case-sensitive match of the whole name brings in the program's text. KDJ loses
// its stored "X:C;", while "kdj" and "MACD2" keep theirs.
TEST(FormulaStore, BuiltinNamesGetTheProgramsFormula) {
    std::unique_ptr<CPZIndicator> kdj(Sample("KDJ", "X:C;"));
    std::unique_ptr<CPZIndicator> lower(Sample("kdj", "X:C;"));
    std::unique_ptr<CPZIndicator> longer(Sample("MACD2", "X:C;"));
    TempFile file("builtin.dat");
    WriteAll(file.path, BuildStore({Plain(*kdj), Plain(*lower), Plain(*longer)}, Magic::New, 5, true, 1));
    CIndicatorManager m;
    ASSERT_TRUE(m.LoadFile(file.path.c_str(), true));
    EXPECT_EQ(m.FindIndicator("KDJ", true)->GetFormula(), BuiltinFormulaText("KDJ"));
    EXPECT_EQ(m.FindIndicator("kdj", true)->GetFormula(), "X:C;");
    EXPECT_EQ(m.FindIndicator("MACD2", true)->GetFormula(), "X:C;");
}

TEST(FormulaStore, UnreadableFilesAreRejectedWithoutHarm) {
    std::unique_ptr<CPZIndicator> src(Sample("MINE", "M:C;"));
    std::string good = BuildStore({Plain(*src)}, Magic::New, 5, true, 1);
    // Overwrites four bytes in a copy of the good file. With its single record, the length is 13
    // bytes from the end, the table offset 9 and the count 5.
    auto patched = [&](size_t at, uint32_t value) {
        std::string s = good;
        for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
        return s;
    };
    // A broken header, count or table offset rejects the file. A bad record length only costs that
    // record, so the last two rows load but contain no MINE.
    struct Case {
        const char* name;
        std::string file;
        bool loads;
    } cases[] = {
        {"unknown magic", "NOT_A_STORE" + std::string(40, '\0'), false},
        {"empty file", "", false},
        {"header only", good.substr(0, 18), false},
        {"count 0", patched(good.size() - 5, 0), false},
        {"negative count", patched(good.size() - 5, 0xFFFFFFFF), false},
        {"count beyond the file", patched(good.size() - 5, 30000), false},
        {"table offset beyond the file", patched(good.size() - 9, 0x7FFFFFF0), false},
        {"table offset inside the header", patched(good.size() - 9, 4), false},
        {"record length past the table", patched(good.size() - 13, 0xFFFFFFF8), true},
        {"record length not a multiple of 8", patched(good.size() - 13, 1661), true},
    };
    for (const Case& c : cases) {
        TempFile file("bad.dat");
        WriteAll(file.path, c.file);
        CIndicatorManager m;
        EXPECT_EQ(m.LoadFile(file.path.c_str(), true), c.loads) << c.name;
        EXPECT_EQ(m.FindIndicator("MINE", true), nullptr) << c.name;
    }
    CIndicatorManager m;
    EXPECT_FALSE(m.LoadFile("/nonexistent/dir/formulasys.dat", true));
    // The path is remembered even though the load failed.
    EXPECT_EQ(m.GetPath(), "/nonexistent/dir/formulasys.dat");
    EXPECT_FALSE(m.LoadFile(nullptr, true));
}

TEST(FormulaStore, MalformedRecordsAreSkipped) {
    std::unique_ptr<CPZIndicator> keep(Sample("KEEP", "M:C;"));
    std::string plain = Plain(*keep);
    std::string truncated = plain.substr(0, 100);
    std::string negative = plain;
    // Bytes 10 and 11 hold the name length, low byte first: 00 80 reads as -32768 and FF 7F as
    // 32767, far past the end of this record.
    negative[10] = '\x00';
    negative[11] = '\x80';  // name length read as a negative 16-bit value
    std::string huge = plain;
    huge[10] = '\xFF';
    huge[11] = '\x7F';  // name length past the record
    TempFile file("records.dat");
    // The good record stands last, so it is found only if reading goes on after each bad one.
    WriteAll(file.path, BuildStore({truncated, negative, huge, plain}, Magic::New, 5, true, 1));
    CIndicatorManager m;
    ASSERT_TRUE(m.LoadFile(file.path.c_str(), true));
    EXPECT_NE(m.FindIndicator("KEEP", true), nullptr);
    std::vector<std::string> names;
    // Sample gives its definitions kind 2, so a half-read record kept by mistake would be listed
    // here as well.
    m.GetNamesByKind(2, names);
    EXPECT_EQ(names, std::vector<std::string>{"KEEP"});
}

TEST(FormulaStore, DuplicateNamesKeepTheFirst) {
    std::unique_ptr<CPZIndicator> a(Sample("DUP", "A1:C;"));
    std::unique_ptr<CPZIndicator> b(Sample("DUP", "B1:O;"));
    TempFile file("dup.dat");
    WriteAll(file.path, BuildStore({Plain(*a), Plain(*b)}, Magic::New, 5, true, 1));
    CIndicatorManager m;
    ASSERT_TRUE(m.LoadFile(file.path.c_str(), true));
    EXPECT_EQ(m.FindIndicator("DUP", true)->GetFormula(), "A1:C;");
}

TEST(FormulaStore, OversizedTextIsRefusedAndTheOldFileKept) {
    TempFile file("big.dat");
    WriteAll(file.path, "previous contents");
    CIndicatorManager m;
    CPZIndicator* big = Sample("BIG", "M:C;");
    // Text lengths are stored as signed 16-bit values, so 40000 bytes exceed the limit of 32767.
    big->SetText5(std::string(40000, 'x'));
    ASSERT_TRUE(m.AddIndicator(big, true));
    EXPECT_FALSE(m.SaveFile(file.path.c_str()));
    // The refusal must come before the target is touched: opening it for writing first would
    // already have emptied it.
    EXPECT_EQ(ReadAll(file.path), "previous contents");
    EXPECT_FALSE(m.SaveFile("/nonexistent/dir/x.dat"));
}
