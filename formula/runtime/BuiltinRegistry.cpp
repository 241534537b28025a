/*
 * Builds the dictionary of built-in functions from one constant table and answers lookups by name.
 * RegisterBuiltinFunctions splits the names of a row at the bars, turns its argument letters into
 * type codes and makes one CFunction record, held in a list in table order and in a map under each
 * of its names. The rows point to the type checks near the top, which take the actual argument
 * types of a call and give either its result type or a rejection. Lookups find nothing until
 * registration has run, and again after ClearBuiltinFunctions.
 */
#include "formula/runtime/BuiltinRegistry.h"

#include <map>

#include "base/StrCoding.h"
#include "formula/lang/FunctionIds.h"
#include "formula/lang/Keywords.h"

namespace {

using Types = std::vector<int32_t>;

// Error 0 marks an accepted call. The object is new for each check and owned by the returned
// holder.
CheckInfoHolder Ok(int32_t type) { return CheckInfoHolder(new CheckInfo{0, type}); }
CheckInfoHolder Fail() { return CheckInfoHolder(new CheckInfo{1, 0}); }
// True for the two numeric types. Checks built on it let a number stand in for a series, which is
// how MA(CLOSE, 5) is accepted.
bool NS(int32_t t) { return t == PZ_NUMBER || t == PZ_SERIES; }
// Exact match in count and order, without widening: a series is refused where a number is wanted
// and the other way round. The sizes are compared first, which keeps the index below within t.
bool Only(const Types& t, std::initializer_list<int32_t> want) {
    if (t.size() != want.size()) return false;
    size_t i = 0;
    for (int32_t w : want)
        if (t[i++] != w) return false;
    return true;
}
// The count has to match as well, so a missing or an extra argument is refused.
bool AllNS(const Types& t, size_t n) {
    if (t.size() != n) return false;
    for (int32_t x : t)
        if (!NS(x)) return false;
    return true;
}
// True for an empty list too; the callers have already fixed the count with AllNS.
bool AllNumbers(const Types& t) {
    for (int32_t x : t)
        if (x != PZ_NUMBER) return false;
    return true;
}

}  // namespace

