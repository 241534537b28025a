/*
 * Holds a formula definition with its parameter slots and compiles its text on demand into a
 * compile unit that the definition owns. Compiling runs the text through reader, lexer and parser
 * under one process-wide lock, then refills the parameter slots and the lists of called functions
 * and referenced indicators. GetCompileUnit compiles anew on each call, while EnsureCompileUnit
 * reuses the unit it has. Changing the formula text does not drop an existing unit, so a caller
 * must compile again or release the unit afterwards.
 */
#include "formula/lang/Indicator.h"

#include <algorithm>
#include <cstring>

#include "formula/lang/BufferReader.h"
#include "formula/lang/FormulaTexts.h"
#include "formula/lang/Lexer.h"
#include "formula/lang/Parameter.h"
#include "formula/lang/Parser.h"
#include "formula/runtime/CompileUnit.h"

namespace {

// Built-in formula texts: these names always compute the same way whatever the store holds.
const struct {
    const char* name;
    // Some parameters are scaled inside the text: BOLL divides N_2_34 by 10, so its default of 20
    // puts the bands two deviations from the middle, and ENE reads N_2_145 as a percentage, so 6
    // gives a factor of 1.06.
    const char* text;
} kBuiltinFormulas[] = {
    {"MA",
     "INPUT:N_2_27(5,1,300),N_2_28(10,1,300),N_2_29(20,1,300),N_2_30(60,1,300),N_2_31(120,1,300),N_2_32(250,1,300);\r\n"
     "MA1:MA(CLOSE, N_2_27);\r\n"
     "MA2:MA(CLOSE, N_2_28);\r\n"
     "MA3:MA(CLOSE, N_2_29);\r\n"
     "MA4:MA(CLOSE, N_2_30);\r\n"
     "MA5:MA(CLOSE, N_2_31);\r\n"
     "MA6:MA(CLOSE, N_2_32);\r\n"},
    {"ATR",
     "INPUT:N_2_33(14,1,300);\r\n"
     "TRR: MAX(MAX((HIGH-LOW),ABS(REF(CLOSE,1)-HIGH)),ABS(REF(CLOSE,1)-LOW));\r\n"
     "ATR: MA(TR,N_2_33);\r\n"},
    {"BIAS",
     "INPUT:N_2_37(6,1,300),N_2_38(12,1,300),N_2_39(30,1,300);\r\n"
     "BIAS1 : (CLOSE-MA(CLOSE,N_2_37))/MA(CLOSE,N_2_37)*100;\r\n"
     "BIAS2 : (CLOSE-MA(CLOSE,N_2_38))/MA(CLOSE,N_2_38)*100;\r\n"
     "BIAS3 : (CLOSE-MA(CLOSE,N_2_39))/MA(CLOSE,N_2_39)*100;\r\n"},
    {"BOLL",
     "INPUT:N_2_33(26,1,300),N_2_34(20,0,300);\r\n"
     "MID : MA(CLOSE,N_2_33);\r\n"
     "UPPER : MID + N_2_34/10*STD (CLOSE,N_2_33);\r\n"
     "LOWER : MID - N_2_34/10*STD (CLOSE,N_2_33);\r\n"},
    {"CCI",
     "INPUT:N_2_33(14,1,300);\r\n"
     "TYP := (HIGH + LOW + CLOSE)/3;\r\n"
     "CCI : (TYP-MA(TYP,N_2_33))/(0.015*AVEDEV(TYP,N_2_33));\r\n"},
    {"EMA",
     "INPUT:N_2_27(5,1,300),N_2_28(10,1,300),N_2_29(20,1,300),N_2_30(60,1,300);\r\n"
     "MA1:EMA(CLOSE,N_2_27);\r\n"
     "MA2:EMA(CLOSE,N_2_28);\r\n"
     "MA3:EMA(CLOSE,N_2_29);\r\n"
     "MA4:EMA(CLOSE,N_2_30);\r\n"},
    {"KDJ",
     "INPUT:N_2_33(9,1,300),N_2_99(3,1,300),N_2_100(3,1,300);\r\n"
     "RSV:=(CLOSE-LLV(LOW,N_2_33))/(HHV(HIGH,N_2_33)-LLV(LOW,N_2_33))*100;\r\n"
     "K:SMA(RSV,N_2_99,1);\r\n"
     "D:SMA(K,N_2_100,1);\r\n"
     "J:3*K-2*D;\r\n"},
    {"MACD",
     "INPUT:N_2_24(26,1,300,3),N_2_25(12,1,300,5),N_2_26(9,1,300,6);\r\n"
     "DIFF:EMA(CLOSE, N_2_25) - EMA(CLOSE, N_2_24), colorwhite;\r\n"
     "DEA:EMA(DIFF, N_2_26), coloryellow;\r\n"
     "MACD:2 * (DIFF - DEA), COLORSTICK; \r\n"},
    {"RSI",
     "INPUT:N_2_33(6,1,300),N_2_99(12,1,300),N_2_100(24,1,300);\r\n"
     "LC:= REF(CLOSE,1);\r\n"
     "RSI1:SMA(MAX(CLOSE-LC,0),N_2_33,1)/SMA(ABS(CLOSE-LC),N_2_33,1)*100;\r\n"
     "RSI2:SMA(MAX(CLOSE-LC,0),N_2_99,1)/SMA(ABS(CLOSE-LC),N_2_99,1)*100;\r\n"
     "RSI3:SMA(MAX(CLOSE-LC,0),N_2_100,1)/SMA(ABS(CLOSE-LC),N_2_100,1)*100;\r\n"},
    {"WR",
     "INPUT:N_2_107(10,1,300),N_2_108(24,1,300);\r\n"
     "LC:= REF(CLOSE,1);\r\n"
     "WR1:SMA(MAX(CLOSE-LC,0),N_2_107,1)/SMA(ABS(CLOSE-LC),N_2_107,1)*100;\r\n"
     "WR2:SMA(MAX(CLOSE-LC,0),N_2_108,1)/SMA(ABS(CLOSE-LC),N_2_108,1)*100;\r\n"},
    {"SAR",
     "INPUT:N_2_116(10,1,300),N_2_117(2,1,300),N_2_118(20,1,300);\r\n"
     "AA:=SARSIGN(N_2_116,N_2_117,N_2_118);\r\n"
     "BB:SAR(N_2_116,N_2_117,N_2_118), CIRCLEDOT;\r\n"
     "DRAWCIRCLE(AA=0, BB), COLORWHITE;\r\n"
     "DRAWCIRCLE(AA>0, BB), COLORRED;\r\n"
     "DRAWCIRCLE(AA<0, BB), COLORGREEN;\r\n"},
    {"BBI",
     "INPUT:N_2_144(3,1,100),N_2_145(6,1,100),N_2_146(12,1,100),N_2_147(24,1,100);\r\n"
     "bbi:(MA(CLOSE, N_2_144)+MA(CLOSE, N_2_145)+MA(CLOSE, N_2_146)+MA(CLOSE, N_2_147))/4; "},
    {"ENE",
     "INPUT:N_2_144(25,2,120),N_2_145(6,2,120),N_2_146(6,2,120);\r\n"
     "UPPER:(1+N_2_145/100)*MA(CLOSE,N_2_144);\r\n"
     "LOWER:(1-N_2_146/100)*MA(CLOSE,N_2_144);\r\n"
     "ENE:(UPPER+LOWER)/2;"},
};

// The order is part of the interface, since CategoryName and CategoryIndex both work by position
// in this array.
const char* const kCategories[6] = {kCategoryTechnical,     kCategoryStockPicking, kCategoryTradingSystem,
                                    kCategoryColorKLine,    kCategoryCombined,     kCategoryOther};

}  // namespace

