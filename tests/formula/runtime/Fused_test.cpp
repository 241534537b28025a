// The fused evaluator against the per-node one, bar by bar: the shipped indicators and formulas
// written to reach every fused built-in, the fall-back paths and the edges of the data (empty
// bars before the data range, flat stretches, infinities, windows longer than the bars).
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "FormulaHarness.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    std::unique_ptr<CResultSet> result;
    bool ok = false;
    std::string compileError;
};

Outcome Calculate(const std::string& formula, int32_t dataId, bool fused, const ParamValues& params = {}) {
    if (!FindBuiltinFunction("MA")) RegisterBuiltinFunctions();
    CPZIndicator indicator;
    indicator.SetNameAndFormula("FUSED", formula);
    Outcome o;
    CompileUnit* unit = indicator.EnsureCompileUnit();
    if (!unit) {
        o.compileError = indicator.GetCompileError();
        return o;
    }
    o.result = std::make_unique<CResultSet>();
    AccessCore core;
    core.SetFusion(fused);
    o.ok = core.Calculate(dataId, unit, &params, 1, o.result.get());
    return o;
}

// Largest difference between two results relative to max(1, |value|); infinity when they
// differ in shape, in which bars are empty, or in an infinite value.
double Difference(const CResultSet& a, const CResultSet& b, std::string& where) {
    auto la = a.GetLines(), lb = b.GetLines();
    if (la->size() != lb->size()) {
        where = "line count";
        return INFINITY;
    }
    double worst = 0;
    for (size_t k = 0; k < la->size(); ++k) {
        const OutputLine& x = *(*la)[k];
        const OutputLine& y = *(*lb)[k];
        const std::string name = y.GetName().empty() ? "#" + std::to_string(k) : y.GetName();
        if (x.GetType() != y.GetType()) {
            where = name + " type";
            return INFINITY;
        }
        if (x.GetType() == PZ_NUMBER) {
            const float u = x.GetNumber(), v = y.GetNumber();
            if (!(u == v || (IsEmptyValue(u) && IsEmptyValue(v)))) {
                where = name + " number";
                return INFINITY;
            }
            continue;
        }
        FloatSeries sx = x.GetSeries(), sy = y.GetSeries();
        if (!sx || !sy || sx->size() != sy->size()) {
            if (sx || sy) {
                where = name + " length";
                return INFINITY;
            }
            continue;
        }
        for (size_t i = 0; i < sx->size(); ++i) {
            const float u = (*sx)[i], v = (*sy)[i];
            if (IsEmptyValue(u) || IsEmptyValue(v) || std::isinf(u) || std::isinf(v)) {
                if (!(u == v || (IsEmptyValue(u) && IsEmptyValue(v)))) {
                    where = name + " bar " + std::to_string(i) + ": " + std::to_string(u) + " vs " + std::to_string(v);
                    return INFINITY;
                }
                continue;
            }
            const double d = std::fabs(double(u) - v) / std::max(1.0, std::fabs(double(v)));
            if (d > worst) {
                worst = d;
                where = name + " bar " + std::to_string(i);
            }
        }
    }
    return worst;
}

// A random walk with flat stretches (equal highs and lows make KDJ divide by nothing), a jump
// to a far higher level, and `empty` bars without prices in front, as a chart hands them over.
CKLineSet MakeBars(int count, int empty, unsigned seed) {
    CKLineSet set;
    set.Resize(count);
    std::mt19937 rng(seed);
    std::normal_distribution<double> step(0.0, 0.7);
    double price = 100;
    for (int i = 0; i < count; ++i) {
        KLineBar bar{};
        bar.time = 1700000000 + 60LL * i;
        if (i < empty) {
            bar.open = bar.high = bar.low = bar.close = bar.volume = bar.amount = EmptyValue();
        } else {
            const bool flat = (i / 97) % 5 == 2 && i % 97 < 12;
            if (i == count / 2) price *= 40;
            const double o = price, c = flat ? price : std::max(1.0, price + step(rng));
            bar.open = o;
            bar.close = c;
            bar.high = flat ? c : std::max(o, c) + std::fabs(step(rng));
            bar.low = flat ? c : std::min(o, c) - std::fabs(step(rng));
            bar.volume = 1000 + (i % 13) * 10;
            bar.amount = bar.volume * c;
            price = c;
        }
        set.SetBar(i, bar);
    }
    return set;
}

std::string ShippedFormula(const fs::path& file) {
    std::ifstream in(file);
    std::string line, text;
    while (std::getline(in, line))
        if (line.empty() || line[0] != '#') text += line + "\n";
    return text;
}

struct Bars {
    const char* what;
    int count, empty, first, end;  // end -1: the bar count
};

