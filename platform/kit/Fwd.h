#pragma once
// Forward declarations of the kit's classes, so that headers include little.

namespace pugi {
class xml_node;
class xml_document;
}  // namespace pugi

namespace kit {

class SWindow;
class SHostWnd;
class SHostDialog;
class SApplication;
class SObjectFactory;
class SItemPanel;
class SListView;
class SMCListView;
class SHeaderCtrl;
class STileView;
class SComboBox;
class STabCtrl;
class SScrollBar;
class SMenu;
class STranslator;
class SLogger;
class ISkinObj;
class IRenderTarget;
class IResProvider;
class IRealWndHandler;
class ISwndContainer;
class ILvAdapter;
class IMcAdapter;
class ITileAdapter;
struct EventArgs;
struct FontDesc;

}  // namespace kit