// Recursive because a thread that holds it may lock it again: GetOutputNames calls
// EnsureCompileUnit, and a reference met while parsing can lead back to a definition being
// compiled.
std::recursive_mutex& FormulaCompileMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::string CategoryName(int index) { return index >= 0 && index < 6 ? kCategories[index] : ""; }

// Counts from 1, whereas CategoryName counts from 0: the first category gives 1 here but is
// CategoryName(0). An unknown category gives 6, the same as the last entry.
int CategoryIndex(const std::string& category) {
    for (int i = 0; i < 6; ++i)
        if (category == kCategories[i]) return i + 1;
    return 6;
}

// The match is exact, including case; null means that no built-in formula has this name.
const char* BuiltinFormulaText(const std::string& name) {
    for (const auto& f : kBuiltinFormulas)
        if (name == f.name) return f.text;
    return nullptr;
}

// Clears all bytes of the slot, so assigning a fresh IndicatorParam empties a used one. Both
// limits are then 0, and SetValue can store nothing but 0 until they are set.
IndicatorParam::IndicatorParam() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

void IndicatorParam::SetName(const char* text) {
    if (!text) return;
    std::memset(name, 0, sizeof(name));
    // Copying one byte less than the field holds leaves the last zero in place, so a longer name
    // is cut but still terminated.
    std::strncpy(name, text, sizeof(name) - 1);
}

