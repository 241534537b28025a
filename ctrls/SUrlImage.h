#pragma once
// Pictures given by address, fetched through the image cache (XImageManager) and shown from the
// cached file, or from memory when the cache could not keep it.
//
// "httpImg" (SHttpImage): the picture stretched over the control. "url" or SetUrl starts a request
// (surrounding blanks stripped; a blank address keeps what is shown). Each request cancels the
// answer of the one before, so the last address set wins; another address than the one shown
// clears the picture until its own comes.
//
// "roundImg" (SRoundImage): the picture resized to the control and cut to the ellipse inscribed in
// it (avatars), by "url" or SetUrl as above. An empty address shows the fallback picture of "img",
// which also shows until the address's picture has come. The cut picture is made once per source
// and size; setting the same path again decodes nothing.
// UI thread only; a control's pending request is dropped when the control goes.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/WeakFlag.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Surface.h"
#include "platform/kit/controls/SImageWnd.h"

class SHttpImage : public kit::SImageWnd {
 public:
  static constexpr const char* kClassName = "httpImg";
  const char* GetObjectClass() const override { return kClassName; }

  void SetUrl(const std::string& url);
  void OnPaint(kit::IRenderTarget* rt) override;
  const kit::BitmapPtr& GetPicture() const { return m_picture; }

 protected:
  kit::HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;

 private:
  kit::BitmapPtr m_picture;
  std::string m_address;  // of the last request
  nbase::WeakFlagPtr m_guard;
};

class SRoundImage : public kit::SImageWnd {
 public:
  static constexpr const char* kClassName = "roundImg";
  const char* GetObjectClass() const override { return kClassName; }

  void SetUrl(const std::string& url);
  // A local file (UTF-8); empty shows the "img" picture.
  void SetImagePath(const std::string& path);
  void OnPaint(kit::IRenderTarget* rt) override;

  // The ellipse-cut picture (null before there is one), and how many times a source was decoded.
  const kit::BitmapPtr& GetCutImage() const { return m_cut; }
  int DecodeCount() const { return m_decodes; }

 protected:
  kit::HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  void OnSize() override;

 private:
  // Shows the picture `decode` gives (null: the "img" picture) unless `name` is the one shown.
  void SetSource(const std::string& name, const std::function<std::optional<gfx::Image>()>& decode);
  void RenderCut();

  nbase::WeakFlagPtr m_guard;
  std::string m_sourceKey = "1";
  std::shared_ptr<gfx::Surface> m_source;
  kit::BitmapPtr m_cut;
  int m_decodes = 0;
};
