// The catalogue of drawing kinds: every type id and name, the symbols' kinds, and every kind
// made by id coming back as the same kind from its saved object.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <typeinfo>

#include "base/JsonUtil.h"
#include "drawtool/DrawToolCatalog.h"
#include "drawtool/tools/Marks.h"
#include "platform/kit/TestDriver.h"

namespace {

TEST(DrawToolCatalog, EveryTypeIdMakesItsKindAndNoOtherIdMakesOne) {
  kit::TestDriver driver(std::string(DRAVIK_SOURCE_DIR) + "/theme/default");
  std::set<std::string> names;
  // Runs past both ends of the id ranges and across the gap from 67 to 99, so a stray id that
  // makes a tool is caught too.
  for (int id = -1; id <= 200; ++id) {
    std::unique_ptr<CBoxTool> tool = CreateToolById(id);
    const bool made = (id >= 10 && id <= 66) || (id >= 100 && id <= 142);
    ASSERT_EQ(tool != nullptr, made) << "id " << id;
    if (tool) names.insert(tool->GetTypeName());
  }
  // Ids 10 to 66 give 57 names, and the 43 ids from 100 to 142 add just one between them. Two
  // tools sharing a name would lower the count.
  EXPECT_EQ(names.size(), 58u) << "58 kinds: 57 tools and the symbol";
  EXPECT_EQ(CreateToolById(23)->GetTypeName(), "text");
  EXPECT_EQ(CreateToolById(22)->GetTypeName(), "point");
  EXPECT_EQ(CreateToolById(66)->GetDisplayName(), "对称线");
}

TEST(DrawToolCatalog, SymbolIdsChooseTheSymbolsKind) {
  kit::TestDriver driver(std::string(DRAVIK_SOURCE_DIR) + "/theme/default");
  // Id 102 interrupts the numbering: 100 and 101 map to 0 and 1, but from 103 on the kind is the
  // id less 101, so 142 gives 41.
  const std::pair<int, int> cases[] = {{100, 0}, {101, 1}, {102, CSymbolTool::kPriceLabel}, {103, 2}, {142, 41}};
  for (auto [id, kind] : cases) {
    auto symbol = CreateToolById(id);
    ASSERT_TRUE(dynamic_cast<CSymbolTool*>(symbol.get())) << id;
    EXPECT_EQ(static_cast<CSymbolTool*>(symbol.get())->GetSymbol(), kind) << id;
  }
}

TEST(DrawToolCatalog, NamesAreExactAndEveryKindComesBackFromItsSavedObject) {
  kit::TestDriver driver(std::string(DRAVIK_SOURCE_DIR) + "/theme/default");
  // Near misses in case, plural or a trailing space must make nothing, as must the empty name.
  for (const char* unknown : {"Box", "", "boxes", "BOX", "symbol "}) EXPECT_FALSE(CreateToolByName(unknown)) << unknown;
  for (const DrawToolKind& kind : DrawToolKinds()) {
    std::unique_ptr<CBoxTool> made = CreateToolById(kind.typeId);
    ASSERT_TRUE(made) << kind.typeName;
    Json::Value obj;
    ASSERT_TRUE(made->SaveJson(obj));
    // The object goes through text and back, so the name under "dt" must survive being written and
    // parsed.
    std::unique_ptr<CBoxTool> back = CreateToolByName(ParseJson(JsonToString(obj))["dt"].asString());
    ASSERT_TRUE(back) << kind.typeName << ": its saved name makes nothing";
    const CBoxTool& backTool = *back;
    const CBoxTool& madeTool = *made;
    // On references to a polymorphic base, typeid yields the type of the actual object, so this
    // compares the concrete kinds.
    EXPECT_EQ(typeid(backTool), typeid(madeTool)) << kind.typeName;
    // No point was ever placed on this tool, so even an object saved in that state has to load.
    EXPECT_TRUE(back->LoadJson(obj)) << kind.typeName;
    EXPECT_EQ(back->GetDisplayName(), kind.displayName) << kind.typeName;
  }
}

}  // namespace