std::string IndicatorParam::GetName() const { return std::string(name, strnlen(name, sizeof(name))); }

void IndicatorParam::SetValue(int index, float value) {
    if (index < 0 || index > 3) return;
    // std::clamp needs its lower bound first, so the limits are put in order: with minimum 300 and
    // maximum 1, a value of 500 still becomes 300.
    values[index] = std::clamp(value, std::min(minimum, maximum), std::max(minimum, maximum));
}

float IndicatorParam::GetValue(int index) const {
    // An index above 3 asks for the selected value. The range is tested again afterwards because
    // selected itself may be out of range; the result is then 0.
    if (index > 3) index = selected;
    if (index < 0 || index > 3) return 0;
    return values[index];
}

void IndicatorParam::SetSelected(int index) {
    if (index >= 0 && index <= 3) selected = index;
}

CPZIndicator::CPZIndicator() {
    std::memset(storedName_, 0, sizeof(storedName_));
    std::memset(storedText_, 0, sizeof(storedText_));
    std::memcpy(storedName_, "aaa", 3);
}

CPZIndicator::~CPZIndicator() { ReleaseCompileUnit(); }

// Replaces the unit even if the text is unchanged, so pointers from earlier calls become invalid.
// The definition keeps ownership; a caller that uses the result while other threads may compile
// should hold FormulaCompileMutex throughout, as GetOutputNames does.
CompileUnit* CPZIndicator::GetCompileUnit() {
    std::lock_guard lock(FormulaCompileMutex());
    if (compiling_) return nullptr;
    return CompileLocked();
}

CompileUnit* CPZIndicator::EnsureCompileUnit() {
    std::lock_guard lock(FormulaCompileMutex());
    // Other threads wait at the lock, so this is true only when the compiling thread itself comes
    // back here during its own parse.
    if (compiling_) return nullptr;
    if (compileUnit_) return compileUnit_;
    return CompileLocked();
}

bool CPZIndicator::HasCompileUnit() const {
    std::lock_guard lock(FormulaCompileMutex());
    return compileUnit_ != nullptr;
}

void CPZIndicator::ReleaseCompileUnit() {
    std::lock_guard lock(FormulaCompileMutex());
    delete compileUnit_;
    compileUnit_ = nullptr;
}

