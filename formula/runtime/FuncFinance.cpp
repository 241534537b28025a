// Finance, data-count, instrument-text and string built-ins. Texts are GBK byte strings and
// every length or position counts bytes.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "formula/lang/FunctionIds.h"
#include "formula/runtime/FormulaRegistry.h"
#include "formula/runtime/FuncFamilies.h"

namespace {

// Answers formula calls about an instrument, such as its capital, code or market, and calls that
// cut, search, compare or convert texts. A handler reads its arguments, numbered from 1, from the
// BuiltinCall and hands its result back through the same object; none keeps state between calls.
// Handlers that ask a data provider look it up on each call and answer with an empty series, text
// or value when there is none. RegisterFuncFinance ties the handlers to function ids.
constexpr int32_t kMarketShenzhen = 18;
constexpr int32_t kMarketShanghai = 19;
// "深圳证券交易所" and "上海证券交易所" in GBK.
const char kShenzhenName[] = "\xc9\xee\xdb\xda\xd6\xa4\xc8\xaf\xbd\xbb\xd2\xd7\xcb\xf9";
const char kShanghaiName[] = "\xc9\xcf\xba\xa3\xd6\xa4\xc8\xaf\xbd\xbb\xd2\xd7\xcb\xf9";

void FuncFinance(BuiltinCall& c) { c.ReturnNumber(EmptyValue()); }

void FuncCapital(BuiltinCall& c) {
    std::shared_ptr<DataProvider> p = GetDataProvider(c.DataId());
    c.ReturnSeries(p ? p->GetOwnSeries("CAPITAL") : FloatSeries());
}

void FuncDataCount(BuiltinCall& c) { c.ReturnNumber(GetDataCount(c.DataId())); }

void FuncDynaInfo(BuiltinCall& c) {
    std::shared_ptr<DataProvider> p = GetDataProvider(c.DataId());
    DynamicValue value;
    // The value counts only when GetDynamicValue returns true, so a failed lookup and a missing
    // provider both end in the empty value.
    if (p && p->GetDynamicValue(*p->GetDataKey(), c.I(1), &value))
        c.ReturnNumber(value.value);
    else
        c.ReturnNumber(EmptyValue());
}

void FuncStkLabel(BuiltinCall& c) {
    std::shared_ptr<DataProvider> p = GetDataProvider(c.DataId());
    c.ReturnText(p ? p->GetDataKey()->code : std::string());
}

// Answers -1 without a provider; that equals neither market constant, so FuncMarketLabel and
// FuncMarketName fall through to the empty text.
int32_t ProviderMarket(int32_t dataId) {
    std::shared_ptr<DataProvider> p = GetDataProvider(dataId);
    return p ? p->GetDataKey()->market : -1;
}

void FuncMarketLabel(BuiltinCall& c) {
    int32_t market = ProviderMarket(c.DataId());
    c.ReturnText(market == kMarketShenzhen ? "SZ" : market == kMarketShanghai ? "SH" : "");
}

void FuncMarketName(BuiltinCall& c) {
    int32_t market = ProviderMarket(c.DataId());
    c.ReturnText(market == kMarketShenzhen   ? kShenzhenName
                 : market == kMarketShanghai ? kShanghaiName
                                             : "");
}

// Only ASCII letters change: the bytes of GBK characters lie above 0x7F and stay as they are.
void FuncLowerStr(BuiltinCall& c) {
    std::string s = c.T(1);
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    c.ReturnText(s);
}

void FuncUpperStr(BuiltinCall& c) {
    std::string s = c.T(1);
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    c.ReturnText(s);
}

void FuncLTrim(BuiltinCall& c) {
    std::string s = c.T(1);
    // Only the space byte is stripped, so a tab stays. npos means an empty or all-space text and
    // must be caught before substr, which throws for a start beyond the end.
    size_t from = s.find_first_not_of(' ');
    c.ReturnText(from == std::string::npos ? std::string() : s.substr(from));
}

void FuncRTrim(BuiltinCall& c) {
    std::string s = c.T(1);
    size_t last = s.find_last_not_of(' ');
    c.ReturnText(last == std::string::npos ? std::string() : s.substr(0, last + 1));
}

void FuncStrLeft(BuiltinCall& c) {
    std::string s = c.T(1);
    int32_t n = c.I(2);
    const int64_t len = static_cast<int64_t>(s.size());
    if (len == 0 || n <= 0) c.ReturnText(std::string());
    else if (n > len) c.ReturnText(s);
    else c.ReturnText(s.substr(0, static_cast<size_t>(n)));
}

void FuncStrRight(BuiltinCall& c) {
    std::string s = c.T(1);
    int32_t n = c.I(2);
    const int64_t len = static_cast<int64_t>(s.size());
    // Once n > len and n <= 0 are ruled out, size - n cannot wrap: "ABCDE" with n = 2 starts at
    // offset 3 and gives "DE".
    if (n > len) c.ReturnText(s);
    else if (n <= 0) c.ReturnText(std::string());
    else c.ReturnText(s.substr(s.size() - static_cast<size_t>(n)));
}

void FuncStrMid(BuiltinCall& c) {
    std::string s = c.T(1);
    int32_t p = c.I(2);
    int32_t n = c.I(3);
    const int64_t len = static_cast<int64_t>(s.size());
    // Positions start at 1; a p of 0 would become a huge offset and make substr throw. An n
    // running past the end needs no test, because substr clips it: "ABCDE" with p = 4, n = 9 gives
    // "DE".
    if (p > len || p < 1 || n < 1) {
        c.ReturnText(std::string());
        return;
    }
    c.ReturnText(s.substr(static_cast<size_t>(p - 1), static_cast<size_t>(n)));
}

void FuncStrLen(BuiltinCall& c) { c.ReturnNumber(static_cast<float>(c.T(1).size())); }

void FuncStrFind(BuiltinCall& c) {
    std::string s = c.T(1);
    std::string t = c.T(2);
    int32_t p = c.I(3);
    if (p <= 0 || s.empty() || t.empty() || p > static_cast<int64_t>(s.size())) {
        c.ReturnNumber(0);
        return;
    }
    // The search starts at p, but the answer counts from the start of the whole text: "AB" in
    // "ABCAB" from p = 2 is found at offset 3 and returns 4.
    size_t at = s.find(t, static_cast<size_t>(p - 1));
    c.ReturnNumber(at == std::string::npos ? 0.0f : static_cast<float>(at + 1));
}

void FuncStrCmp(BuiltinCall& c) {
    std::string s = c.T(1);
    std::string t = c.T(2);
    // std::string compares through char_traits<char>, which orders bytes as unsigned.
    int r = s.compare(t);
    // compare promises only the sign of its result, not its size, so it is reduced to -1, 0 or 1.
    c.ReturnNumber(r < 0 ? -1.0f : r > 0 ? 1.0f : 0.0f);
}

void FuncStrNCmp(BuiltinCall& c) {
    std::string s = c.T(1);
    std::string t = c.T(2);
    int32_t n = c.I(3);
    if (n <= 0) {
        c.ReturnNumber(0);
        return;
    }
    const size_t k = static_cast<size_t>(n);
    std::string a = s.size() < k ? std::string() : s.substr(0, k);
    std::string b = t.size() < k ? std::string() : t.substr(0, k);
    // Here 1 means equal, unlike FuncStrCmp, where equal texts give 0.
    c.ReturnNumber(a == b ? 1.0f : 0.0f);
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The longest leading decimal number (sign, digits, fraction, exponent) after white space;
// 0 when the text does not start with one. Read without the C locale's decimal point, and
// never as "inf", "nan" or hexadecimal, which are not numbers of the language.
float LeadingNumber(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    // The sign is taken off here because from_chars does not accept a plus; a minus is applied
    // again at the end.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const size_t start = i;
    // Digits on both sides of the point count together, so "5." and ".5" are numbers while "."
    // alone is not.
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0.0f;
    bool negativeExponent = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // An exponent is taken only if a digit follows, so j runs ahead and i moves only on
        // success: "3e+x" reads as 3.
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) negativeExponent = s[j++] == '-';
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j])) ++j;
            i = j;
        } else {
            negativeExponent = false;
        }
    }
    double value = 0;
    auto res = std::from_chars(s.data() + start, s.data() + i, value);
    if (res.ec == std::errc::result_out_of_range) {
        // Too small underflows to 0; too large is no float at all.
        return negativeExponent ? 0.0f : EmptyValue();
    }
    if (res.ec != std::errc()) return 0.0f;
    // Converting a double beyond the float range is undefined in C++, so it is caught before the
    // cast.
    if (std::fabs(value) > std::numeric_limits<float>::max()) return EmptyValue();
    return static_cast<float>(negative ? -value : value);
}

