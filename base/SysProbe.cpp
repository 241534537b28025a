/*
 * Reads the processor's identity and feature bits into a CpuInfo record. Construction runs
 * Refresh, which on x86 queries CPUID leaves 0 and 1 and hands the raw registers to Fill for
 * unpacking; elsewhere a parser of /proc/cpuinfo writes the fields directly. Fields that a probe
 * does not reach keep the values they had.
 */
#include "base/SysProbe.h"

#include <cstring>
#include <sstream>

#include "platform/win/PlainFile.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define DRAVIK_HAVE_CPUID 1
#endif

namespace {

#ifndef DRAVIK_HAVE_CPUID
// Without CPUID the same facts come from the kernel's processor description.
void FillFromProcCpuinfo(CpuInfo& info) {
  std::istringstream in(win::ReadPlainFile("/proc/cpuinfo", win::FileKind::kConfig).bytes);
  std::string line;
  auto valueOf = [](const std::string& l) {
    auto colon = l.find(':');
    if (colon == std::string::npos) return std::string();
    auto v = l.substr(colon + 1);
    auto start = v.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : v.substr(start);
  };
  while (std::getline(in, line)) {
    if (line.empty()) break;  // first processor only
    // The "0" put in front of each number lets std::stoul accept an empty value, which reads as 0
    // instead of throwing. The tab in "model\t" keeps the "model name" line from matching.
    if (line.rfind("vendor_id", 0) == 0) info.vendor = valueOf(line);
    else if (line.rfind("cpu family", 0) == 0) info.family = std::stoul("0" + valueOf(line));
    else if (line.rfind("model\t", 0) == 0) info.model = std::stoul("0" + valueOf(line));
    else if (line.rfind("stepping", 0) == 0) info.stepping = std::stoul("0" + valueOf(line));
  }
}
#endif

}  // namespace

CpuInfo::CpuInfo() { Refresh(); }

void CpuInfo::Refresh() {
#ifdef DRAVIK_HAVE_CPUID
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(0, &a, &b, &c, &d)) return;
  unsigned maxLeaf = a, ebx0 = b, edx0 = d, ecx0 = c;
  unsigned eax1 = 0, ecx1 = 0, edx1 = 0;
  if (maxLeaf >= 1) {
    __get_cpuid(1, &a, &b, &c, &d);
    eax1 = a;
    ecx1 = c;
    edx1 = d;
  }
  Fill(maxLeaf, ebx0, edx0, ecx0, eax1, ecx1, edx1);
#else
  FillFromProcCpuinfo(*this);
#endif
}

void CpuInfo::Fill(uint32_t maxLeaf, uint32_t ebx0, uint32_t edx0, uint32_t ecx0, uint32_t eax1,
                   uint32_t ecx1, uint32_t edx1) {
  if (maxLeaf < 1) return;
  stepping = eax1 & 0xF;
  extModel = (eax1 >> 16) & 0xF;
  // The extended model supplies the high four bits. With eax1 = 0x906EA the base model is 0xE and
  // extModel is 9, so model is 0x9E (158), family 6 and stepping 10.
  model = ((eax1 >> 4) & 0xF) | (extModel << 4);
  family = (eax1 >> 8) & 0xF;
  type = (eax1 >> 12) & 0x3;
  extFamily = (eax1 >> 20) & 0xFF;
  mmx = (edx1 >> 23) & 1;
  sse = (edx1 >> 25) & 1;
  sse2 = (edx1 >> 26) & 1;
  sse3 = ecx1 & 1;
  ssse3 = (ecx1 >> 9) & 1;
  sse41 = (ecx1 >> 19) & 1;
  sse42 = (ecx1 >> 20) & 1;
  // The vendor's twelve characters lie in EBX, EDX, ECX, in that order; the thirteenth byte stays
  // zero and ends the string.
  char text[13] = {};
  std::memcpy(text, &ebx0, 4);
  std::memcpy(text + 4, &edx0, 4);
  std::memcpy(text + 8, &ecx0, 4);
  vendor = std::string(text);
}

bool IsWindowsVersionOrGreater(uint16_t, uint16_t) { return false; }