// The caller must hold FormulaCompileMutex and have tested compiling_. The old unit goes first, so
// after a failure there is none, while the parameter slots and the name lists still describe the
// last formula that compiled.
CompileUnit* CPZIndicator::CompileLocked() {
    delete compileUnit_;
    compileUnit_ = nullptr;
    if (formula_.empty()) {
        compileError_ = std::string(kMsgNoFormulaText) + name_;
        return nullptr;
    }
    // Marked for the length of the parse: a reference back to this definition, direct or
    // through others, finds no compile unit instead of compiling it again.
    compiling_ = true;
    ReaderPtr reader(new CBufferReader(formula_));
    Lexer lexer(reader);
    Parser parser(&lexer);
    parser.Parse();
    compiling_ = false;
    // Copied before any return, as the parser ends with this function.
    errors_ = parser.GetErrors();
    if (!errors_.empty()) {
        compileError_ = std::string(kMsgParseFailed) + name_;
        return nullptr;
    }
    // Ownership passes from the parser to this object, which deletes the unit on the next compile,
    // on release or on destruction.
    compileUnit_ = parser.TakeCompileUnit();
    parser.GetCalledFunctions(calledFunctions_);
    parser.GetReferencedIndicators(referencedIndicators_);
    auto parameters = compileUnit_->GetParameters();
    size_t count = parameters ? parameters->size() : 0;
    // Runs over all slots, not just the formula's parameters: when a formula shrinks from six
    // parameters to two, slots 2 to 5 are emptied. Parameters beyond kMaxIndicatorParams get no
    // slot.
    for (size_t i = 0; i < size_t(kMaxIndicatorParams); ++i) {
        IndicatorParam& slot = params_[i];
        if (i < count) {
            const Parameter* p = (*parameters)[i];
            // Only the name, default and limits are overwritten; the values and the selection
            // already in the slot stay.
            slot.SetName(p->NameRef().c_str());
            slot.defaultValue = p->GetDefault();
            slot.minimum = p->GetMin();
            slot.maximum = p->GetMax();
        } else {
            slot = IndicatorParam();
        }
    }
    return compileUnit_;
}

// Reports each default, not the entries of the values array. The map is not cleared first, so
// other names in it remain and equal names are overwritten.
void CPZIndicator::GetParamValues(std::map<std::string, float>& values) const {
    for (const IndicatorParam& p : params_)
        if (p.IsSet()) values[p.GetName()] = p.defaultValue;
}

// Slots from count onwards keep their contents; a count above kMaxIndicatorParams is cut to it.
void CPZIndicator::SetParams(const IndicatorParam* slots, int count) {
    if (!slots || count <= 0) return;
    count = std::min(count, kMaxIndicatorParams);
    for (int i = 0; i < count; ++i) params_[i] = slots[i];
}

void CPZIndicator::SetParam(int index, const IndicatorParam& slot) {
    if (index >= 0 && index < kMaxIndicatorParams) params_[index] = slot;
}

const IndicatorParam* CPZIndicator::GetParam(int index) const {
    return index >= 0 && index < kMaxIndicatorParams ? &params_[index] : nullptr;
}

IndicatorParam* CPZIndicator::GetParam(int index) {
    return index >= 0 && index < kMaxIndicatorParams ? &params_[index] : nullptr;
}

int CPZIndicator::CountParams() const {
    return int(std::count_if(std::begin(params_), std::end(params_), [](const IndicatorParam& p) { return p.IsSet(); }));
}

// Leaves out the compile unit, which has a single owner and would otherwise be deleted twice, and
// also the error text and error list. The target keeps the unit it had, so call GetCompileUnit to
// get one for the copied formula.
void CPZIndicator::CopyFrom(const CPZIndicator& other) {
    if (&other == this) return;
    mainChart_ = other.mainChart_;
    flag2_ = other.flag2_;
    name_ = other.name_;
    category_ = other.category_;
    group_ = other.group_;
    formula_ = other.formula_;
    text5_ = other.text5_;
    text6_ = other.text6_;
    text7_ = other.text7_;
    text8_ = other.text8_;
    storedByte_ = other.storedByte_;
    storedBlock_ = other.storedBlock_;
    storedWord_ = other.storedWord_;
    std::copy(std::begin(other.params_), std::end(other.params_), std::begin(params_));
    kind_ = other.kind_;
    std::memcpy(storedName_, other.storedName_, sizeof(storedName_));
    std::memcpy(storedText_, other.storedText_, sizeof(storedText_));
    calledFunctions_ = other.calledFunctions_;
    referencedIndicators_ = other.referencedIndicators_;
}

