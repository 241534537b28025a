// Build step: writes the formula store "formulasys.dat" from the indicator sources.
//   dravik_formula_store OUT SOURCE...
// Each source holds "#name=", "#main=", "#group=" header lines and then the formula text.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "formula/lang/IndicatorManager.h"

namespace {

// Fills the indicator only when both a name and some formula text were found. Header lines may
// stand anywhere, and a repeated one replaces the earlier value.
bool ReadSource(const char* path, CPZIndicator* indicator) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line, name, group, text;
  int main = 0;
  while (std::getline(in, line)) {
    // Binary mode keeps the carriage return; it is dropped here so that each kept line ends in
    // exactly one CR LF when the text is joined.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("#name=", 0) == 0) name = line.substr(6);
    else if (line.rfind("#main=", 0) == 0) main = std::stoi(line.substr(6));
    else if (line.rfind("#group=", 0) == 0) group = line.substr(7);
    else if (!line.empty()) text += line + "\r\n";
  }
  if (name.empty() || text.empty()) return false;
  indicator->SetNameAndFormula(name, text);
  indicator->SetMainChart(static_cast<uint8_t>(main));
  indicator->SetGroup(group);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT SOURCE...\n", argv[0]);
    return 2;
  }
  CIndicatorManager writer;
  // The store is written only after every source has been read and added, so a bad source ends the
  // run before SaveFile.
  for (int i = 2; i < argc; ++i) {
    auto* indicator = new CPZIndicator();
    if (!ReadSource(argv[i], indicator)) {
      std::fprintf(stderr, "%s: not an indicator source\n", argv[i]);
      delete indicator;
      return 1;
    }
    // A refused indicator still belongs to this loop and is deleted; an accepted one is left to
    // the writer.
    if (!writer.AddIndicator(indicator, true)) {
      std::fprintf(stderr, "%s: name given twice\n", argv[i]);
      delete indicator;
      return 1;
    }
  }
  if (!writer.SaveFile(argv[1])) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
