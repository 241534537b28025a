#pragma once
// Multi-frame skins declared in a theme's UI definition: "apng" (an animated PNG resource),
// "gif" (a GIF resource) and "pngx" (one strip image with every frame side by side, or stacked
// with "vert", and a "delay" list such as "10[3],20": 10 three times, then 20). "skinani" is the
// common base. Frame delays are hundredths of a second. Drawing by state index selects that frame
// when it exists (and there are two or more), then draws the current frame; "margin" (or
// "margin2" in layout units) makes it a nine-patch, "tile" tiles instead of stretching.
// UI thread only; a skin is shared by every element that draws it.

#include <string>
#include <vector>

#include "platform/kit/SSkin.h"

class SSkinAni : public kit::ISkinObj {
 public:
  static constexpr const char* kClassName = "skinani";
  const char* GetObjectClass() const override { return kClassName; }

  kit::HRESULT SetAttribute(const std::string& lname, const std::string& value) override;
  kit::CSize GetSkinSize() const override;
  int GetStates() const override { return FrameCount(); }

  // Delay of a frame (-1: the current one), or -1 when the skin has fewer than two frames or the
  // index is out of range.
  virtual int GetFrameDelay(int index = -1) const;
  int GetCurrentFrame() const { return m_current; }
  void SetCurrentFrame(int index) const;
  virtual int FrameCount() const = 0;
  // Loads frames from image bytes; returns the frame count, 0 on failure.
  virtual int LoadFromMemory(const std::string& bytes);

 protected:
  void OnDraw(kit::IRenderTarget* rt, const kit::CRect& rc, int state, uint8_t alpha) const override;
  // The base fields; the classes below add their frames.
  void OnScale(kit::ISkinObj& copy) const override;
  // The frame's bitmap and its part of it (in the bitmap's pixels).
  virtual const kit::IBitmap* FrameBitmap(int index, kit::CRect* src) const = 0;
  virtual int DelayOf(int index) const = 0;
  // "src" of a resource: "type:name" or a bare name of the default type.
  int LoadResource(const std::string& value, const char* defaultType);

  mutable int m_current = 0;
  kit::CRect m_margin;  // in the frames' pixels
  int m_filterLevel = 1;
  bool m_tile = false;
};

// Frames decoded by the drawing layer: "apng" and "gif" are the same but for the default type.
class SSkinAPNG : public SSkinAni {
 public:
  static constexpr const char* kClassName = "apng";
  const char* GetObjectClass() const override { return kClassName; }
  kit::HRESULT SetAttribute(const std::string& lname, const std::string& value) override;
  int FrameCount() const override { return static_cast<int>(m_frames.size()); }
  int LoadFromMemory(const std::string& bytes) override;

 protected:
  virtual const char* DefaultType() const { return "apng"; }
  void OnScale(kit::ISkinObj& copy) const override;
  const kit::IBitmap* FrameBitmap(int index, kit::CRect* src) const override;
  int DelayOf(int index) const override { return m_frames[static_cast<size_t>(index)].delay; }

 private:
  struct Frame {
    kit::BitmapPtr bitmap;
    int delay;
  };
  std::vector<Frame> m_frames;
};

class SSkinGif : public SSkinAPNG {
 public:
  static constexpr const char* kClassName = "gif";
  const char* GetObjectClass() const override { return kClassName; }

 protected:
  const char* DefaultType() const override { return "gif"; }
};

class SSkinPNGX : public SSkinAni {
 public:
  static constexpr const char* kClassName = "pngx";
  const char* GetObjectClass() const override { return kClassName; }
  kit::HRESULT SetAttribute(const std::string& lname, const std::string& value) override;
  int FrameCount() const override { return static_cast<int>(m_delays.size()); }
  int LoadFromMemory(const std::string&) override { return 0; }
  const std::vector<int>& Delays() const { return m_delays; }

 protected:
  void OnScale(kit::ISkinObj& copy) const override;
  kit::CSize FramePixels() const;
  const kit::IBitmap* FrameBitmap(int index, kit::CRect* src) const override;
  int DelayOf(int index) const override { return m_delays[static_cast<size_t>(index)]; }

 private:
  kit::BitmapPtr m_strip;
  std::vector<int> m_delays;
  bool m_vertical = false;
};
