#pragma once
// "text": a label. Its text is translated; "multiLines" wraps it.

#include "platform/kit/SWindow.h"

namespace kit {

class SStatic : public SWindow {
 public:
  static constexpr const char* kClassName = "text";
  const char* GetObjectClass() const override { return kClassName; }
  SStatic() { m_msgTransparent = false; }
  CSize GetDesiredSize(int maxWidth, int maxHeight) override;

 protected:
  bool WrapsText() const override { return (m_textAlign & DT_WORDBREAK) != 0; }
};

}  // namespace kit
