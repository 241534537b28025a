/*
 * Fills an object factory with the kit's window and skin classes, so that objects can be made from
 * a class name. Window classes go in first, then skins. Where a window class is registered with
 * the name of a different one, that other class has already been registered further up; keep to
 * this order when adding a class. The creators written out here capture nothing, so they stay
 * valid after the call ends.
 */
#include "platform/kit/SObjectFactory.h"
#include "platform/kit/SSkin.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/controls/SButton.h"
#include "platform/kit/controls/SCaption.h"
#include "platform/kit/controls/SCheckBox.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/kit/controls/SImageWnd.h"
#include "platform/kit/controls/SHeaderCtrl.h"
#include "platform/kit/controls/SHrLine.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/kit/controls/STileView.h"
#include "platform/kit/controls/SProgress.h"
#include "platform/kit/controls/SScrollBar.h"
#include "platform/kit/controls/SScrollView.h"
#include "platform/kit/controls/SSliderBar.h"
#include "platform/kit/controls/SStatic.h"

namespace kit {

void RegisterStandardClasses(SObjectFactory& f) {
  // Both names create a plain SWindow. They are written out by hand because two names share one
  // class, while the template form below takes no name of its own. The entry for "window" passes
  // its own name as the third argument.
  f.RegisterWindowClass("window", [] { return new SWindow(); }, "window");
  f.RegisterWindowClass("root", [] { return new SWindow(); }, "window");
  f.RegisterWindowClass<SStatic>();
  f.RegisterWindowClass<SButton>();
  f.RegisterWindowClass<SImageButton>(SButton::kClassName);
  f.RegisterWindowClass<SImageWnd>();
  f.RegisterWindowClass<SCheckBox>(SButton::kClassName);
  f.RegisterWindowClass<SRadioBox>(SCheckBox::kClassName);
  f.RegisterWindowClass<SRadioGroup>();
  f.RegisterWindowClass<SEdit>();
  f.RegisterWindowClass<SRichEdit>(SEdit::kClassName);
  f.RegisterWindowClass<SCaption>();
  f.RegisterWindowClass<SProgress>();
  f.RegisterWindowClass<SSliderBar>();
  f.RegisterWindowClass<SScrollBar>();
  f.RegisterWindowClass<SPanel>();
  f.RegisterWindowClass<SScrollView>(SPanel::kClassName);
  f.RegisterWindowClass<SListView>(SPanel::kClassName);
  f.RegisterWindowClass<SMCListView>(SListView::kClassName);
  f.RegisterWindowClass<STileView>(SPanel::kClassName);
  f.RegisterWindowClass<SHeaderCtrl>();
  f.RegisterWindowClass<STabCtrl>();
  f.RegisterWindowClass<STabPage>();
  f.RegisterWindowClass<SRelTabCtrl>(STabCtrl::kClassName);
  f.RegisterWindowClass<SRealWnd>();
  f.RegisterWindowClass<SComboBox>();
  f.RegisterWindowClass<SHrLine>();
  // Skin creators hand out a shared_ptr, while the two window lambdas above return a raw pointer
  // from new, so the results are owned in different ways.
  f.RegisterSkinClass(SSkinImgList::kClassName, [] { return std::make_shared<SSkinImgList>(); });
  f.RegisterSkinClass(SSkinImgFrame::kClassName, [] { return std::make_shared<SSkinImgFrame>(); });
  f.RegisterSkinClass(SSkinColorRect::kClassName, [] { return std::make_shared<SSkinColorRect>(); });
}

}  // namespace kit
