#pragma once
// "progress": a bar filled in proportion to its value ("min", "max", "value"; "vertical").

#include "platform/kit/SWindow.h"

namespace kit {

class SProgress : public SWindow {
 public:
  static constexpr const char* kClassName = "progress";
  const char* GetObjectClass() const override { return kClassName; }
  void SetRange(int min, int max);
  void SetValue(int value);
  int GetValue() const { return m_value; }
  int GetMin() const { return m_min; }
  int GetMax() const { return m_max; }
  void OnPaint(IRenderTarget* rt) override;

 protected:
  HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;

 private:
  int m_min = 0, m_max = 100, m_value = 0;
  bool m_vertical = false;
  std::optional<COLORREF> m_crBar;
};

}  // namespace kit
