#pragma once
// "text2": a label that shows a signed value in the rise colour ("crUp"), the fall colour
// ("crDown", texts starting with "-") or the flat colour ("crEq": a lone "-", zero, no positive
// number), chosen from its text at every paint. "$", "+" and "." are ignored when the value is
// read, so "+1.25" and "$0.07" rise and "0.00" is flat. Colours are literal or theme colour
// names and are looked up at each paint, so they follow the theme and the rise/fall setting.
// A disabled control shows its style's disabled colour. UI thread only.

#include <string>

#include "platform/kit/controls/SStatic.h"

class SEffectText : public kit::SStatic {
 public:
  static constexpr const char* kClassName = "text2";
  const char* GetObjectClass() const override { return kClassName; }

  enum class Sign { None, Rise, Fall, Flat };
  // The slot a text selects (None: blank text, no colour of its own).
  static Sign Classify(std::wstring_view text);
  // The colour the text is drawn in now.
  kit::COLORREF CurrentTextColor() const;
  void OnPaint(kit::IRenderTarget* rt) override;

 protected:
  kit::HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;

 private:
  std::string m_up, m_down, m_eq;
};
