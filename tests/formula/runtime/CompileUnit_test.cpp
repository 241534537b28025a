/*
 * Exercises the store behind a formula run, which keeps variables by name, and outputs, painting
 * elements and parameters by position. A lookup that misses gives an empty answer instead of
 * failing. Values saved before a run can be put back after it.
 */
#include "TestBars.h"
#include "formula/lang/Parameter.h"
#include "formula/runtime/CompileUnit.h"

namespace {

TEST(CompileUnit, LookupsOfUnknownNamesAndBounds) {
    CompileUnit unit;
    EXPECT_EQ(unit.GetVariableType("NOPE"), PZ_EMPTY);
    EXPECT_EQ(unit.GetVariableKind("NOPE"), PZ_KIND_PLAIN);
    EXPECT_EQ(unit.GetVariable("NOPE"), nullptr);
    auto* out = new OutputLine();
    unit.SetVariable("X", out);
    unit.AddOutput(out);
    unit.AddElement(CreatePaintingElement(PEK_DRAWTEXT));
    EXPECT_EQ(unit.GetOutput(1), nullptr);
    EXPECT_EQ(unit.GetOutput(-1), nullptr);
    EXPECT_EQ(unit.GetElement(1), nullptr);
    EXPECT_NE(unit.GetElement(0), nullptr);
    EXPECT_EQ(unit.GetVariableKind("X"), PZ_KIND_OUTPUT);
}

TEST(CompileUnit, SetVariableKeepsTheFirstValue) {
    CompileUnit unit;
    auto* first = new CPZVariant(1.0f);
    // This value lives on the stack, so the unit must not take it over; the first one is allocated
    // and left to the unit.
    CPZVariant second(2.0f);
    unit.SetVariable("A", first);
    unit.SetVariable("A", &second);  // not taken
    unit.SetVariable("", &second);
    unit.SetVariable("B", nullptr);
    EXPECT_EQ(unit.GetVariable("A"), first);
    EXPECT_FALSE(unit.HasVariable("B"));
}

TEST(CompileUnit, InsertParameterAppendsOutOfRange) {
    CompileUnit unit;
    Parameter a, b, c, d;
    unit.AddParameter(&a);
    // Step by step the list is a, b, then a, b, c, then d, a, b, c. Index 2 equals the size at
    // that point and appends; the null parameter adds nothing.
    unit.InsertParameter(-1, &b);
    unit.InsertParameter(2, &c);
    unit.InsertParameter(0, &d);
    unit.InsertParameter(0, nullptr);
    ParameterList list = unit.GetParameters();
    ASSERT_EQ(list->size(), 4u);
    EXPECT_EQ((*list)[0], &d);
    EXPECT_EQ((*list)[1], &a);
    EXPECT_EQ((*list)[2], &b);
    EXPECT_EQ((*list)[3], &c);
    unit.Clear();  // the parameters belong to the variables map, which holds none of them here
}

TEST(CompileUnit, RestoreGivesBackTheValuesFromBeforeTheRun) {
    CompileUnit unit;
    auto* v = new CPZVariant(Series({1, 2}));
    unit.SetVariable("V", v);
    unit.SaveValues();
    (*v->SeriesData())[0] = 9;  // the run writes into the named value in place
    // The run changes both the elements and the type, so saving must have copied the elements, and
    // restoring must turn the same object back into a series.
    v->SetNumber(4);
    unit.RestoreValues();
    EXPECT_TRUE(SeriesEq(v->GetSeries(), {1, 2}));
}

}  // namespace