// Checks 1 to 3 accept only an empty argument list and differ in the result: a number for
// CURRENTDATE, a text for STKLABEL, a series for CLOSE.
CheckInfoHolder Check1(const Types& t) { return t.empty() ? Ok(PZ_NUMBER) : Fail(); }
CheckInfoHolder Check2(const Types& t) { return t.empty() ? Ok(PZ_STRING) : Fail(); }
CheckInfoHolder Check3(const Types& t) { return t.empty() ? Ok(PZ_SERIES) : Fail(); }
CheckInfoHolder Check4(const Types& t) { return Only(t, {PZ_NUMBER}) ? Ok(PZ_STRING) : Fail(); }
CheckInfoHolder Check5(const Types& t) { return Only(t, {PZ_STRING}) ? Ok(PZ_STRING) : Fail(); }
CheckInfoHolder Check6(const Types& t) { return Only(t, {PZ_STRING}) ? Ok(PZ_NUMBER) : Fail(); }
// The result is a series even when the argument is a number, as for BARSCOUNT; Check8 passes the
// argument's own type on instead.
CheckInfoHolder Check7(const Types& t) { return AllNS(t, 1) ? Ok(PZ_SERIES) : Fail(); }
// ABS(3) is typed as a number, ABS(CLOSE) as a series.
CheckInfoHolder Check8(const Types& t) { return AllNS(t, 1) ? Ok(t[0]) : Fail(); }
// A series whatever the mix, so COUNT(1, 5) is typed as one although both arguments are numbers;
// Check10 would make it a number.
CheckInfoHolder Check9(const Types& t) { return AllNS(t, 2) ? Ok(PZ_SERIES) : Fail(); }
// The result stays a number only when both arguments are numbers: MAX(1, 2) is one, while
// MAX(CLOSE, 2) and MAX(2, CLOSE) are series.
CheckInfoHolder Check10(const Types& t) {
    if (!AllNS(t, 2)) return Fail();
    return Ok(AllNumbers(t) ? PZ_NUMBER : PZ_SERIES);
}
// The first argument alone decides the result type; the second only has to be numeric. MOD(CLOSE,
// 2) is a series.
CheckInfoHolder Check11(const Types& t) { return AllNS(t, 2) ? Ok(t[0]) : Fail(); }
// Numbers are not widened here: VALUEWHEN(1, CLOSE) is refused because its condition is not a
// series.
CheckInfoHolder Check12(const Types& t) {
    return Only(t, {PZ_SERIES, PZ_SERIES}) ? Ok(PZ_SERIES) : Fail();
}
CheckInfoHolder Check13(const Types& t) {
    return Only(t, {PZ_STRING, PZ_STRING}) ? Ok(PZ_NUMBER) : Fail();
}
CheckInfoHolder Check14(const Types& t) {
    return Only(t, {PZ_STRING, PZ_NUMBER}) ? Ok(PZ_STRING) : Fail();
}
// COLORRGB uses this: its three components may be of either numeric type, and the result is typed
// as one number.
CheckInfoHolder Check15(const Types& t) { return AllNS(t, 3) ? Ok(PZ_NUMBER) : Fail(); }
CheckInfoHolder Check16(const Types& t) { return AllNS(t, 3) ? Ok(PZ_SERIES) : Fail(); }
// Three-argument form of Check10. IF(CLOSE, 1, 0) is a series because its condition is one,
// although both branches are numbers.
CheckInfoHolder Check17(const Types& t) {
    if (!AllNS(t, 3)) return Fail();
    return Ok(AllNumbers(t) ? PZ_NUMBER : PZ_SERIES);
}
// SMA and TMA take the type of their first argument; the other two may be numbers or series
// without changing it.
CheckInfoHolder Check18(const Types& t) { return AllNS(t, 3) ? Ok(t[0]) : Fail(); }
// SAR, SARSIGN and SARTURN take three plain numbers, refuse a series for any of them, and still
// give a series.
CheckInfoHolder Check19(const Types& t) {
    return Only(t, {PZ_NUMBER, PZ_NUMBER, PZ_NUMBER}) ? Ok(PZ_SERIES) : Fail();
}
CheckInfoHolder Check20(const Types& t) {
    return Only(t, {PZ_STRING, PZ_STRING, PZ_NUMBER}) ? Ok(PZ_NUMBER) : Fail();
}
CheckInfoHolder Check21(const Types& t) {
    return Only(t, {PZ_STRING, PZ_NUMBER, PZ_NUMBER}) ? Ok(PZ_STRING) : Fail();
}
CheckInfoHolder Check22(const Types& t) {
    return t.size() == 2 && t[0] == PZ_SERIES && NS(t[1]) ? Ok(PZ_SERIES) : Fail();
}
CheckInfoHolder Check23(const Types& t) {
    return AllNS(t, 1) || AllNS(t, 3) ? Ok(PZ_NUMBER) : Fail();
}
CheckInfoHolder Check24(const Types& t) { return AllNS(t, 4) ? Ok(PZ_SERIES) : Fail(); }
CheckInfoHolder Check25(const Types&) { return Ok(PZ_NUMBER); }

