#include "tools/broker/QuickIcons.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

namespace broker {

namespace {

// Twice the size the pane shows, so the picture stays sharp when scaled down.
constexpr int kSize = 56;

struct Rgb {
  std::uint8_t r, g, b;
};
constexpr Rgb kWhite{255, 255, 255};

using Shape = std::function<bool(double x, double y)>;

// RGBA pixels; each shape is laid over what is there with 4 x 4 samples per pixel.
class Picture {
 public:
  Picture() : px_(kSize * kSize * 4, 0) {}

  void Fill(const Shape& inside, Rgb c) {
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
        if (hits) Blend(x, y, c, hits / 16.0);
      }
    }
  }

  std::string Png() const {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSize;
    image.height = kSize;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, px_.data(), 0, nullptr)) return {};
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, px_.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
  }

 private:
  void Blend(int x, int y, Rgb c, double a) {
    std::uint8_t* p = &px_[(y * kSize + x) * 4];
    const double below = p[3] / 255.0, alpha = a + below * (1 - a);
    auto mix = [&](std::uint8_t over, std::uint8_t under) {
      return static_cast<std::uint8_t>(std::lround((over * a + under * below * (1 - a)) / alpha));
    };
    p[0] = mix(c.r, p[0]);
    p[1] = mix(c.g, p[1]);
    p[2] = mix(c.b, p[2]);
    p[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
  }

  std::vector<std::uint8_t> px_;
};

Shape RoundRect(double x0, double y0, double x1, double y1, double r) {
  return [=](double x, double y) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    const double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
}

Shape Rect(double x0, double y0, double x1, double y1) { return RoundRect(x0, y0, x1, y1, 0); }

Shape Circle(double cx, double cy, double r) {
  return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

// A stroke of the given width between two points, with round ends.
Shape Line(double x0, double y0, double x1, double y1, double width) {
  return [=](double x, double y) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    const double ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
    return ex * ex + ey * ey <= width * width / 4;
  };
}

// Even-odd rule, so the corners may point inwards.
Shape Polygon(std::vector<std::pair<double, double>> pts) {
  return [pts = std::move(pts)](double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      const auto [xi, yi] = pts[i];
      const auto [xj, yj] = pts[j];
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
}

// A page with two rings on top, the face of both calendar pictures.
void CalendarPage(Picture& p) {
  p.Fill(RoundRect(13, 16, 43, 43, 4), kWhite);
  p.Fill(RoundRect(18, 11, 22, 20, 2), kWhite);
  p.Fill(RoundRect(34, 11, 38, 20, 2), kWhite);
}

}  // namespace

std::string QuickEntryIcon(const std::string& name) {
  Picture p;
  Rgb tile;
  if (name == "sign") {  // a calendar page ticked off
    tile = {0xF7, 0xA6, 0x00};
    p.Fill(RoundRect(0, 0, kSize, kSize, 12), tile);
    CalendarPage(p);
    p.Fill(Line(20, 30, 26, 36, 4), tile);
    p.Fill(Line(26, 36, 36, 24, 4), tile);
  } else if (name == "mission") {  // a pennant on its pole
    tile = {0x22, 0xAB, 0x94};
    p.Fill(RoundRect(0, 0, kSize, kSize, 12), tile);
    p.Fill(Line(19, 13, 19, 44, 4), kWhite);
    p.Fill(Polygon({{19, 13}, {42, 13}, {35, 21}, {42, 29}, {19, 29}}), kWhite);
  } else if (name == "calendar") {  // a month's grid of days
    tile = {0x29, 0x62, 0xFF};
    p.Fill(RoundRect(0, 0, kSize, kSize, 12), tile);
    CalendarPage(p);
    p.Fill(Rect(13, 22, 43, 24), tile);
    for (double y : {28.0, 35.0})
      for (double x : {18.0, 26.0, 34.0}) p.Fill(RoundRect(x, y, x + 4, y + 4, 1), tile);
  } else if (name == "academy") {  // a mortarboard with its tassel
    tile = {0x7E, 0x57, 0xC2};
    p.Fill(RoundRect(0, 0, kSize, kSize, 12), tile);
    p.Fill(RoundRect(18, 24, 38, 37, 6), kWhite);
    p.Fill(Polygon({{28, 13}, {47, 22}, {28, 31}, {9, 22}}), tile);
    p.Fill(Polygon({{28, 15}, {44, 22}, {28, 29}, {12, 22}}), kWhite);
    p.Fill(Line(44, 22, 44, 34, 2), kWhite);
    p.Fill(Circle(44, 35, 2.5), kWhite);
  } else {
    return {};
  }
  return p.Png();
}

std::string TraderAvatar(int n) {
  static const Rgb kTiles[] = {{0x29, 0x62, 0xFF}, {0x22, 0xAB, 0x94}, {0xF7, 0xA6, 0x00},
                               {0x7E, 0x57, 0xC2}, {0xF2, 0x36, 0x45}, {0x79, 0x55, 0x48}};
  if (n < 1 || n > static_cast<int>(std::size(kTiles))) return {};
  const Rgb tile = kTiles[n - 1];
  Picture p;
  p.Fill(Circle(kSize / 2.0, kSize / 2.0, kSize / 2.0), tile);
  // Head and shoulders, cut off by the disc's edge.
  const Shape disc = Circle(kSize / 2.0, kSize / 2.0, kSize / 2.0 - 0.5);
  const Shape shoulders = Circle(28, 52, 17);
  p.Fill(Circle(28, 22, 9), kWhite);
  p.Fill([=](double x, double y) { return disc(x, y) && shoulders(x, y); }, kWhite);
  return p.Png();
}

}  // namespace broker
