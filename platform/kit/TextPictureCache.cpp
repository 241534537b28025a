/*
 * Keeps map_ and order_ in step: an entry holds its own place in the list, and a list node points
 * at the key inside the map, so touching or dropping a text never searches the list. Use comes
 * first; the entry it returns goes to SetPicture, which charges the picture's bytes and trims from
 * the old end.
 */
#include "platform/kit/TextPictureCache.h"

#include <functional>
#include <iterator>
#include <utility>

namespace kit {

size_t TextPictureCache::Hash::operator()(const Key& k) const {
  size_t h = std::hash<std::wstring>()(k.text);
  h ^= std::hash<std::string>()(k.face) + 0x9e3779b9 + (h << 6) + (h >> 2);
  h ^= (static_cast<size_t>(k.size) << 1) ^ (static_cast<size_t>(k.weight) << 9) ^ (static_cast<size_t>(k.flags) << 20) ^
       (static_cast<size_t>(k.color) << 24);
  return h;
}

TextPictureCache::Entry& TextPictureCache::Use(Key key) {
  auto it = map_.find(key);
  if (it != map_.end()) {
    order_.splice(order_.begin(), order_, it->second.order);
    return it->second;
  }
  while (!map_.empty() && map_.size() >= maxTexts_) DropOldest();
  // Room was made before this insert, so the new entry cannot be the one dropped.
  it = map_.emplace(std::move(key), Entry{}).first;
  // Rehashing an unordered_map does not move its elements, so the key's address holds until the
  // entry is erased.
  order_.push_front(&it->first);
  it->second.order = order_.begin();
  return it->second;
}

void TextPictureCache::SetPicture(Entry& entry, std::shared_ptr<gfx::Surface> pic) {
  bytes_ -= BytesOf(entry);
  entry.pic = std::move(pic);
  bytes_ += BytesOf(entry);
  // The entry being drawn is the newest and is kept even when alone over the budget.
  while (bytes_ > maxBytes_ && order_.size() > 1 && order_.back() != *entry.order) DropOldest();
}

void TextPictureCache::DropOldest() {
  const Key* oldest = order_.back();
  auto it = map_.find(*oldest);
  bytes_ -= BytesOf(it->second);
  order_.pop_back();
  map_.erase(it);
}

}  // namespace kit
