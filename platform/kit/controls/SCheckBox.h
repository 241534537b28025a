#pragma once
// "check": a button with a checked state that each click toggles before the command event.
// "radio": checking one unchecks the other radios of its group: the radios that share its "group"
// name anywhere in the same element tree (the host's, or one list row's), or, without a name, the
// unnamed radios sharing its parent. Both fire EVT_STATECHANGED when the state changes.

#include "platform/kit/controls/SButton.h"

namespace kit {

class SCheckBox : public SButton {
 public:
  static constexpr const char* kClassName = "check";
  const char* GetObjectClass() const override { return kClassName; }
  SCheckBox();
  void OnPaint(IRenderTarget* rt) override;
  CSize GetDesiredSize(int maxWidth, int maxHeight) override;

 protected:
  void OnClick() override;
  static constexpr int kBox = 14;
};

class SRadioBox : public SCheckBox {
 public:
  static constexpr const char* kClassName = "radio";
  const char* GetObjectClass() const override { return kClassName; }
  void SetCheck(bool check) override;
  // The checked radio of the group this radio belongs to, or null.
  SRadioBox* GetGroupChecked() const;

 protected:
  void OnClick() override;
  HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;

 private:
  template <class F>
  void ForEachInGroup(F&& f) const;
  std::string m_group;
};

// "radiogroup": a plain container whose radios form one group.
class SRadioGroup : public SWindow {
 public:
  static constexpr const char* kClassName = "radiogroup";
  const char* GetObjectClass() const override { return kClassName; }
  SRadioBox* GetChecked() const;
  // Checks the radio with this id; false when the group has none.
  bool Check(int id);
};

}  // namespace kit
