#pragma once
// Skins: how an element's background or face is drawn for each state. Frames of an image skin
// follow the element states in order: normal, hover, pushed, disabled, then extra frames (an
// edit's error mark is frame 4). Skins are shared between elements and immutable once loaded.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/IRenderTarget.h"
#include "platform/kit/Types.h"

namespace pugi { class xml_node; }

namespace kit {

class ISkinObj {
 public:
  virtual ~ISkinObj() = default;
  virtual const char* GetObjectClass() const = 0;
  // lname lower-case; same result codes as SWindow::SetAttribute.
  virtual HRESULT SetAttribute(const std::string& lname, const std::string& value) = 0;
  void InitFromXml(const pugi::xml_node& node);
  // A state index beyond the skin's frames draws the last frame.
  virtual void Draw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha = 255) const = 0;
  virtual CSize GetSkinSize() const = 0;  // size of one frame
  virtual int GetStates() const = 0;
  int GetScale() const { return m_scale; }
  const std::string& GetName() const { return m_name; }
  void SetName(std::string_view n) { m_name = n; }

 protected:
  int m_scale = 100;
  std::string m_name;
};
using SkinPtr = std::shared_ptr<ISkinObj>;

// Draws src of bmp into dst with the corners given by margin (left, top, right, bottom widths)
// unscaled, the edges stretched along their length and the centre both ways.
void DrawNinePatch(IRenderTarget* rt, const IBitmap& bmp, const CRect& src, const CRect& margin, const CRect& dst,
                   uint8_t alpha = 255);

// "imglist": an image cut into equal frames, drawn stretched.
class SSkinImgList : public ISkinObj {
 public:
  static constexpr const char* kClassName = "imglist";
  const char* GetObjectClass() const override { return kClassName; }
  HRESULT SetAttribute(const std::string& lname, const std::string& value) override;
  void Draw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha) const override;
  CSize GetSkinSize() const override;
  int GetStates() const override { return m_states; }
  void SetImage(BitmapPtr bmp) { m_bmp = std::move(bmp); }
  const BitmapPtr& GetImage() const { return m_bmp; }
  CRect FrameRect(int state) const;

 protected:
  BitmapPtr m_bmp;
  int m_states = 1;
  bool m_vertical = false;
};

// "imgframe": an image list whose frames are drawn as nine-patches with fixed corners ("margin").
class SSkinImgFrame : public SSkinImgList {
 public:
  static constexpr const char* kClassName = "imgframe";
  const char* GetObjectClass() const override { return kClassName; }
  HRESULT SetAttribute(const std::string& lname, const std::string& value) override;
  void Draw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha) const override;

 private:
  CRect m_margin;
};

// "colorrect": solid colours per state with an optional border.
class SSkinColorRect : public ISkinObj {
 public:
  static constexpr const char* kClassName = "colorrect";
  const char* GetObjectClass() const override { return kClassName; }
  HRESULT SetAttribute(const std::string& lname, const std::string& value) override;
  void Draw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha) const override;
  CSize GetSkinSize() const override { return {}; }
  int GetStates() const override { return 4; }

 private:
  COLORREF m_colors[5] = {CR_INVALID, CR_INVALID, CR_INVALID, CR_INVALID, CR_INVALID};
  COLORREF m_border = CR_INVALID;
  bool m_hasColor[5] = {};
  bool m_hasBorder = false;
};

// Skins by name and scale. Names are compared exactly; a lookup at a scale answers the
// largest scale not above it that holds the name.
class SSkinPool {
 public:
  // False, leaving the pool unchanged, when that scale already holds the name.
  bool AddSkin(const std::string& name, SkinPtr skin, int scale = 100);
  SkinPtr GetSkin(const std::string& name, int scale = 100) const;
  // Creates skins from the node's children (tag = skin class, "name" = key); returns the count.
  int LoadSkins(const pugi::xml_node& node);
  void Clear() { m_skins.clear(); }

 private:
  std::map<int, std::map<std::string, SkinPtr>> m_skins;
};

}  // namespace kit