void CPZIndicator::GetOutputNames(std::vector<std::string>& names) {
    // Held for the whole loop, not just the compile, so that no other thread can delete the unit
    // while its outputs are read. Names are appended, and nothing is added when compiling fails.
    std::lock_guard lock(FormulaCompileMutex());
    CompileUnit* unit = EnsureCompileUnit();
    if (!unit) return;
    for (int i = 0; i < unit->GetOutputCount(); ++i)
        if (OutputLine* line = unit->GetOutput(i)) names.push_back(line->GetName());
}

// Compares the descriptive texts, flags and stored block but not the parameter slots, so two
// definitions that differ only in a parameter count as equal. A null argument also gives false.
bool CPZIndicator::Differs(const CPZIndicator* other) const {
    if (!other) return false;
    return mainChart_ != other->mainChart_ || flag2_ != other->flag2_ || name_ != other->name_ ||
           category_ != other->category_ || group_ != other->group_ || formula_ != other->formula_ ||
           text5_ != other->text5_ || text6_ != other->text6_ || text7_ != other->text7_ ||
           text8_ != other->text8_ || storedBlock_.value64 != other->storedBlock_.value64 ||
           storedBlock_.value32a != other->storedBlock_.value32a ||
           storedBlock_.value32b != other->storedBlock_.value32b;
}

void CPZIndicator::SetNameAndFormula(const std::string& name, const std::string& formula) {
    name_ = name;
    formula_ = formula;
    // The category is reset as well, so a caller that wants another one must set it after this
    // call.
    category_ = kCategoryTechnical;
}

// A successful compile leaves this text alone, so success shows in the returned unit, not here.
std::string CPZIndicator::GetCompileError() const {
    std::lock_guard lock(FormulaCompileMutex());
    return compileError_;
}

void CPZIndicator::SetCompileError(const std::string& s) {
    std::lock_guard lock(FormulaCompileMutex());
    compileError_ = s;
}

std::string CPZIndicator::GetStoredName() const { return std::string(storedName_, strnlen(storedName_, sizeof(storedName_))); }

void CPZIndicator::SetStoredName(const std::string& s) {
    std::memset(storedName_, 0, sizeof(storedName_));
    // At most the field size less one is copied, which leaves a final zero for GetStoredName;
    // longer text is cut.
    std::memcpy(storedName_, s.data(), std::min(s.size(), sizeof(storedName_) - 1));
}

std::string CPZIndicator::GetStoredText() const { return std::string(storedText_, strnlen(storedText_, sizeof(storedText_))); }

void CPZIndicator::SetStoredText(const std::string& s) {
    std::memset(storedText_, 0, sizeof(storedText_));
    std::memcpy(storedText_, s.data(), std::min(s.size(), sizeof(storedText_) - 1));
}

// Returns a copy made under the lock, since a compile on another thread may replace the list at
// any moment; the two getters below do the same.
std::vector<CompileError> CPZIndicator::GetErrors() const {
    std::lock_guard lock(FormulaCompileMutex());
    return errors_;
}

std::set<std::string> CPZIndicator::GetCalledFunctions() const {
    std::lock_guard lock(FormulaCompileMutex());
    return calledFunctions_;
}

std::set<std::string> CPZIndicator::GetReferencedIndicators() const {
    std::lock_guard lock(FormulaCompileMutex());
    return referencedIndicators_;
}
