#include "ctrls/XDlg.h"

#include "net/HttpClient.h"
#include "net/XHttpClient.h"
#include "net/XImageManager.h"

using win::FALSE;
using win::TRUE;

XDlg::XDlg(std::string layout) : kit::SHostDialog(std::move(layout)) {
  m_filtering = GetMsgLoop()->AddMessageFilter(this) != FALSE;
}

XDlg::~XDlg() {
  if (m_filtering) GetMsgLoop()->RemoveMessageFilter(this);
}

win::BOOL XDlg::PreTranslateMessage(win::MSG* msg) {
  switch (msg->message) {
    case WM_HTTP_RESPONSE:
      XHttpClient::GetInstance().Process();
      return TRUE;
    case WM_IMAGE_LOADED:
      XImageManager::GetInstance().Process();
      return TRUE;
    case WM_HTTPCLIENT_COMPLETE:
    case WM_HTTPCLIENT_ERROR:
    case WM_HTTPCLIENT_PROGRESS:
      RelayHttpClientMessage(msg);
      return TRUE;
    case win::WM_KEYDOWN:
    case win::WM_KEYUP:
      return msg->wParam == win::VK_RETURN ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

void XDlg::OnFinalMessage(win::HWND hwnd) {
  if (m_filtering) {
    GetMsgLoop()->RemoveMessageFilter(this);
    m_filtering = false;
  }
  kit::SHostDialog::OnFinalMessage(hwnd);
}

void XDlg::SetChildText(std::string_view name, const std::wstring& text, const std::string& color,
                        const std::string& skin) {
  kit::SWindow* child = FindChildByName(name);
  if (!child) return;
  child->SetWindowText(text);
  if (!color.empty()) child->SetAttribute("colorText", color);
  if (!skin.empty()) child->SetAttribute("skin", skin);
}