void FuncStrToNum(BuiltinCall& c) {
    std::string s = c.T(1);
    // An empty text gives the empty value, but a text without a leading number, such as "abc",
    // gives 0.
    c.ReturnNumber(s.empty() ? EmptyValue() : LeadingNumber(s));
}

std::string FormatNumber(double value, int precision) {
    char format[8] = "%f";
    // The limit of 10 keeps the built format, at longest "%.10f", within its 8 bytes; any other
    // precision leaves "%f", which prints six decimals.
    if (precision >= 0 && precision <= 10) std::snprintf(format, sizeof format, "%%.%df", precision);
    char text[128];
    std::snprintf(text, 121, format, value);
    return text;
}

void FuncNumToStr(BuiltinCall& c) {
    c.ReturnText(FormatNumber(static_cast<double>(c.F(1)), 3));
}

}  // namespace

void RegisterFuncFinance(BuiltinImplTable& t) {
    t.Set(FID_FINANCE, &FuncFinance);
    t.Set(FID_CAPITAL, &FuncCapital);
    t.Set(FID_CAPITALS, &FuncCapital);
    t.Set(FID_DATACOUNT, &FuncDataCount);
    t.Set(FID_DYNAINFO, &FuncDynaInfo);
    t.Set(FID_STKLABEL, &FuncStkLabel);
    t.Set(FID_MARKETLABEL, &FuncMarketLabel);
    t.Set(FID_MARKETNAME, &FuncMarketName);
    t.Set(FID_LOWERSTR, &FuncLowerStr);
    t.Set(FID_UPPERSTR, &FuncUpperStr);
    t.Set(FID_LTRIM, &FuncLTrim);
    t.Set(FID_RTRIM, &FuncRTrim);
    t.Set(FID_STRLEFT, &FuncStrLeft);
    t.Set(FID_STRRIGHT, &FuncStrRight);
    t.Set(FID_STRMID, &FuncStrMid);
    t.Set(FID_STRLEN, &FuncStrLen);
    t.Set(FID_STRFIND, &FuncStrFind);
    t.Set(FID_STRCMP, &FuncStrCmp);
    t.Set(FID_STRNCMP, &FuncStrNCmp);
    t.Set(FID_STRTONUM, &FuncStrToNum);
    t.Set(FID_NUMTOSTR, &FuncNumToStr);
}
