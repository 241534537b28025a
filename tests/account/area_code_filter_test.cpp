// The area-code search: the order of the five passes and how each dialog compares case.
#include <gtest/gtest.h>

#include "account/AreaCodeFilter.h"

namespace {

std::vector<AreaCodeItem> Codes() {
  return {{"GB", 44, "United Kingdom", "44"}, {"DE", 49, "Germany", "49"},      {"IM", 441, "Isle of Man", "441624"},
          {"X4", 0, "44 Islands", "9"},      {"ZZ", 0, "Atlantis 44", "7"},     {"US", 1, "United States", "1"},
          {"ES", 34, "spain", "34"},         {"KY", 1345, "Cayman", "1345"}};
}

std::string Order(const std::vector<AreaCodeItem>& list) {
  std::string out;
  for (const auto& c : list) out += (out.empty() ? "" : ",") + c.areaCode;
  return out;
}

TEST(AreaCodeFilter, PassesRunInOrder) {
  struct Case {
    const wchar_t* text;
    AreaCodeMatch match;
    const char* order;
  };
  const Case cases[] = {
      // equal code, code prefix, country prefix, code contains, country contains
      {L"44", AreaCodeMatch::FoldedNames, "GB,IM,X4,ZZ"},
      {L"34", AreaCodeMatch::FoldedNames, "ES,KY"},
      {L"+44", AreaCodeMatch::FoldedNames, ""},
      {L"", AreaCodeMatch::FoldedNames, "GB,DE,IM,X4,ZZ,US,ES,KY"},
      {L"", AreaCodeMatch::ExactNames, "GB,DE,IM,X4,ZZ,US,ES,KY"},
      // A whole country name comes before codes that merely begin with the text.
      {L"GERMANY", AreaCodeMatch::FoldedNames, "DE"},
      {L"GERMANY", AreaCodeMatch::ExactNames, "DE"},
      // Case: the sign-in dialog folds every pass, the phone dialog only the first.
      {L"SPA", AreaCodeMatch::FoldedNames, "ES"},
      {L"SPA", AreaCodeMatch::ExactNames, ""},
      {L"united", AreaCodeMatch::FoldedNames, "GB,US"},
      {L"united", AreaCodeMatch::ExactNames, ""},
      {L"United", AreaCodeMatch::ExactNames, "GB,US"},
      {L"an", AreaCodeMatch::FoldedNames, "DE,IM,X4,ZZ,KY"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Order(FilterAreaCodes(Codes(), c.text, c.match)), c.order)
        << "text " << std::string(c.text, c.text + wcslen(c.text)) << (c.match == AreaCodeMatch::ExactNames ? " exact" : " folded");
  }
}

TEST(AreaCodeFilter, FoldsLettersBeyondAscii) {
  std::vector<AreaCodeItem> codes = {{"AT", 43, "Österreich", "43"}, {"IS", 354, "Ísland", "354"}};
  EXPECT_EQ(Order(FilterAreaCodes(codes, L"öst", AreaCodeMatch::FoldedNames)), "AT");
  EXPECT_EQ(Order(FilterAreaCodes(codes, L"ÍSLAND", AreaCodeMatch::ExactNames)), "IS");
  EXPECT_EQ(AreaCodeText("44"), L"+44");
  EXPECT_EQ(AreaCodeText("+44"), L"+44") << "a code given with its \"+\" is shown with one";
}

}  // namespace