namespace {

// A row only points to constants; RegisterBuiltinFunctions turns it into a CFunction that owns its
// names and types.
struct Entry {
    // Picks the implementation in the dispatch table. It has to lie in 1..180, because
    // BuiltinImplTable ignores an id outside that range and CFunction::Call refuses it.
    int32_t id;
    int32_t kind;
    const char* names;  // UTF-8 here, entered as GBK
    const char* args;   // N number, T text, S series, C colour
    SignatureCheck check;
};

// Row order is the order GetBuiltinFunctions returns. A new built-in needs a free id here and an
// implementation registered under the same id by its family; without the second, a call succeeds
// with an empty result. Ids may have gaps, as between 22 and 24. The second column holds
// BuiltinKind values: 13 is BK_PRICE, 4 is BK_REFERENCE.
const Entry kEntries[] = {
    {1, 13, "HIGH|最高价|H", "", &Check3},
    {2, 13, "LOW|最低价|L", "", &Check3},
    {3, 13, "OPEN|开盘价|O", "", &Check3},
    {4, 13, "CLOSE|收盘价|C", "", &Check3},
    {5, 13, "AMOUNT|成交额", "", &Check3},
    {6, 13, "VOL|成交量|V", "", &Check3},
    {7, 7, "ABS|绝对值", "S", &Check8},
    {8, 7, "ACOS|反余弦值", "S", &Check8},
    {9, 7, "ASIN|反正弦值", "S", &Check8},
    {10, 7, "ATAN|反正切值", "S", &Check8},
    {11, 7, "CEILING|向上舍入", "S", &Check8},
    {12, 7, "COS|余弦值", "S", &Check8},
    {13, 7, "EXP|指数", "S", &Check8},
    {14, 7, "FLOOR|向下舍入", "S", &Check8},
    {15, 7, "FRACPART|取小数部分", "S", &Check8},
    {16, 7, "INTPART|取整", "S", &Check8},
    {17, 7, "LN|自然对数", "S", &Check8},
    {18, 7, "LOG|十为底的对数", "S", &Check8},
    {19, 7, "MAX|最大值", "SS", &Check10},
    {20, 7, "MIN|最小值", "SS", &Check10},
    {21, 7, "MOD|取模", "SS", &Check11},
    {22, 7, "POW|乘幂", "SS", &Check11},
    {24, 7, "REVERSE|求相反数", "S", &Check8},
    {25, 7, "ROUND|四舍五入为整数", "S", &Check8},
    {26, 7, "SGN|符号值", "S", &Check8},
    {27, 7, "SIN|正弦值", "S", &Check8},
    {28, 7, "SQRT|开平方", "S", &Check8},
    {29, 7, "TAN|正切值", "S", &Check8},
    {30, 4, "BACKSET|向前赋值", "SS", &Check10},
    {31, 4, "BARSCOUNT|有效值周期数", "S", &Check7},
    {32, 4, "BARSLAST|上一次条件成立位置", "S", &Check8},
    {33, 4, "BARSLASTCOUNT", "S", &Check7},
    {34, 4, "BARSSINCE|第一个条件成立位置", "S", &Check8},
    {35, 4, "COUNT|统计总数", "SS", &Check9},
    {36, 4, "DRAWNULL|无效数", "", &Check1},
    {37, 4, "DMA|动态移动平均", "SS", &Check10},
    {38, 4, "EMA|指数平滑移动平均|EXPMA|EXPMEMA", "SS", &Check10},
    {39, 4, "FILTER|信号过滤", "SS", &Check10},
    {40, 4, "FILTERX|反向信号过滤", "SS", &Check10},
    {41, 4, "HHV|最高值", "SS", &Check10},
    {42, 4, "HHVBARS|上一高点位置", "SS", &Check9},
    {43, 4, "HOD|高值名次", "SN", &Check10},
    {44, 13, "INDEXA|大盘成交额", "", &Check3},
    {45, 13, "INDEXADV|大盘上涨家数", "", &Check3},
    {46, 13, "INDEXC|大盘收盘价", "", &Check3},
    {47, 13, "INDEXDEC|大盘下跌家数", "", &Check3},
    {48, 13, "INDEXH|大盘最高价", "", &Check3},
    {49, 13, "INDEXL|大盘最低价", "", &Check3},
    {50, 13, "INDEXO|大盘开盘价", "", &Check3},
    {51, 13, "INDEXV|大盘成交量", "", &Check3},
    {52, 4, "LLV|最低值", "SS", &Check10},
    {53, 4, "LLVBARS|上一低点位置", "SS", &Check9},
    {54, 4, "LOD|低值名次", "SN", &Check10},
    {55, 4, "MA|简单移动平均", "SS", &Check10},
    {56, 4, "REF|向前引用", "SS", &Check10},
    {57, 4, "REFX|向后引用", "SS", &Check10},
    {59, 4, "SMA|移动平均", "SSS", &Check18},
    {60, 4, "SUM|求和", "SS", &Check10},
    {61, 4, "SUMBARS|累加到指定周期数", "SS", &Check9},
    {62, 4, "TMA|递归移动平均", "SNN", &Check18},
    {63, 4, "TR|真实波幅", "", &Check3},
    {64, 4, "WMA|加权移动平均", "SS", &Check10},
    {65, 5, "ALL|一直存在|EVERY", "SS", &Check10},
    {66, 5, "ANY|存在|EXIST", "SS", &Check10},
    {67, 5, "BETWEEN|介于", "SSS", &Check17},
    {68, 5, "CROSS|交叉函数", "SS", &Check9},
    {69, 5, "IF|条件函数", "SSS", &Check17},
    {70, 5, "ISDOWN|当日收阴", "", &Check3},
    {71, 5, "ISEQUAL|当日收平", "", &Check3},
    {72, 5, "ISLASTBAR|是否最后一个周期", "", &Check3},
    {73, 5, "ISUP|当日收阳", "", &Check3},
    {74, 5, "LAST|持续存在", "S", &Check8},
    {75, 5, "LONGCROSS|维持交叉函数", "SSS", &Check16},
    {76, 5, "RANGE|范围", "SSS", &Check17},
    {77, 5, "VALUEWHEN|条件跟随", "SS", &Check12},
    {78, 2, "FINANCE", "N", nullptr},
    {79, 9, "CAPITAL|当前流通盘", "", &Check3},
    {80, 9, "DATACOUNT|序列数据量", "", &Check1},
    {81, 8, "LOWERSTR|小写字符串", "T", &Check5},
    {82, 8, "LTRIM|除去开始空格", "T", &Check5},
    {83, 8, "MARKETLABEL|市场代码|STKMARKET", "", &Check2},
    {84, 8, "MARKETNAME|市场名称", "", &Check2},
    {85, 8, "NUMTOSTR|数字转化为字符串", "N", &Check4},
    {86, 8, "RTRIM|除去尾部空格", "T", &Check5},
    {87, 8, "STKLABEL|品种代码", "", &Check2},
    {88, 8, "STRCMP|字符串比较", "TT", &Check13},
    {89, 8, "STRFIND|查找字符串", "TTN", &Check20},
    {90, 8, "STRLEFT|字符串的左部", "TN", &Check14},
    {91, 8, "STRLEN|字符串长度", "T", &Check6},
    {92, 8, "STRMID|字符串的中部", "TNN", &Check21},
    {93, 8, "STRNCMP|部分字符串比较", "TTN", &Check20},
    {94, 8, "STRRIGHT|字符串的右部", "TN", &Check14},
    {95, 8, "STRTONUM|字符串转化为数字", "T", &Check6},
    {96, 8, "UPPERSTR|大写字符串", "T", &Check5},
    {97, 3, "BARPOS|数据位置", "", &Check3},
    {98, 3, "BARSTATUS|数据位置状态", "", &Check3},
    {99, 3, "CURRENTDATE|当前日期", "", &Check1},
    {100, 3, "CURRENTTIME|当前时间", "", &Check1},
    {101, 3, "D1970TODATE", "S", &Check8},
    {102, 3, "DATE|年月日", "", &Check3},
    {103, 3, "DATEDIFF|间隔天数", "SS", &Check10},
    {104, 3, "DATETOD1970|日期转换为1970日", "S", &Check8},
    {105, 3, "DAY|日期", "", &Check3},
    {106, 3, "DAYS1970|天数", "", &Check3},
    {107, 3, "HOUR|小时", "", &Check3},
    {108, 3, "MINUTE|分钟", "", &Check3},
    {109, 3, "MONTH|月份", "", &Check3},
    {110, 3, "T0TOTIME|秒数转换为时间", "S", &Check8},
    {111, 3, "TIME|时分秒", "", &Check3},
    {112, 3, "TIME0|秒数", "", &Check3},
    {113, 3, "TIMETOT0|时间转化为秒数", "S", &Check8},
    {114, 3, "WEEKDAY|星期", "", &Check3},
    {115, 3, "YEAR|年份", "", &Check3},
    {116, 6, "AVEDEV|平均绝对偏差", "SS", &Check10},
    {117, 6, "DEVSQ|数据偏差平方和", "SS", &Check10},
    {118, 6, "FORCAST|线性回归预测值", "SS", &Check10},
    {119, 6, "SLOPE|线性回归斜率", "SS", &Check10},
    {120, 6, "STD|估算标准差", "SS", &Check10},
    {121, 6, "STDP|总体标准差", "SS", &Check10},
    {122, 6, "VAR|估算样本方差", "SS", &Check10},
    {123, 6, "VARP|总体样本方差", "SS", &Check10},
    {124, 14, "COVAR|协方差", "SSS", &Check16},
    {125, 14, "RELATE|相关系数|CORR", "SSS", &Check16},
    {126, 15, "SAR|抛物线指标", "NNN", &Check19},
    {127, 15, "WINNER", "S", &Check7},
    {129, 15, "COST", "N", &Check7},
    {132, 10, "DRAWBMP|DRAWIMAGE|画图", "SSTN", nullptr},
    {133, 10, "DRAWBKBMP|画背景图", "ST", nullptr},
    {134, 10, "DRAWGBK|画渐变背景图", "SNNN", nullptr},
    {135, 10, "DRAWICON|画图标", "SSN", nullptr},
    {136, 10, "DRAWLINE|画直线", "SSSSN", nullptr},
    {137, 10, "DRAWNUMBER|显示数字", "SSSN", nullptr},
    {139, 10, "DRAWTEXT|显示文字|DRAWFLAGTEXT", "SST", nullptr},
    {140, 10, "DRAWTEXTEX|DRAWTEXT_FIX|指定位置显示文字", "SNNNT", nullptr},
    {141, 10, "FILLRGN|DRAWBAND|画区间彩带", "SSSCC", nullptr},
    {142, 10, "KLINE|DRAWKLINE|画K线", "SSSS", nullptr},
    {144, 10, "POLYLINE|画折线", "SS", nullptr},
    {145, 10, "STICKLINE|画柱线", "SSSNN", nullptr},
    {146, 10, "VERTLINE|画垂直线", "S", nullptr},
    {147, 10, "DRAWBUY|BUY|买", "SS", nullptr},
    {148, 10, "DRAWSELL|SELL|卖", "SS", nullptr},
    {149, 11, "COLORRGB|RGB|RGB颜色值", "NNN", &Check15},
    {150, 13, "TURNOVERRATE|HSL|换手率", "", &Check3},
    {151, 13, "CAPITALS|流通盘", "", &Check3},
    {152, 13, "BIGORDER", "NN", nullptr},
    {153, 13, "ORDERAMT", "NN", nullptr},
    {154, 13, "ADVANCE", "", &Check3},
    {155, 13, "DECLINE", "", &Check3},
    {156, 15, "ZIG", "NN", nullptr},
    {157, 15, "SARSIGN", "NNN", &Check19},
    {158, 15, "SARTURN", "NNN", &Check19},
    {159, 10, "DRAWCIRCLE", "SS", nullptr},
    {162, 10, "DRAWRECTREL", "NNNNC", nullptr},
    {163, 4, "MEMA", "SS", nullptr},
    {164, 10, "DRAWNUMBEREX|DRAWNUMBER_FIX|指定位置显示数字", "SNNNN", nullptr},
    {165, 11, "COLORRED", "", nullptr},
    {166, 11, "COLORBLUE", "", nullptr},
    {167, 11, "COLORBLACK", "", nullptr},
    {168, 11, "COLORCYAN", "", nullptr},
    {169, 11, "COLORGRAY", "", nullptr},
    {170, 11, "COLORGREEN", "", nullptr},
    {171, 11, "COLORMAGENTA", "", nullptr},
    {172, 11, "COLORWHITE", "", nullptr},
    {173, 11, "COLORYELLOW", "", nullptr},
    {174, 11, "COLOR", "", nullptr},
    {175, 11, "COLORBROWN", "", nullptr},
    {176, 13, "TICKCOUNT", "", &Check3},
    {177, 13, "DISPSTATUS", "", &Check3},
    {178, 1, "DYNAINFO", "N", nullptr},
    {179, 8, "BKNAME", "", &Check2},
};

// Both members refer to the same records: a built-in with three names has one element in the list
// and three keys in the map, all leading to one CFunction. They have to be filled and cleared
// together.
struct Registry {
    std::vector<FunctionRef> entries;
    std::map<std::string, FunctionRef> byName;
};

// Never destroyed: a calculation still running while the process exits looks functions up.
Registry& TheRegistry() {
    static Registry* registry = new Registry();
    return *registry;
}

// S, like any letter not listed, comes out as a series. DRAWLINE's letters SSSSN give four series
// and a number.
int32_t ArgTypeOf(char letter) {
    switch (letter) {
    case 'N': return PZ_NUMBER;
    case 'T': return PZ_STRING;
    case 'C': return PZ_COLOR;
    default: return PZ_SERIES;
    }
}

}  // namespace

