// The catalogue of drawing kinds: for every type id (what the toolbar arms) its type name (the
// "dt" of the drawing files), its display name and the class that draws it, in one table, and
// the two factories over it. Ids 100 to 142 are the symbol tool with a kind of its own.
//
// Stateless; the factories return a new tool in its constructor state (no panel, size 1,
// style 0), owned by the caller, or null.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CBoxTool;

struct DrawToolKind {
  int typeId;
  const char* typeName;
  const char* displayName;  // UTF-8
  std::unique_ptr<CBoxTool> (*make)();
};

// Every kind in type-id order, the symbols once (id 100).
const std::vector<DrawToolKind>& DrawToolKinds();
// Null for ids without a tool (0 to 9, 67 to 99, above 142).
std::unique_ptr<CBoxTool> CreateToolById(int typeId);
// Exact, case-sensitive; null for an unknown name.
std::unique_ptr<CBoxTool> CreateToolByName(std::string_view typeName);
// The symbol kind a type id of 100 to 142 stands for.
int SymbolKindOfId(int typeId);
