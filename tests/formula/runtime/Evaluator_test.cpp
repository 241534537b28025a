/*
 * Compiles short formulas, runs them over six fixed bars and compares the output lines with
 * literal values. The fixture binds the bars before each test and releases them afterwards, and
 * formulas reach them only through m_id. Beyond operators and built-ins, the tests guard that
 * shared series are never written through, that loops end, that parameters stay in range and that
 * a compile unit can be run again from the same starting values.
 */
#include "FormulaHarness.h"
#include "formula/lang/IndicatorManager.h"
#include "formula/runtime/RuntimeTexts.h"

namespace {

// Closes 10, 12, 11, 13, 12, 14; high = close + 1, low = close - 2, open = close - 1.
class EvaluatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_set = MakeSet({10, 12, 11, 13, 12, 14});
        m_id = BindBars(m_set);
    }
    void TearDown() override { ReleaseDataProvider(m_id); }
    CKLineSet m_set;
    int32_t m_id = -1;
};

struct SeriesCase {
    const char* formula;
    std::initializer_list<float> expected;
};

TEST_F(EvaluatorTest, FormulasOverBars) {
    // E marks an empty bar, as in the first bars of a window that is not yet full. EMA(C,3) weighs
    // the new bar by 2/(3+1): 10, then (10+12)/2 = 11, then (11+11)/2 = 11. STD divides by n-1, so
    // 10 and 12 give the square root of 2. A zero divisor, as in C-12 at a close of 12, gives an
    // empty bar. Equality has a tolerance, so 12 equals 12.000004.
    const SeriesCase cases[] = {
        {"X:C-10;", {0, 2, 1, 3, 2, 4}},
        {"X:10-C;", {0, -2, -1, -3, -2, -4}},
        {"X:C+E;", {E, E, E, E, E, E}},
        {"X:MA(C,3);", {E, E, 11, 12, 12, 13}},
        {"X:REF(C,1);", {E, 10, 12, 11, 13, 12}},
        {"X:EMA(C,3);", {10, 11, 11, 12, 12, 13}},
        {"X:SMA(C,2,1);", {10, 11, 11, 12, 12, 13}},
        {"X:HHV(H,3);", {11, 13, 13, 14, 14, 15}},
        {"X:LLV(L,3);", {8, 8, 8, 9, 9, 10}},
        {"X:CROSS(C,11.5);", {0, 1, 0, 1, 0, 0}},
        {"X:IF(C>11,1,2);", {2, 1, 2, 1, 1, 1}},
        {"X:MAX(C,11.5);", {11.5f, 12, 11.5f, 13, 12, 14}},
        {"X:ABS(10-C);", {0, 2, 1, 3, 2, 4}},
        {"X:STD(C,2);", {E, 1.41421f, 0.70711f, 1.41421f, 0.70711f, 1.41421f}},
        {"X:C>11 AND C<14;", {0, 1, 0, 1, 1, 0}},
        {"X:C/(C-12);", {-5, E, -11, 13, E, 7}},
        {"X:NOT(C>11);", {1, 0, 1, 0, 0, 0}},
        {"A:=C*2;X:A+1;", {21, 25, 23, 27, 25, 29}},
        {"X:C=12.000004;", {0, 1, 0, 0, 1, 0}},
    };
    for (const SeriesCase& c : cases) {
        std::string formula = c.formula;
        // E is only this file's mark for empty; the formula language spells it DRAWNULL.
        if (formula == "X:C+E;") formula = "X:C+DRAWNULL;";
        FormulaRun run(formula);
        ASSERT_NE(run.Unit(), nullptr) << c.formula << ": " << run.Error();
        ASSERT_TRUE(run.Run(m_id)) << c.formula;
        EXPECT_TRUE(SeriesEq(run.Series("X"), c.expected)) << c.formula;
    }
}

TEST_F(EvaluatorTest, NamedValuesAreReadByCopySoOperatorsDoNotChangeThem) {
    // A named value passed straight to a built-in is shared; the built-in's result is its own.
    FormulaRun run("A:=C;B:A*2;D:REF(A,0)+1;E:MAX(A,0)*0;X:A;");
    ASSERT_TRUE(run.Run(m_id));
    EXPECT_TRUE(SeriesEq(run.Series("X"), {10, 12, 11, 13, 12, 14}));
    EXPECT_TRUE(SeriesEq(run.Series("B"), {20, 24, 22, 26, 24, 28}));
    EXPECT_TRUE(SeriesEq(run.Series("D"), {11, 13, 12, 14, 13, 15}));
}