class FusedTest : public ::testing::TestWithParam<Bars> {
protected:
    void SetUp() override {
        const Bars& b = GetParam();
        m_set = MakeBars(b.count, b.empty, 5);
        DataKey key;
        key.code = std::string("FUSED") + b.what;
        m_id = BindDataProvider("FUSED", &m_set, nullptr, nullptr, key, 0, 0, nullptr, b.first,
                                b.end < 0 ? b.count : b.end);
    }
    void TearDown() override { ReleaseDataProvider(m_id); }

    void ExpectSame(const std::string& formula, const ParamValues& params = {}) {
        Outcome fused = Calculate(formula, m_id, true, params), plain = Calculate(formula, m_id, false, params);
        ASSERT_TRUE(fused.ok && plain.ok) << formula << ": " << plain.compileError;
        std::string where;
        const double d = Difference(*fused.result, *plain.result, where);
        // Reordered double arithmetic may move a float by a unit in the last place.
        EXPECT_LE(d, 1e-6) << formula << "\n  at " << where;
        EXPECT_EQ(fused.result->GetLabels().size(), plain.result->GetLabels().size()) << formula;
    }

    CKLineSet m_set;
    int32_t m_id = -1;
};

TEST_P(FusedTest, ShippedIndicatorsMatchThePerNodeEvaluator) {
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(DRAVIK_SOURCE_DIR) / "formula" / "indicators")) {
        if (entry.path().extension() != ".fml") continue;
        ++seen;
        ExpectSame(ShippedFormula(entry.path()));
    }
    EXPECT_GE(seen, 14);
    // The user's own parameter values, inside and outside the ranges the formulas declare.
    ExpectSame(ShippedFormula(fs::path(DRAVIK_SOURCE_DIR) / "formula" / "indicators" / "KDJ.fml"),
               {{"N_2_33", 5}, {"N_2_99", 1}, {"N_2_100", 7}});
    ExpectSame(ShippedFormula(fs::path(DRAVIK_SOURCE_DIR) / "formula" / "indicators" / "BOLL.fml"),
               {{"N_2_33", 2}, {"N_2_34", 0}});
    ExpectSame(ShippedFormula(fs::path(DRAVIK_SOURCE_DIR) / "formula" / "indicators" / "MA.fml"),
               {{"N_2_27", 1}, {"N_2_28", 300}, {"N_2_29", 1000}});
}

