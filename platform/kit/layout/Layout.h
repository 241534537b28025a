#pragma once
// Layout algorithms: place an element's children inside its client rectangle, and measure the
// space its children need when the element's own size is "wrap".

#include "platform/kit/Types.h"

namespace kit {

class SWindow;

void LayoutChildren(SWindow* parent);
// Lays the children out inside area instead of the parent's client rectangle (scrolled views).
void LayoutChildrenIn(SWindow* parent, const CRect& area);
CSize MeasureChildren(SWindow* parent, int maxWidth, int maxHeight);

}  // namespace kit
