/*
 * Parses a JSON-like object in one pass and writes the values of known keys straight into the
 * caller's record. LoadAccountInfo runs a Reader over the text; its Read loop takes a key, asks
 * FieldOf for the target, and either converts the value with ReadInto or walks past it with
 * SkipValue. The methods share one cursor that moves only through Next, which keeps the line and
 * column in step with it. Errors unwind as a thrown ReadError, which LoadAccountInfo turns into
 * false and a message.
 */
#include "account/AccountInfoReader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <variant>

namespace {

// Where a value of the record goes.
using Field = std::variant<std::string*, uint64_t*, int32_t*>;

// The match is exact and case-sensitive. The pointer aims into r, and its type later selects the
// conversion in ReadInto, so a new key needs only a line here unless its member has a new type.
std::optional<Field> FieldOf(AccountInfoModel& r, std::string_view key) {
  // The record's key list, in its order.
  if (key == "accountNum") return Field{&r.accountNum};
  if (key == "email") return Field{&r.email};
  if (key == "language") return Field{&r.language};
  if (key == "nickName") return Field{&r.nickName};
  if (key == "regTime") return Field{&r.regTime};
  if (key == "tradeToken") return Field{&r.tradeToken};
  if (key == "username") return Field{&r.username};
  if (key == "uuid") return Field{&r.uuid};
  if (key == "mobileNum") return Field{&r.mobileNum};
  if (key == "helpUrl") return Field{&r.helpUrl};
  if (key == "totalExp") return Field{&r.totalExp};
  if (key == "password") return Field{&r.password};
  if (key == "isReg") return Field{&r.isReg};
  return std::nullopt;
}

// Holds a bare pointer, so message must be a literal or another static text that outlives the
// unwinding.
struct ReadError {
  int line;
  int col;
  const char* message;
};

constexpr char kInvalid[] = "invalid json document!";

// One value as the record's readers see it.
struct Token {
  // Other is the default because ReadScalar returns an empty token when no scalar starts at the
  // cursor. ReadScalar also fills tokens by position, so kind and text must stay the first two
  // members.
  enum Kind { String, Word, Integer, Real, Other } kind = Other;
  std::string text;      // String and Word
  bool negative = false; // Integer and Real
  // The digits without their sign, which lets the whole unsigned range and -2147483648 pass
  // through one type. Meaningful only for Integer; a Real is read from the signed value in real.
  uint64_t magnitude = 0;
  double real = 0;
};

class Reader {
 public:
  // Keeps a view, not a copy: the text must outlive the reader.
  explicit Reader(std::string_view text) : s_(text) {}

  void Read(AccountInfoModel& record) {
    SkipSpace();
    if (Peek() != '{') Fail("read object must start with {!");
    Next();
    SkipSpace();
    // An empty object is accepted here because the loop below insists on a key, which also makes a
    // comma right before the closing brace an error.
    if (Peek() == '}') return;
    for (;;) {
      SkipSpace();
      std::string key;
      if (Peek() == '"') {
        key = ReadString();
      } else if (IsWordStart(Peek())) {
        key = ReadWord();
      } else {
        Fail("object key must be string");
      }
      SkipSpace();
      if (Peek() != ':') Fail(kInvalid);
      Next();
      SkipSpace();
      // A key that occurs twice is stored twice, so the last value wins.
      if (auto field = FieldOf(record, key)) {
        ReadInto(*field);
      } else {
        SkipValue(0);
      }
      SkipSpace();
      if (Peek() == '}') return;
      if (Peek() != ',') Fail(kInvalid);
      Next();
    }
  }

 private:
  // Reports the cursor's current place, the first character not yet consumed. ReadInto has its own
  // failAt, which points at the start of the value instead.
  [[noreturn]] void Fail(const char* message) { throw ReadError{line_, col_, message}; }