TEST_P(FusedTest, FormulasMatchThePerNodeEvaluator) {
    const char* const formulas[] = {
        // operators, numbers folded into the series, empties and near-zero divisors
        "X:(C-O)/(H-L)*100;Y:C>O;Z:C=REF(C,1);W:C<>O AND H>L OR C<=O;N1:NOT(C>O);U:-C+3*2/4;",
        "X:C+DRAWNULL;Y:(C-C)/(C-C);Z:1/(C-REF(C,1));W:C>=O;Q:C<REF(C,2);",
        "A:=5;B:=A*2+1;X:C*B;Y:B;Z:NOT(0);",
        "A:10-(C-O);B:(C-O)*0;D:(H-L)-1;E:(O-C)*-1;F:C/O+1;G:=C-O;I:G*3;J:G;K:3-(C*O)*2;",
        // every fused built-in, with fixed periods and their edge values
        "A:MA(C,1);B:MA(C,7);D:MA(C,0);E:MA(C,-3);F:MA(H,5000);G:MA(C,2049);",
        "A:EMA(C,1);B:EMA(C,0);D:EMA(C,-1);E:SMA(C,3,1);F:SMA(C,3,5);G:SMA(C,0,1);I:DMA(C,0.3);J:DMA(C,1.5);"
        "K:MEMA(C,4);",
        "A:REF(C,0);B:REF(C,3);D:REF(C,-1);E:REF(C,99999);F:REF(C,2100);",
        "A:HHV(H,9);B:LLV(L,9);D:HHV(H,0);E:LLV(L,0.5);F:HHV(H,1);G:LLV(L,3000);I:HHV(C,2);J:LLV(C,8);",
        "A:STD(C,20);B:STDP(C,20);D:VAR(C,5);E:VARP(C,1);F:STD(C,1);G:STD(C,1500);I:MA(C,20)+STD(C,20);",
        "A:SUM(C,5);B:SUM(C,0);D:SUM(C,-2);E:SUM(C,3000);",
        "A:MAX(C,O);B:MIN(C,100);D:MAX(101,C);E:ABS(C-101);F:IF(C>O,H,L);G:IF(C>O,1,C);I:IF(1,C,0);J:IF(0,C,5);"
        "K:CROSS(C,MA(C,5));M:CROSS(101,C);",
        // nested calls, lines referring to earlier lines, the same call written twice
        "M5:=MA(C,5);M20:=MA(C,20);X:IF(CROSS(M5,M20),1,IF(CROSS(M20,M5),-1,0));",
        "DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:2*(DIF-DEA);K:SMA(MACD,3,1);",
        "X:STD(MA(C,3),4)+MA(EMA(C,5),3);Y:LLV(HHV(H,5),7);Z:SUM(ABS(C-REF(C,1)),10)/SUM(C,10);",
        "X:=MA(C,5);X:=X*2;Y:X+1;X:=MA(X,3);Z:X;",
        // user parameters: numbers bound into the graph
        "INPUT:N(5,1,100),M(2,1,10);X:MA(C,N)+M*STD(C,N);Y:SMA(C,N,M);",
        // variables changing type, a series variable given a number
        "X:=C;X:=5;Y:X+1;",
        "X:=5;X:=C;Y:X*2;",
        // statements the evaluator keeps: IF over a series, loops, drawing, other built-ins
        "X:=MA(C,5);IF C>X THEN X:=0;Y:X;Z:MA(X,3);",
        "S:=0;FOR I:=1 TO 3 DO S:=S+I;X:C*S;Y:MA(C,S);",
        "X:MA(C,3);DRAWTEXT(C>X,C,'UP');Y:EMA(X,4);",
        "TYP:=(H+L+C)/3;CCI:(TYP-MA(TYP,14))/(0.015*AVEDEV(TYP,14));F:FILTER(C>O,3);B:BARSLAST(C>O)+MA(C,2);",
        "X:TR;Y:MA(TR,14);Z:COUNT(C>O,5)+ISUP;W:MA(5,3);N1:DATACOUNT;",
        // empties and infinities in the middle of a series
        "X:=IF(C>102,C,DRAWNULL);A:MA(X,5);B:EMA(X,4);D:HHV(X,6);E:STD(X,5);F:SUM(X,4);G:REF(X,2);I:SMA(X,3,1);",
        "X:=IF(C>102,100000*1E38*1E38,C);A:MA(X,5);B:EMA(X,4);D:HHV(X,6);E:LLV(X,6);F:SUM(X,3);G:STD(X,4);",
        // chains over chains and over their difference, leaving and resuming their fast loop
        "X:=IF(C>102,C,DRAWNULL);A:EMA(X,4);B:EMA(A,3);D:EMA(X,3)-EMA(X,5);E:EMA(D,4);",
        "X:=IF(C>102,100000*1E38*1E38,C);A:SMA(X,4,1);B:SMA(A,3,1);D:EMA(X,3)*EMA(X,5);E:EMA(D,4);",
        "X:=IF(C>102,0-100000*1E38*1E38,C);A:HHV(X,6);B:LLV(X,6);D:HHV(X,0);E:LLV(X,0);",
        // unnamed outputs and strings
        "MA(C,5);C-O;X:'ab'+'cd';",
    };
    for (const char* f : formulas) ExpectSame(f);
}

INSTANTIATE_TEST_SUITE_P(Bars, FusedTest,
                         ::testing::Values(Bars{"Long", 5000, 0, 0, -1},          // several tiles
                                           Bars{"ChartStart", 2300, 40, 40, -1},  // empty bars before the data
                                           Bars{"EndBeforeLast", 2100, 0, 3, 2090},
                                           Bars{"Three", 3, 0, 0, -1}),
                         [](const ::testing::TestParamInfo<Bars>& info) { return std::string(info.param.what); });

// The fused kernels compare in float against a float bound that stands for the double
// tolerance: at the bound and one float step either side they agree with the operators.
TEST(FusedOperators, ToleranceEdgesAgreeWithTheOperators) {
    for (float base : {1.0f, 5e-6f, -5e-6f, 0.0f}) {
        std::vector<float> closes;
        for (float v = base, i = 0; i < 8; ++i, v = std::nextafter(v, 1.0f)) closes.push_back(v);
        CKLineSet edges = MakeSet(closes);
        const int32_t id = BindBars(edges, "EDGES");
        for (const char* f : {"X1:C=0;X2:C>0;X3:C<0;X4:C>=0;X5:C<=0;X6:C<>0;X7:1/C;X8:NOT(C);X9:C AND 1;X10:C OR 0;"}) {
            Outcome fused = Calculate(f, id, true), plain = Calculate(f, id, false);
            ASSERT_TRUE(fused.ok && plain.ok) << plain.compileError;
            std::string where;
            EXPECT_EQ(Difference(*fused.result, *plain.result, where), 0) << base << " " << where;
        }
        ReleaseDataProvider(id);
    }
}

}  // namespace