// The count has to be taken before argTypes is moved from. Members are initialised in the order of
// their declaration, where m_argCount stands before m_argTypes; with those two swapped in the
// class the count would be 0.
CFunction::CFunction(int32_t kind, FunctionNames names, std::vector<int32_t> argTypes, int32_t id,
                     SignatureCheck check)
    : m_kind(kind),
      m_names(std::move(names)),
      m_argCount(static_cast<int32_t>(argTypes.size())),
      m_argTypes(std::move(argTypes)),
      m_id(id),
      m_check(check) {}

// Only m_check decides; the declared m_argTypes are not consulted. HOD is declared with SN, yet
// Check10 also accepts a series as its second argument. A row without a check, such as DRAWTEXT,
// passes with any count and types.
CheckInfoHolder CFunction::Check(const std::vector<int32_t>& argTypes) const {
    if (!m_check) return Ok(PZ_SERIES);
    return m_check(argTypes);
}

// May run again: the old content is dropped first, so no name of an earlier run stays behind.
void RegisterBuiltinFunctions() {
    FillKeywordTable();
    Registry& r = TheRegistry();
    r.byName.clear();
    r.entries.clear();
    for (const Entry& e : kEntries) {
        // Owned by the FunctionNames holder made from it below, which deletes it with the last
        // copy.
        auto* names = new std::vector<std::string>();
        std::string all = e.names;
        size_t start = 0;
        // Splits while the text is still UTF-8, where the bar's byte never occurs inside a
        // character; in GBK it can be the second byte of one, so splitting after the conversion
        // could cut a character in two. The first row's names take 16 bytes with bars at 4 and 14.
        // The last round finds no bar, uses 16 instead, and start becomes 17, which ends the loop.
        while (start <= all.size()) {
            size_t bar = all.find('|', start);
            if (bar == std::string::npos) bar = all.size();
            names->push_back(Utf8ToGbk(all.substr(start, bar - start)));
            start = bar + 1;
        }
        std::vector<int32_t> types;
        // One type per letter, so the length of the string becomes the argument count; an empty
        // string makes a function without arguments.
        for (const char* a = e.args; *a; ++a) types.push_back(ArgTypeOf(*a));
        r.entries.push_back(
            std::make_shared<CFunction>(e.kind, FunctionNames(names), std::move(types), e.id, e.check));
    }
    // Runs after all records exist. emplace keeps a key that is already there, so a name used by
    // two rows would belong to the earlier one. The names outlive the temporary holder from
    // GetNames because the record holds them too.
    for (const FunctionRef& f : r.entries)
        for (const std::string& name : *f->GetNames()) r.byName.emplace(name, f);
}

