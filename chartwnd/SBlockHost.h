// "klineblock": a place in a layout for a K-line chart block of the chart engine. The element
// creates the block as a native child of its host window once it is laid out while shown, keeps
// the block on its own rectangle, shows it only while the element is shown and destroys it with
// the element. "preset" names the block's display preset (chart::PresetOptions: "BlockKLine",
// "BlockCompareKLine", ...), "period" its first period (KLinePeriod, day by default).
//
// User-interface thread only. The element owns the block.
#pragma once

#include <memory>
#include <string>

#include "platform/kit/SWindow.h"

namespace chart {
class CBlockKLine;
}

class SBlockHost : public kit::SWindow {
 public:
  static constexpr const char* kClassName = "klineblock";
  const char* GetObjectClass() const override { return kClassName; }
  SBlockHost();
  ~SBlockHost() override;

  // The block, created on demand when the host window exists; null before that.
  chart::CBlockKLine* GetBlock(bool create = true);
  const std::string& GetPreset() const { return preset_; }

  void OnVisibilityChanged() override;
  void OnHostCreated() override;
  // The chart's colours follow the theme: reloaded and the block painted again whole.
  void OnColorizeOrThemeChanged() override;
  // The block draws its words (trade boxes, tips) as it paints: painted again whole in the new
  // language, since a tick repaints only the prices.
  void OnLanguageChanged() override;

 protected:
  kit::HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  void OnSize() override;
  void OnDestroy() override;

 private:
  void Sync();
  std::string preset_ = "BlockKLine";
  int period_ = 8;
  std::unique_ptr<chart::CBlockKLine> block_;
};
