#pragma once
// Skins: how an element's background or face is drawn for each state. Frames of an image skin
// follow the element states in order: normal, hover, pushed, disabled, then extra frames (an
// edit's error mark is frame 4). Skins are shared between elements and immutable once loaded.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/IRenderTarget.h"
#include "platform/kit/Types.h"

namespace pugi { class xml_node; }

namespace kit {

class ISkinObj;
using SkinPtr = std::shared_ptr<ISkinObj>;

class ISkinObj {
 public:
  virtual ~ISkinObj() = default;
  virtual const char* GetObjectClass() const = 0;
  // lname lower-case; same result codes as SWindow::SetAttribute.
  virtual HRESULT SetAttribute(const std::string& lname, const std::string& value) = 0;
  // Reads the element's attributes: "name", "scale" (percent of the display the pictures are
  // made for), "enableScale" (0: never copied for another scale), "colorTextDisable", then the
  // class's own.
  void InitFromXml(const pugi::xml_node& node);
  // Draws the frame of a state into rc (units of the target). On a target of another scale the
  // skin's copy for that scale draws, made once and kept in the skin's pool, so that pictures
  // keep their size and are not stretched to a denser display. A state index beyond the skin's
  // frames draws the last frame.
  void Draw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha = 255) const;
  virtual CSize GetSkinSize() const = 0;  // size of one frame, in units
  virtual int GetStates() const = 0;
  int GetScale() const { return m_scale; }
  bool IsScalable() const { return m_enableScale; }
  const std::string& GetName() const { return m_name; }
  void SetName(std::string_view n) { m_name = n; }
  // The text colour over the disabled face ("colorTextDisable"), for an element that names none
  // of its own: a face that fades towards what is under it would take a light text with it.
  const std::optional<COLORREF>& GetDisabledTextColor() const { return m_disabledText; }
  // A copy of the skin made for another display scale (percent): its pictures resampled to as
  // many pixels, its margins scaled alike. Null when the class cannot be made again.
  SkinPtr Scale(int scale) const;

 protected:
  virtual void OnDraw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha) const = 0;
  // Fills copy, a new skin of the same class whose name and scale are set, from this skin.
  virtual void OnScale(ISkinObj& copy) const = 0;
  // Pixels of the skin's pictures as units, and as pixels of another skin's scale.
  CSize ToUnits(CSize pixels) const;
  int ToScale(int pixels, int scale) const;
  CRect ToScale(const CRect& pixels, int scale) const;

  int m_scale = 100;
  bool m_enableScale = true;
  std::string m_name;
  std::optional<COLORREF> m_disabledText;

 private:
  mutable std::weak_ptr<ISkinObj> m_lastCopy;  // the copy drawn last, kept by its pool
};

// Draws src of bmp into dst with the corners given by margin (left, top, right, bottom widths, in
// the bitmap's pixels) unscaled, the edges stretched along their length and the centre both
// ways. scale: the bitmap's pixels a unit, in percent (a corner of 10 pixels at 200 is 5 units).
void DrawNinePatch(IRenderTarget* rt, const IBitmap& bmp, const CRect& src, const CRect& margin, const CRect& dst,
                   uint8_t alpha = 255, int scale = 100);

// "imglist": an image cut into equal frames, drawn stretched.
class SSkinImgList : public ISkinObj {
 public:
  static constexpr const char* kClassName = "imglist";
  const char* GetObjectClass() const override { return kClassName; }
  HRESULT SetAttribute(const std::string& lname, const std::string& value) override;
  CSize GetSkinSize() const override;
  int GetStates() const override { return m_states; }
  void SetImage(BitmapPtr bmp) { m_bmp = std::move(bmp); }
  const BitmapPtr& GetImage() const { return m_bmp; }
  // The frame's part of the image, in its pixels.
  CRect FrameRect(int state) const;

 protected:
  void OnDraw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha) const override;
  void OnScale(ISkinObj& copy) const override;
  CSize FramePixels() const;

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

 protected:
  void OnDraw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha) const override;
  void OnScale(ISkinObj& copy) const override;

 private:
  CRect m_margin;  // in the image's pixels
};

// "colorrect": solid colours per state with an optional border.
class SSkinColorRect : public ISkinObj {
 public:
  static constexpr const char* kClassName = "colorrect";
  const char* GetObjectClass() const override { return kClassName; }
  HRESULT SetAttribute(const std::string& lname, const std::string& value) override;
  CSize GetSkinSize() const override { return {}; }
  int GetStates() const override { return 4; }

 protected:
  void OnDraw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha) const override;
  void OnScale(ISkinObj& copy) const override;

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
  // Whether this very skin is in the pool (under its name and scale).
  bool Holds(const ISkinObj& skin) const;
  // The skin of that name made for exactly that scale: the pool's own, else a copy of the
  // closest smaller one (or of base when the pool has none), made now and kept. Null when the
  // pool has no skin of the name and base is null, or the copy cannot be made.
  SkinPtr GetScaledSkin(const std::string& name, int scale, const ISkinObj* base = nullptr);
  // Creates skins from the node's children (tag = skin class, "name" = key); returns the count.
  int LoadSkins(const pugi::xml_node& node);
  void Clear() { m_skins.clear(); }

 private:
  std::map<int, std::map<std::string, SkinPtr>> m_skins;
};

}  // namespace kit
