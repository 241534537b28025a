#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/kit/TextPictureCache.h"

namespace kit {
namespace {

TextPictureCache::Key Text(const std::wstring& text) { return {text, "DejaVu Sans", 12, 400, 0, 0xffffff}; }

std::shared_ptr<gfx::Surface> Picture(int width, int height) {
  auto pic = std::make_shared<gfx::Surface>();
  EXPECT_TRUE(pic->Create(width, height, gfx::PixelFormat::Argb32));
  return pic;
}

// Draws the text as a window does: a picture from its second use on.
void Draw(TextPictureCache& cache, const std::wstring& text, int width = 60) {
  TextPictureCache::Entry& entry = cache.Use(Text(text));
  if (entry.uses < 2 && ++entry.uses == 2) cache.SetPicture(entry, Picture(width, 16));
}

// Prices change on every tick and each is drawn at least twice (row and chart); an hour of them
// must not grow the cache past its bounds, and the labels drawn on every frame must stay.
TEST(TextPictureCache, TickingPricesStayWithinBoundsAndKeepTheLabelsInUse) {
  struct Case {
    size_t maxTexts, maxBytes;
  };
  for (const Case& c : {Case{4096, 256u << 10}, Case{64, 4u << 20}}) {
    SCOPED_TRACE(std::to_string(c.maxTexts) + " texts, " + std::to_string(c.maxBytes) + " bytes");
    TextPictureCache cache(c.maxTexts, c.maxBytes);
    Draw(cache, L"Balance");
    Draw(cache, L"Balance");
    // Watched, not held: a picture dropped and drawn again may be given the old one's address.
    const std::weak_ptr<gfx::Surface> label = cache.Use(Text(L"Balance")).pic;
    ASSERT_FALSE(label.expired());
    for (int tick = 0; tick < 20000; ++tick) {
      const std::wstring price = L"42" + std::to_wstring(100000 + tick);
      Draw(cache, price);
      Draw(cache, price);
      if (tick % 10 == 0) Draw(cache, L"Balance");
      ASSERT_LE(cache.Bytes(), c.maxBytes);
      ASSERT_LE(cache.Texts(), c.maxTexts);
    }
    EXPECT_TRUE(!label.expired() && cache.Use(Text(L"Balance")).pic == label.lock())
        << "the label in use was dropped and made again";
    EXPECT_FALSE(cache.Holds(Text(L"42100000"))) << "the oldest price is still held";
  }
}

TEST(TextPictureCache, PictureOverTheBudgetIsKeptOnlyWhileNewest) {
  TextPictureCache cache(16, 10000);
  Draw(cache, L"short", 20);
  Draw(cache, L"short", 20);
  TextPictureCache::Entry& wide = cache.Use(Text(L"a very wide heading"));
  cache.SetPicture(wide, Picture(400, 16));  // 25,600 bytes
  EXPECT_NE(wide.pic, nullptr);
  EXPECT_FALSE(cache.Holds(Text(L"short")));
  EXPECT_EQ(cache.Bytes(), 400u * 4 * 16);

  Draw(cache, L"next", 20);
  Draw(cache, L"next", 20);
  EXPECT_FALSE(cache.Holds(Text(L"a very wide heading")));
  EXPECT_EQ(cache.Bytes(), 20u * 4 * 16);

  // A picture made again for the same text replaces the old one's bytes, not adds to them.
  cache.SetPicture(cache.Use(Text(L"next")), Picture(30, 16));
  EXPECT_EQ(cache.Bytes(), 30u * 4 * 16);
}

}  // namespace
}  // namespace kit