// Price series, variables and outputs share storage: whatever writes must leave the others as
// they were (an operator over CLOSE, a bar-by-bar assignment to a variable another one took).
TEST_F(EvaluatorTest, WritingNeverReachesSharedSeries) {
    const std::vector<float> closes = {10, 12, 11, 13, 12, 14};
    // B takes A's series before the IF zeroes A on the bars where the close is above 11. W
    // therefore keeps only 10 and 11, while Z must still show all closes.
    FormulaRun first("X:C*2;Y:C;A:=C;B:=A;IF C>11 THEN A:=0;Z:B;W:A;");
    ASSERT_TRUE(first.Run(m_id));
    EXPECT_TRUE(SeriesEq(first.Series("X"), {20, 24, 22, 26, 24, 28}));
    EXPECT_TRUE(SeriesEq(first.Series("Y"), closes)) << "the operator wrote into the bars";
    EXPECT_TRUE(SeriesEq(first.Series("Z"), closes)) << "the assignment reached the other variable";
    EXPECT_TRUE(SeriesEq(first.Series("W"), {10, 0, 11, 0, 0, 0}));
    // A second formula on the same id shows whether the first run altered the bound bars
    // themselves.
    FormulaRun again("X:C;");
    ASSERT_TRUE(again.Run(m_id));
    EXPECT_TRUE(SeriesEq(again.Series("X"), closes)) << "a run left the bound bars changed";
}

// A call made in several places with the same constant arguments is computed once per run;
// every use must still get a series of its own, and calls over variables are never shared.
TEST_F(EvaluatorTest, RepeatedCallsGiveEveryUseItsOwnSeries) {
    // MA(C,2) over the closes: (10+12)/2 = 11, (12+11)/2 = 11.5 and so on. The second list is the
    // same doubled.
    const std::vector<float> ma2 = {E, 11, 11.5f, 12, 12.5f, 13};
    const std::vector<float> twice = {E, 22, 23, 24, 25, 26};
    struct {
        const char* formula;
        std::vector<std::pair<const char*, std::vector<float>>> lines;
    } cases[] = {
        // The first use is changed in place by the operator; the later ones must not see it.
        {"X:MA(C,2)*2;Y:MA(C,2);Z:MA(C,2)-MA(C,2);", {{"X", twice}, {"Y", ma2}, {"Z", {E, 0, 0, 0, 0, 0}}}},
        {"X:MA(C,2);Y:2*MA(C,2);Z:MA(C,2);", {{"X", ma2}, {"Y", twice}, {"Z", ma2}}},
        {"INPUT:N(2,1,10);X:MA(C,N)+MA(C,N);Y:MA(C,N);", {{"X", twice}, {"Y", ma2}}},
        // A variable may change between two calls that read it.
        {"W:=C;A:MA(W,2);W:=C*2;B:MA(W,2);", {{"A", ma2}, {"B", twice}}},
        // Nested calls: the inner one is shared too.
        {"X:STD(MA(C,2),2);Y:MA(C,2)+STD(MA(C,2),2)*0;", {{"X", {E, E, 0.35355f, 0.35355f, 0.35355f, 0.35355f}},
                                                         {"Y", {E, E, 11.5f, 12, 12.5f, 13}}}},
    };
    for (const auto& c : cases) {
        FormulaRun run(c.formula);
        ASSERT_NE(run.Unit(), nullptr) << c.formula << ": " << run.Error();
        ASSERT_TRUE(run.Run(m_id)) << c.formula;
        for (const auto& [name, expected] : c.lines)
            EXPECT_TRUE(SeriesEq(run.Series(name), expected)) << c.formula << " " << name;
    }
    // The shared result lives for one run only: other parameter values give other results.
    FormulaRun run("INPUT:N(2,1,10);X:MA(C,N)+MA(C,N);");
    // With N at 3 the average is 11, 12, 12, 13 from the third bar on, and the sum doubles it. A
    // result kept from a run with N at 2 would start one bar earlier.
    ASSERT_TRUE(run.Run(m_id, {{"N", 3}}));
    EXPECT_TRUE(SeriesEq(run.Series("X"), {E, E, 22, 24, 24, 26}));
}

TEST_F(EvaluatorTest, ParameterOutsideItsRangeFallsBackToTheDefault) {
    FormulaRun run("INPUT:N(3,1,4);X:MA(C,N);");
    ASSERT_NE(run.Unit(), nullptr) << run.Error();
    struct {
        float supplied;
        float used;
        std::initializer_list<float> expected;
    } cases[] = {{2, 2, {E, 11, 11.5f, 12, 12.5f, 13}},
                 {9, 3, {E, E, 11, 12, 12, 13}},
                 {0, 3, {E, E, 11, 12, 12, 13}},
                 {E, 3, {E, E, 11, 12, 12, 13}}};
    for (const auto& c : cases) {
        ASSERT_TRUE(run.Run(m_id, {{"N", c.supplied}}));
        EXPECT_EQ(run.Result().GetLabelValue("N"), c.used) << c.supplied;
        EXPECT_TRUE(SeriesEq(run.Series("X"), c.expected)) << c.supplied;
    }
}

