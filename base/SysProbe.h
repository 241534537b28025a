// Probes of the machine: the processor's identity (CPUID, or /proc/cpuinfo where there is no
// CPUID) and the operating-system version test. Safe on any thread.
#pragma once

#include <cstdint>
#include <string>

struct CpuInfo {
  uint32_t type = 0;
  uint32_t family = 0;  // base family, without the extended family
  uint32_t model = 0;   // model + extended model * 16
  uint32_t stepping = 0;
  uint32_t extModel = 0;
  uint32_t extFamily = 0;
  bool mmx = false;
  bool sse = false;
  bool sse2 = false;
  bool sse3 = false;
  bool ssse3 = false;
  bool sse41 = false;
  bool sse42 = false;
  std::string vendor = "unknown";

  CpuInfo();
  // Probes again without resetting the record first.
  void Refresh();
  // Fills the record from the registers of CPUID leaves 0 and 1; leaf 1 is ignored when the
  // highest leaf is 0.
  void Fill(uint32_t maxLeaf, uint32_t ebx0, uint32_t edx0, uint32_t ecx0, uint32_t eax1,
            uint32_t ecx1, uint32_t edx1);
};

// Whether the running Windows is at least major.minor; always false elsewhere.
bool IsWindowsVersionOrGreater(uint16_t major, uint16_t minor);
