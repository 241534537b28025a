// A layout of the window kit as XML text: parsed, every element created from its tag with its
// attributes (pos, size, margins, weights, fonts, colours, skins), laid out at two sizes,
// measured and painted into the back buffer, with the default theme loaded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/SLogger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kit::SLogger::Get().SetSink([](kit::LogLevel, const std::string&, const std::string&) {});
    return kit::SApplication::Get().InitEnv(std::string(DRAVIK_SOURCE_DIR) + "/theme/default");
  }();
  if (!ready) fuzz::Broken("the default theme does not load");

  const std::string xml(reinterpret_cast<const char*>(data), size);
  if (xml.empty() || xml[0] != '<') return 0;  // not inline XML: a resource name
  kit::SHostWnd host;
  if (!host.SetLayout(xml)) return 0;
  kit::SWindow* root = host.GetRoot();
  root->GetDesiredSize(-1, -1);
  root->GetDesiredSize(300, 200);
  root->Move(kit::CRect(0, 0, 3, 2));
  host.UpdateLayout();
  root->Move(kit::CRect(0, 0, 320, 200));
  host.UpdateLayout();
  host.PaintAll();
  return 0;
}
