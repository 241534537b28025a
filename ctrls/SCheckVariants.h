#pragma once
// The program's selectable controls.
//
// "check2" (SCheckBox2) and "checkpanel" (SCheckPanel): windows with a "checked" attribute that a
// click inside checks (never unchecks: code or a radio group does). Their look is their skin and
// style by state; a check panel is a card whose children make up its content, and it reports a
// state change on every click, checked already or not.
//
// "radio2" (SRadioBox2): a radio whose "skin" is a four-frame background over the whole control
// (normal, hover, checked or pushed, disabled), with an extra "iconSkin" at "iconPos" and the text
// moved right by "textOffset"; no radio mark, no focus frame. Checked, it gives its children the
// colour "x_btn_text_normal", unchecked "x_btn_text_disable". UI thread only.

#include <string>

#include "platform/kit/SSkin.h"
#include "platform/kit/controls/SCheckBox.h"

class SCheckBox2 : public kit::SWindow {
 public:
  static constexpr const char* kClassName = "check2";
  const char* GetObjectClass() const override { return kClassName; }
  void OnLButtonUp(kit::CPoint pt, unsigned flags) override;
  // Skin frame: a checked control uses frames 4 to 7 when its skin has them, else the pushed one.
  void OnPaint(kit::IRenderTarget* rt) override;

 protected:
  kit::HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  // SCheckPanel reports a click on a checked panel as a state change too.
  virtual bool ReportsRepeatedCheck() const { return false; }
};

class SCheckPanel : public SCheckBox2 {
 public:
  static constexpr const char* kClassName = "checkpanel";
  const char* GetObjectClass() const override { return kClassName; }

 protected:
  bool ReportsRepeatedCheck() const override { return true; }
};

class SRadioBox2 : public kit::SRadioBox {
 public:
  static constexpr const char* kClassName = "radio2";
  const char* GetObjectClass() const override { return kClassName; }

  void OnPaint(kit::IRenderTarget* rt) override;
  kit::CSize GetDesiredSize(int maxWidth, int maxHeight) override;
  // Text font and colour index: checked counts as pushed and wins over disabled.
  int StateIndex() const override;

 protected:
  kit::HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  void OnStateChanged(uint32_t oldState, uint32_t newState) override;

 private:
  kit::SkinPtr m_iconSkin;
  kit::CPoint m_iconPos;
  int m_textOffset = 0;
};
