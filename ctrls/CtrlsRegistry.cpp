/*
 * Registers the control and skin classes with the factory of the current kit application. Controls
 * go in through the factory's own template, skins through a small helper that supplies a creator
 * function. Nothing is kept here between calls.
 */
#include "ctrls/CtrlsRegistry.h"

#include "ctrls/SCheckVariants.h"
#include "ctrls/SEffectText.h"
#include "ctrls/SGifPlayer.h"
#include "ctrls/SGuild.h"
#include "ctrls/SImageEditor.h"
#include "ctrls/SPrintWindow.h"
#include "ctrls/SScrollText.h"
#include "ctrls/SShellNotifyIcon.h"
#include "ctrls/SSkinAni.h"
#include "ctrls/SSkinNewScrollbar.h"
#include "ctrls/SSplitBar.h"
#include "ctrls/SUrlImage.h"
#include "ctrls/TabDragDrop.h"
#include "platform/kit/SApplication.h"

namespace {
// Skin must have a kClassName and a default constructor. The lambda captures nothing and makes a
// new shared object on each call.
template <class Skin>
void RegisterSkin(kit::SObjectFactory& factory) {
  factory.RegisterSkinClass(Skin::kClassName, [] { return std::make_shared<Skin>(); });
}
}  // namespace

void RegisterCtrls() {
  // The factory is fetched on each call, so a call after the application was reset fills the new
  // application's factory.
  kit::SObjectFactory& factory = kit::SApplication::Get().GetFactory();
  factory.RegisterWindowClass<SGuild>("text");
  factory.RegisterWindowClass<SHttpImage>("img");
  factory.RegisterWindowClass<SRoundImage>("img");
  factory.RegisterWindowClass<SEffectText>("text");
  factory.RegisterWindowClass<SCheckBox2>();
  factory.RegisterWindowClass<SCheckPanel>("check2");
  factory.RegisterWindowClass<SRadioBox2>("radio");
  factory.RegisterWindowClass<SScrollText>("text");
  factory.RegisterWindowClass<SSplitBar>();
  factory.RegisterWindowClass<SShellNotifyIcon>();
  factory.RegisterWindowClass<SGifPlayer>();
  factory.RegisterWindowClass<SImageEditor>();
  factory.RegisterWindowClass<SDropImage>();
  factory.RegisterWindowClass<SPrintWindow>();
  RegisterSkin<SSkinAPNG>(factory);
  RegisterSkin<SSkinGif>(factory);
  RegisterSkin<SSkinPNGX>(factory);
  RegisterSkin<SSkinNewScrollbar>(factory);
}