// Drops the registry's own references only; a record stays alive while someone still holds a
// FunctionRef to it.
void ClearBuiltinFunctions() {
    Registry& r = TheRegistry();
    r.byName.clear();
    r.entries.clear();
}

// The name is compared as passed, without changing its case or encoding: CLOSE is found, close is
// not. An unknown name gives null.
FunctionRef FindBuiltinFunction(const std::string& name) {
    const Registry& r = TheRegistry();
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

// BK_NONE is 254, which no row of the table uses as its kind, so it tells an unknown name apart
// from every registered one.
int32_t GetBuiltinFunctionKind(const std::string& name) {
    FunctionRef f = FindBuiltinFunction(name);
    return f ? f->GetKind() : BK_NONE;
}

bool IsBuiltinFunction(const std::string& name) { return FindBuiltinFunction(name) != nullptr; }

// The list is a copy that shares the records, so a caller can go through it while the registry is
// cleared or rebuilt on the same thread.
std::vector<FunctionRef> GetBuiltinFunctions() { return TheRegistry().entries; }

// RAND draws from a generator and DRAWNULL is cheaper than a lookup; the other families paint,
// read live market values or the clock.
bool IsPureBuiltin(int32_t id) {
    // The test is on id ranges: a new built-in numbered inside one of them counts as pure with no
    // further change, so one that reads the clock or live values needs an id outside or an
    // exclusion here. EMA lies in the first range and RELATE ends the second; SAR, the next id, is
    // not pure.
    return (id >= FID_HIGH && id <= FID_VALUEWHEN && id != FID_RAND && id != FID_DRAWNULL) ||
           (id >= FID_AVEDEV && id <= FID_RELATE);
}
