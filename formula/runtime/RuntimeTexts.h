// Texts the formula runtime hands to its callers, as GBK bytes.
#pragma once

inline constexpr const char kMsgUnitOrResultMissing[] =
    "\xd6\xb8\xca\xfd\xce\xaa\xbf\xd5\xbb\xf2\xca\xe4\xb3\xf6\xce\xaa\xbf\xd5";  // 指数为空或输出为空
inline constexpr const char kMsgUnitBusy[] = "\xb1\xe0\xd2\xeb\xb5\xa5\xd4\xaa\xd5\xfd\xc3\xa6";  // 编译单元正忙
inline constexpr const char kMsgIndicatorNotFound[] =
    "\xd5\xd2\xb2\xbb\xb5\xbd\xb8\xc3\xd6\xb8\xca\xfd";  // 找不到该指数
inline constexpr const char kMsgFormulaUnknown[] =
    "[CTechnique::Calc]\xb8\xc3\xb9\xab\xca\xbd\xce\xb4\xd6\xaa";  // 该公式未知
inline constexpr const char kMsgOutputEmpty[] = "[CTechnique::Calc]\xca\xe4\xb3\xf6\xce\xaa\xbf\xd5";  // 输出为空