TEST_F(EvaluatorTest, IfOverASeriesRunsEachBarsBranch) {
    FormulaRun run("X:=C;IF C>11 THEN X:=1 ELSE X:=2;Y:X;");
    ASSERT_NE(run.Unit(), nullptr) << run.Error();
    ASSERT_TRUE(run.Run(m_id));
    EXPECT_TRUE(SeriesEq(run.Series("Y"), {2, 1, 2, 1, 1, 1}));
}

TEST_F(EvaluatorTest, LoopsCountAndBreak) {
    // Counting down builds 3, then 3*10+2 = 32, then 321, which proves the order of the passes. An
    // empty upper bound means no pass at all, so S stays 0.
    struct {
        const char* formula;
        float expected;
    } cases[] = {
        {"S:=0;FOR I:=1 TO 3 DO S:=S+I;X:S;", 6},
        {"S:=0;FOR I:=3 DOWNTO 1 DO S:=S*10+I;X:S;", 321},
        {"S:=0;FOR I:=1 TO DRAWNULL DO S:=S+1;X:S;", 0},
        {"N:=0;WHILE 1 DO BEGIN N:=N+1;IF N>=3 THEN BREAK;END;X:N;", 3},
        // A BREAK outside any loop must not cut the later loop short.
        {"BREAK;N:=0;WHILE N<3 DO BEGIN N:=N+1;N:=N;END;X:N;", 3},
    };
    for (const auto& c : cases) {
        FormulaRun run(c.formula);
        ASSERT_NE(run.Unit(), nullptr) << c.formula << ": " << run.Error();
        ASSERT_TRUE(run.Run(m_id)) << c.formula;
        ASSERT_NE(run.Line("X"), nullptr) << c.formula;
        EXPECT_EQ(run.Line("X")->GetNumber(), c.expected) << c.formula;
    }
}

TEST_F(EvaluatorTest, EndlessWhileIsCutOff) {
    FormulaRun run("N:=0;WHILE 1 DO N:=N+1;X:N;");
    ASSERT_NE(run.Unit(), nullptr) << run.Error();
    ASSERT_TRUE(run.Run(m_id));
    // N grows by one per pass, so it ends as the number of passes allowed. Being cut off is not an
    // error: the run still succeeds and X gets its value.
    EXPECT_EQ(run.Line("X")->GetNumber(), static_cast<float>(kMaxLoopPasses));
}

TEST_F(EvaluatorTest, RunLeavesNamedValuesAsBeforeAndRefusesBusyUnit) {
    FormulaRun run("A:=5;A:=A+1;X:A;");
    ASSERT_TRUE(run.Run(m_id));
    EXPECT_EQ(run.Line("X")->GetNumber(), 6);
    const CPZVariant* a = run.Unit()->GetVariable("A");
    // A must not keep the 6 of the finished run. It is either no number any more or an empty one.
    EXPECT_TRUE(a->GetType() != PZ_NUMBER || IsEmptyValue(a->ToNumber())) << "restored after the run";
    ASSERT_TRUE(run.Run(m_id));
    EXPECT_EQ(run.Line("X")->GetNumber(), 6) << "a second run starts from the same values";

    // A unit that is not idle counts as in use and is refused before it runs. The flag is set back
    // by hand because the refused run does not do so here.
    run.Unit()->SetIdle(0);
    EXPECT_FALSE(run.Run(m_id));
    EXPECT_EQ(run.RunError(), kMsgUnitBusy);
    run.Unit()->SetIdle(1);
    AccessCore core;
    EXPECT_FALSE(core.Calculate(m_id, nullptr, nullptr, 1, nullptr));
    EXPECT_EQ(core.GetError(), kMsgUnitOrResultMissing);
}

TEST_F(EvaluatorTest, FailingOutputKeepsItsLineWithoutElements) {
    FormulaRun run("X:C;Y:REF(C,1);");
    // No provider is bound under this id. The run still reports success, and X remains as a line
    // of length 0, so callers can't take success as proof of data.
    ASSERT_TRUE(run.Run(999999));
    ASSERT_NE(run.Line("X"), nullptr);
    EXPECT_EQ(run.Line("X")->GetLength(), 0);
}

TEST_F(EvaluatorTest, DrawingStatementsRunOnlyWithRunFlag) {
    FormulaRun run("X:C;DRAWTEXT(C>12,C,'UP');");
    ASSERT_NE(run.Unit(), nullptr) << run.Error();
    // X is the single line and the DRAWTEXT the single element, so elements and lines are counted
    // apart.
    ASSERT_TRUE(run.Run(m_id, {}, 1));
    EXPECT_EQ(run.Result().GetLines()->size(), 1u) << "the drawing call feeds no output line";
    EXPECT_EQ(run.Result().GetElements()->size(), 1u);
}

}  // namespace
