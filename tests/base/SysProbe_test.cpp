#include "base/SysProbe.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint32_t Reg(const char* four) {
  uint32_t v;
  std::memcpy(&v, four, 4);
  return v;
}

TEST(CpuInfo, HighestLeafZeroLeavesDefaults) {
  CpuInfo info;
  CpuInfo blank = info;
  blank.vendor = "unknown";
  blank.family = blank.model = blank.stepping = blank.type = blank.extModel = blank.extFamily = 0;
  blank.Fill(0, Reg("Auth"), Reg("enti"), Reg("cAMD"), 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  EXPECT_EQ(blank.vendor, "unknown");
  EXPECT_EQ(blank.family, 0u);
  EXPECT_EQ(blank.model, 0u);
}

TEST(CpuInfo, DecodesSignatureFlagsAndVendor) {
  CpuInfo info;
  // Family 15, extended model 6, model 11, stepping 2, type 0, extended family 1.
  uint32_t eax = (1u << 20) | (6u << 16) | (15u << 8) | (11u << 4) | 2u;
  uint32_t edx = (1u << 23) | (1u << 26);
  uint32_t ecx = 1u | (1u << 20);
  info.Fill(1, Reg("Auth"), Reg("enti"), Reg("cAMD"), eax, ecx, edx);
  EXPECT_EQ(info.vendor, "AuthenticAMD");
  EXPECT_EQ(info.family, 15u);
  EXPECT_EQ(info.model, 107u);
  EXPECT_EQ(info.extModel, 6u);
  EXPECT_EQ(info.extFamily, 1u);
  EXPECT_EQ(info.stepping, 2u);
  EXPECT_TRUE(info.mmx);
  EXPECT_FALSE(info.sse);
  EXPECT_TRUE(info.sse2);
  EXPECT_TRUE(info.sse3);
  EXPECT_FALSE(info.ssse3);
  EXPECT_FALSE(info.sse41);
  EXPECT_TRUE(info.sse42);
}

TEST(CpuInfo, ProbesThisMachine) {
  CpuInfo info;
  EXPECT_FALSE(info.vendor.empty());
  EXPECT_NE(info.vendor, "unknown");
}

TEST(IsWindowsVersionOrGreater, FalseOffWindows) {
  EXPECT_FALSE(IsWindowsVersionOrGreater(6, 1));
  EXPECT_FALSE(IsWindowsVersionOrGreater(99, 0));
}

}  // namespace
