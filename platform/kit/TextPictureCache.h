#pragma once
// Shaped single-line texts kept as small transparent pictures: shaping dominates painting, and a
// window repaints the same labels again and again. Ticking prices make a new text on every tick,
// so the cache holds at most a number of texts and of picture bytes and drops the least recently
// drawn first; the labels of a window in use stay. One per painting thread, not shared.

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/gfx/Surface.h"

namespace kit {

class TextPictureCache {
 public:
  struct Key {
    std::wstring text;
    std::string face;
    int size = 0, weight = 0;
    unsigned flags = 0;
    unsigned color = 0;
    bool operator==(const Key&) const = default;
  };
  struct Entry {
    int uses = 0;
    std::shared_ptr<gfx::Surface> pic;  // made at the second use: a one-off text is drawn directly

   private:
    friend class TextPictureCache;
    std::list<const Key*>::iterator order;
  };

  static constexpr size_t kMaxTexts = 4096;
  static constexpr size_t kMaxBytes = 2u << 20;

  explicit TextPictureCache(size_t maxTexts = kMaxTexts, size_t maxBytes = kMaxBytes)
      : maxTexts_(maxTexts), maxBytes_(maxBytes) {}
  TextPictureCache(const TextPictureCache&) = delete;
  TextPictureCache& operator=(const TextPictureCache&) = delete;

  // The key's entry, made when new, now the most recently drawn. The reference holds until the
  // next call.
  Entry& Use(Key key);
  // Gives the entry its picture; older entries go while the pictures exceed the budget.
  void SetPicture(Entry& entry, std::shared_ptr<gfx::Surface> pic);

  size_t Texts() const { return map_.size(); }
  size_t Bytes() const { return bytes_; }
  bool Holds(const Key& key) const { return map_.count(key) > 0; }

 private:
  struct Hash {
    size_t operator()(const Key& k) const;
  };
  static size_t BytesOf(const Entry& e) {
    return e.pic ? static_cast<size_t>(e.pic->Stride()) * static_cast<size_t>(e.pic->Height()) : 0;
  }
  void DropOldest();

  size_t maxTexts_, maxBytes_;
  size_t bytes_ = 0;
  std::unordered_map<Key, Entry, Hash> map_;
  std::list<const Key*> order_;  // most recently drawn first; the keys live in map_'s nodes
};

}  // namespace kit