  bool AtEnd() const { return pos_ >= s_.size(); }
  // The '\0' at the end matches no expected character, so callers mostly need no end test of their
  // own. A NUL inside the text looks the same, hence the explicit AtEnd where the two must differ.
  char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }
  // A carriage return leaves the column alone, so "\r\n" counts as one line break. Columns count
  // bytes, not characters.
  void Next() {
    if (AtEnd()) return;
    char c = s_[pos_++];
    if (c == '\n') {
      ++line_;
      col_ = 0;
    } else if (c != '\r') {
      ++col_;
    }
  }
  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) Next();
  }
  static bool IsWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
  static bool IsWordChar(char c) { return IsWordStart(c) || (c >= '0' && c <= '9'); }

  std::string ReadWord() {
    std::string w;
    while (!AtEnd() && IsWordChar(Peek())) {
      w += Peek();
      Next();
    }
    return w;
  }

  // Picks one to four bytes by the size of cp. For example 0x20AC takes the three-byte branch and
  // gives E2 82 AC.
  static void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Takes exactly four digits of either case; the end of the text yields no digit and fails.
  // "20AC" builds up as 2, 32, 522, 8364.
  uint32_t ReadHex4() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = Peek();
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0) Fail(kInvalid);
      v = v * 16 + static_cast<uint32_t>(d);
      Next();
    }
    return v;
  }

  // At the opening quote.
  std::string ReadString() {
    Next();
    std::string out;
    for (;;) {
      // Tests the end itself, since a Peek of '\0' could be a real character; without this an
      // unterminated string would loop forever.
      if (AtEnd()) Fail(kInvalid);
      char c = Peek();
      Next();
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = Peek();
      Next();
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp = ReadHex4();
          if (cp >= 0xD800 && cp <= 0xDBFF && Peek() == '\\') {
            Next();
            if (Peek() != 'u') Fail(kInvalid);
            Next();
            uint32_t low = ReadHex4();
            if (low < 0xDC00 || low > 0xDFFF) Fail(kInvalid);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          Fail(kInvalid);
      }
    }
  }

  // At '-' or a digit.
  Token ReadNumber() {
    Token t;
    // Remembered before the sign is consumed, so that strtod later sees the number whole.
    size_t start = pos_;
    if (Peek() == '-') {
      t.negative = true;
      Next();
    }
    if (!(Peek() >= '0' && Peek() <= '9')) Fail(kInvalid);
    bool real = false, overflow = false;
    while (Peek() >= '0' && Peek() <= '9') {
      uint64_t d = static_cast<uint64_t>(Peek() - '0');
      // Checks before multiplying, as the product itself would wrap. At 1844674407370955161 a next
      // digit 5 still fits and gives the largest uint64_t, while 6 sets overflow.
      if (t.magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10) overflow = true;
      else t.magnitude = t.magnitude * 10 + d;
      Next();
    }
    if (Peek() == '.') {
      real = true;
      Next();
      if (!(Peek() >= '0' && Peek() <= '9')) Fail(kInvalid);
      while (Peek() >= '0' && Peek() <= '9') Next();
    }
    if (Peek() == 'e' || Peek() == 'E') {
      real = true;
      Next();
      if (Peek() == '+' || Peek() == '-') Next();
      if (!(Peek() >= '0' && Peek() <= '9')) Fail(kInvalid);
      while (Peek() >= '0' && Peek() <= '9') Next();
    }
    // An integer too long for 64 bits continues as a Real, so ReadInto limits it to the field's
    // range instead of rejecting it.
    if (real || overflow) {
      t.kind = Token::Real;
      // The copy supplies the terminating NUL that strtod needs and a string_view does not
      // promise.
      t.real = std::strtod(std::string(s_.substr(start, pos_ - start)).c_str(), nullptr);
    } else {
      t.kind = Token::Integer;
    }
    return t;
  }

  // The value's token; objects and arrays are skipped and reported as Other.
  Token ReadScalar() {
    char c = Peek();
    if (c == '"') return Token{Token::String, ReadString()};
    if (c == '-' || (c >= '0' && c <= '9')) return ReadNumber();
    if (IsWordStart(c)) return Token{Token::Word, ReadWord()};
    // Nothing is consumed in this case; the cursor still stands on the character that starts no
    // scalar.
    return Token{};
  }

  // Leaves the cursor just behind the value. The content is still checked, so a malformed value
  // fails even under an unknown key. The depth limit bounds the recursion, and with it the stack
  // that nested input can use.
  void SkipValue(int depth) {
    if (depth > 512) Fail(kInvalid);
    char c = Peek();
    if (c == '{' || c == '[') {
      char close = c == '{' ? '}' : ']';
      Next();
      SkipSpace();
      if (Peek() == close) {
        Next();
        return;
      }
      for (;;) {
        SkipSpace();
        // Objects and arrays share this loop; only an object has a key and colon before each
        // value.
        if (close == '}') {
          if (Peek() == '"') ReadString();
          else if (IsWordStart(Peek())) ReadWord();
          else Fail("object key must be string");
          SkipSpace();
          if (Peek() != ':') Fail(kInvalid);
          Next();
          SkipSpace();
        }
        SkipValue(depth + 1);
        SkipSpace();
        if (Peek() == close) {
          Next();
          return;
        }
        if (Peek() != ',') Fail(kInvalid);
        Next();
      }
    }
    if (ReadScalar().kind == Token::Other) Fail(kInvalid);
  }

  // "true" in any case reads as 1; otherwise the leading decimal digits (none: 0).
  static uint64_t NumberOfText(const std::string& text, bool* negative) {
    std::string lower;
    for (char ch : text) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    *negative = false;
    if (lower == "true") return 1;
    size_t i = 0;
    if (!text.empty() && text[0] == '-') {
      *negative = true;
      // Only the sign is passed over here; the caller applies it, so "-5" returns 5 with *negative
      // set.
      i = 1;
    }
    uint64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      uint64_t d = static_cast<uint64_t>(text[i] - '0');
      if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) break;
      v = v * 10 + d;
    }
    return v;
  }

  void ReadInto(const Field& field) {
    // Saved before ReadScalar moves the cursor, so that a kind error names the place where the
    // value begins.
    int line = line_, col = col_;
    auto failAt = [&](const char* message) { throw ReadError{line, col, message}; };
    Token t = ReadScalar();
    if (auto* text = std::get_if<std::string*>(&field)) {
      // Numbers are refused for a text field, but a bare word is stored as written: true becomes
      // "true".
      if (t.kind != Token::String && t.kind != Token::Word) failAt("not a valid string.");
      **text = t.text;
      return;
    }
    if (auto* u = std::get_if<uint64_t*>(&field)) {
      switch (t.kind) {
        case Token::Integer:
          // Lets -0 through as 0.
          if (t.negative && t.magnitude != 0) failAt("assign a negative signed integral to unsigned integral number.");
          **u = t.magnitude;
          return;
        case Token::Real:
          // The limit below rounds to 2^64 as a double, and casting anything that large would be
          // undefined. So 1e30 gives the largest uint64_t, and 12.9 gives 12.
          if (t.real < 0) failAt("assign a negative float point to unsigned integral number.");
          **u = t.real >= 18446744073709551615.0 ? std::numeric_limits<uint64_t>::max()
                                                 : static_cast<uint64_t>(t.real < 0 ? 0 : t.real);
          return;
        case Token::String:
        case Token::Word: {
          // A negative text becomes 0, whereas a negative number token is an error.
          bool negative = false;
          uint64_t v = NumberOfText(t.text, &negative);
          **u = negative ? 0 : v;
          return;
        }
        default:
          failAt("not a valid unsigned integral like number.");
      }
    }
    // Only the int32_t pointer is left here, as both branches above return or throw. A new
    // alternative in Field needs its own branch before this line.
    int32_t* s = std::get<int32_t*>(field);
    auto clamp = [](bool negative, uint64_t magnitude) {
      // 2147483648 is handled before the cast because it does not fit int32_t until negated.
      // 3000000000 becomes 2147483647, and -5 stays -5.
      if (negative) return magnitude >= 2147483648ull ? std::numeric_limits<int32_t>::min() : -static_cast<int32_t>(magnitude);
      return magnitude > 2147483647ull ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(magnitude);
    };
    switch (t.kind) {
      case Token::Integer:
        *s = clamp(t.negative, t.magnitude);
        return;
      case Token::Real: {
        // Drops the fraction towards zero, -2.7 to -2, then compares before casting because an
        // out-of-range cast is undefined.
        double v = std::trunc(t.real);
        *s = v <= -2147483648.0 ? std::numeric_limits<int32_t>::min()
             : v >= 2147483647.0 ? std::numeric_limits<int32_t>::max()
                                 : static_cast<int32_t>(v);
        return;
      }
      case Token::String:
      case Token::Word: {
        bool negative = false;
        uint64_t v = NumberOfText(t.text, &negative);
        *s = clamp(negative, v);
        return;
      }
      default:
        failAt("not a valid signed integral like number.");
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  int line_ = 0;
  int col_ = 0;
};

}  // namespace

// Catches ReadError alone; other exceptions, such as a failed allocation, reach the caller. On
// success *error is left untouched.
bool LoadAccountInfo(AccountInfoModel& record, std::string_view text, std::string* error) {
  try {
    Reader(text).Read(record);
    return true;
  } catch (const ReadError& e) {
    if (error)
      *error = "error at line :" + std::to_string(e.line) + " col :" + std::to_string(e.col) + " msg:" + e.message;
    return false;
  }
}
