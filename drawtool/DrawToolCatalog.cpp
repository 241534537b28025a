/*
 * Turns a type id or a type name into a new drawing tool by searching one static table, whose rows
 * each hold a pointer to a Make instance. The ids from 100 to 142 bypass the table: they give a
 * CSymbolTool whose kind is worked out from the id. A name search uses the table alone, so there
 * the symbols are reached through their single row.
 */
#include "drawtool/DrawToolCatalog.h"

#include "drawtool/CTriangleTool.h"
#include "drawtool/tools/Channels.h"
#include "drawtool/tools/Curves.h"
#include "drawtool/tools/Levels.h"
#include "drawtool/tools/Lines.h"
#include "drawtool/tools/Marks.h"
#include "drawtool/tools/Measures.h"
#include "drawtool/tools/Regression.h"
#include "drawtool/tools/Waves.h"

namespace {

// One instance per class gives the rows function pointers of a single type; the new T is handed
// over as a CBoxTool.
template <class T>
std::unique_ptr<CBoxTool> Make() {
  return std::make_unique<T>();
}

// Both ends belong to the symbol range. A row for another tool needs an id below the first, or
// CreateToolById would answer it with a symbol.
constexpr int kFirstSymbolId = 100;
constexpr int kLastSymbolId = 142;

}  // namespace

// The table is built at the first call and lives until the program ends, so the returned reference
// may be kept. Both factories take the first row that matches, so a repeated id or name would hide
// the later row.
const std::vector<DrawToolKind>& DrawToolKinds() {
  static const std::vector<DrawToolKind> kinds = {
      {10, "box", "矩形", Make<CBoxTool>},
      {11, "triangle", "三角形", Make<CTriangleTool>},
      {12, "newpxx", "平行线", Make<CNewPXXTool>},
      {13, "pxsbx", "平行四边形", Make<CPxsbxTool>},
      {14, "chuizhi", "垂直线", Make<CChuiZhiTool>},
      {15, "shuiping", "水平线", Make<CShuiPingTool>},
      {16, "jiantou", "箭头线", Make<CJianTouTool>},
      {17, "jnx", "江恩箱", Make<CJNXTool>},
      {18, "shexian", "射线", Make<CSHEXIANTool>},
      {19, "jxd", "解消点", Make<CJXDTool>},
      {20, "skjx", "时空矩形", Make<CSKJXTool>},
      {21, "zybl", "自由比例", Make<CZYBLTool>},
      {22, "point", "PointTool", Make<CPointTool>},
      {23, "text", "文字工具", Make<CTextTool>},
      {24, "sinline", "正弦线", Make<CSinLineTool>},
      {25, "sjc", "时间尺", Make<CSJCTool>},
      {26, "fdc", "幅度尺", Make<CFDCTool>},
      {27, "ldmb", "量度目标", Make<CLDMBTool>},
      {28, "zzc", "转折尺", Make<CZZCTool>},
      {29, "hjfgx_a", "黄金分割线A", Make<CHJFGX_ATool>},
      {30, "hjfgx_b", "黄金分割线B", Make<CHJFGX_BTool>},
      {31, "line", "线段", Make<CLineTool>},
      {32, "gan", "甘氏线", Make<CGanTool>},
      {33, "dcjdline", "对称角度线", Make<CDCJDLineTool>},
      {34, "szline", "速度阻力线", Make<CSZTool>},
      {35, "qsline", "趋势线", Make<CQSLineTool>},
      {36, "goldline", "黄金分割线", Make<CGoldLineTool>},
      {37, "bdline", "波段线", Make<CBDLineTool>},
      {38, "bfbline", "百分比线", Make<CBFBLineTool>},
      {39, "xxhgline", "线性回归", Make<CXXHGLineTool>},
      {40, "hgdline", "回归带", Make<CHGDLineTool>},
      {41, "xtx", "箱体形", Make<CXTXTool>},
      {42, "circle", "圆形", Make<CCircleTool>},
      {43, "ellipse", "椭圆", Make<CEllipseTool>},
      {44, "arc", "圆弧", Make<CArcTool>},
      {45, "f_arc", "斐波拉契圆弧", Make<CF_ArcTool>},
      {46, "pwx", "抛物线", Make<CPWXTool>},
      {47, "hgsxline", "回归射线", Make<CHGSXLineTool>},
      {48, "sxtd", "上下通道", Make<CSXTDTool>},
      {49, "periodline", "周期线", Make<CPeriodLineTool>},
      {50, "f_sjzq", "斐波拉契时间周期", Make<CF_SJZQTool>},
      {51, "f_perline", "斐波拉契线", Make<CF_PerLineTool>},
      {52, "zyfsx", "自由费氏线", Make<CZyfsxTool>},
      {53, "dslx", "对数螺旋线", Make<CDSLXTool>},
      {54, "sdqx", "三点曲线", Make<CSDQXTool>},
      {55, "zqc", "周期尺", Make<CZQCTool>},
      {56, "bolang", "波浪尺", Make<CBoLangTool>},
      {57, "adlycx", "安德鲁音叉线", Make<CADLYCXTool>},
      {58, "zlx", "栅栏形线", Make<CZLXTool>},
      {59, "ddtd", "多通道线", Make<CDTDXTool>},
      {60, "3lang", "三浪线", Make<C3LANGTool>},
      {61, "5lang", "五浪线", Make<C5LANGTool>},
      {62, "8lang", "八浪线", Make<C8LANGTool>},
      {63, "mjbl", "面积比例", Make<CMJBLTool>},
      {64, "tjx", "头肩形", Make<CTJXTool>},
      {65, "wtmd", "W头M底", Make<CWTMDTool>},
      {66, "dcline", "对称线", Make<CDCLineTool>},
      {kFirstSymbolId, "symbol", "符号", Make<CSymbolTool>},
  };
  return kinds;
}

// The ids 100 to 102 are set by hand because the formula does not fit them: 102 - 101 would give
// 1, which 101 already has. From 103 on it holds, so 103 gives 2 and 142 gives 41. The range is
// not checked here; CreateToolById checks it before calling.
int SymbolKindOfId(int typeId) {
  if (typeId == 100) return 0;
  if (typeId == 101) return 1;
  if (typeId == 102) return CSymbolTool::kPriceLabel;
  return typeId - 101;
}

std::unique_ptr<CBoxTool> CreateToolById(int typeId) {
  // Tested before the table, which has a row for id 100 but none for 101 to 142.
  if (typeId >= kFirstSymbolId && typeId <= kLastSymbolId) {
    auto symbol = std::make_unique<CSymbolTool>();
    symbol->SetSymbol(SymbolKindOfId(typeId));
    return symbol;
  }
  for (const DrawToolKind& kind : DrawToolKinds())
    if (kind.typeId == typeId && kind.typeId < kFirstSymbolId && kind.make) return kind.make();
  return nullptr;
}

// The name "symbol" gives a CSymbolTool on which SetSymbol has not been called, unlike one made by
// id; its kind is still the constructor's.
std::unique_ptr<CBoxTool> CreateToolByName(std::string_view typeName) {
  for (const DrawToolKind& kind : DrawToolKinds())
    if (typeName == kind.typeName && kind.make) return kind.make();
  return nullptr;
}
