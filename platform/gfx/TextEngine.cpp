#include "platform/gfx/TextEngine.h"

#include <cmath>
#include <functional>
#include <list>
#include <unordered_map>

namespace gfx {

namespace {

constexpr const char* kFallbackFamilies = "DejaVu Sans,sans-serif";
constexpr int kDefaultPixelHeight = 12;

struct ThreadContext {
  PangoFontMap* map = nullptr;
  PangoContext* ctx = nullptr;
  ThreadContext() {
    map = pango_cairo_font_map_new();
    ctx = pango_font_map_create_context(map);
    cairo_font_options_t* opt = cairo_font_options_create();
    cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(opt, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_subpixel_order(opt, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    pango_cairo_context_set_font_options(ctx, opt);
    cairo_font_options_destroy(opt);
    pango_cairo_context_set_resolution(ctx, 96);
    pango_context_set_round_glyph_positions(ctx, TRUE);
  }
  ~ThreadContext() {
    g_object_unref(ctx);
    g_object_unref(map);
  }
};

PangoContext* Context() {
  thread_local ThreadContext tc;
  return tc.ctx;
}

PangoWeight ToPangoWeight(int w) {
  if (w <= 0) return PANGO_WEIGHT_NORMAL;
  return static_cast<PangoWeight>(std::clamp(w, 100, 1000));
}

// Em size in pixels for a cell height: the cell is ascent + descent of the face.
double EmForCellHeight(PangoFontDescription* desc, int cell) {
  const int probe = 100;
  pango_font_description_set_absolute_size(desc, probe * PANGO_SCALE);
  PangoFontMetrics* m = pango_context_get_metrics(Context(), desc, nullptr);
  const double total = double(pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / PANGO_SCALE;
  pango_font_metrics_unref(m);
  return total > 0 ? cell * probe / total : cell;
}

}  // namespace

FontData::FontData(const LOGFONT& l) : lf(l) {
  desc = pango_font_description_new();
  std::string families = lf.lfFaceName.empty() ? kFallbackFamilies : lf.lfFaceName + "," + kFallbackFamilies;
  pango_font_description_set_family(desc, families.c_str());
  pango_font_description_set_weight(desc, ToPangoWeight(lf.lfWeight));
  pango_font_description_set_style(desc, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  double em = kDefaultPixelHeight;
  if (lf.lfHeight < 0) em = -double(lf.lfHeight);
  else if (lf.lfHeight > 0) em = EmForCellHeight(desc, lf.lfHeight);
  pango_font_description_set_absolute_size(desc, std::max(1.0, em) * PANGO_SCALE);
}

FontData::~FontData() { pango_font_description_free(desc); }

const FontData& DefaultFontData() {
  thread_local FontData font(LOGFONT{-kDefaultPixelHeight, FW_NORMAL, false, false, false, {}});
  return font;
}

PangoLayout* NewLayout(const FontData& font, std::string_view utf8) {
  PangoLayout* layout = pango_layout_new(Context());
  pango_layout_set_font_description(layout, font.desc);
  if (g_utf8_validate(utf8.data(), gssize(utf8.size()), nullptr)) {
    pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
  } else {
    // Text from files or the network may be broken; show replacement marks rather than nothing.
    gchar* valid = g_utf8_make_valid(utf8.data(), gssize(utf8.size()));
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);
  }
  if (font.lf.lfUnderline || font.lf.lfStrikeOut) {
    PangoAttrList* attrs = pango_attr_list_new();
    if (font.lf.lfUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.lf.lfStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  return layout;
}

namespace {

struct LayoutKey {
  std::string text, face;
  int height = 0, weight = 0;
  unsigned style = 0;
  LayoutBox box;
  bool operator==(const LayoutKey&) const = default;
};

struct LayoutKeyHash {
  size_t operator()(const LayoutKey& k) const {
    size_t h = std::hash<std::string>()(k.text);
    for (size_t v : {std::hash<std::string>()(k.face), size_t(k.height), size_t(k.weight), size_t(k.style),
                     size_t(k.box.width), size_t(k.box.wrap) | size_t(k.box.ellipsize) << 1 | size_t(k.box.align) << 2})
      h ^= v + 0x9e3779b9 + (h << 6) + (h >> 2);
    return h;
  }
};

class LayoutCache {
 public:
  ~LayoutCache() {
    for (auto& [key, entry] : map_) g_object_unref(entry.layout);
  }
  PangoLayout* Get(const FontData& font, std::string_view utf8, const LayoutBox& box) {
    LayoutKey key{std::string(utf8), font.lf.lfFaceName, font.lf.lfHeight, font.lf.lfWeight,
                  unsigned(font.lf.lfItalic) | unsigned(font.lf.lfUnderline) << 1 | unsigned(font.lf.lfStrikeOut) << 2,
                  box};
    auto it = map_.find(key);
    if (it != map_.end()) {
      order_.splice(order_.begin(), order_, it->second.order);
      return it->second.layout;
    }
    if (map_.size() >= kMaxCachedLayouts) {
      auto oldest = map_.find(*order_.back());
      g_object_unref(oldest->second.layout);
      order_.pop_back();
      map_.erase(oldest);
    }
    PangoLayout* layout = NewLayout(font, utf8);
    if (box.width >= 0) pango_layout_set_width(layout, box.width * PANGO_SCALE);
    if (box.wrap) pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (box.ellipsize) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(layout, box.align);
    // Shaped now, while it is known to be wanted, rather than at the first query.
    pango_layout_get_pixel_extents(layout, nullptr, nullptr);
    ++shaped_;
    it = map_.emplace(std::move(key), Entry{layout, {}}).first;
    order_.push_front(&it->first);
    it->second.order = order_.begin();
    return layout;
  }
  size_t Count() const { return map_.size(); }
  size_t Shaped() const { return shaped_; }

 private:
  struct Entry {
    PangoLayout* layout;
    std::list<const LayoutKey*>::iterator order;
  };
  std::unordered_map<LayoutKey, Entry, LayoutKeyHash> map_;
  std::list<const LayoutKey*> order_;  // most recently used first; the keys live in map_'s nodes
  size_t shaped_ = 0;
};

LayoutCache& Layouts() {
  thread_local LayoutCache cache;
  return cache;
}

}  // namespace

PangoLayout* CachedLayout(const FontData& font, std::string_view utf8, const LayoutBox& box) {
  return Layouts().Get(font, utf8, box);
}

size_t CachedLayoutCount() { return Layouts().Count(); }
size_t LayoutsShaped() { return Layouts().Shaped(); }

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    uint32_t c = static_cast<uint32_t>(wc);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace gfx

// g++ names AddressSanitizer with a macro, clang as a feature (the fuzz targets).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRAVIK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(DRAVIK_ASAN)
// fontconfig keeps parts of its parsed configuration for the life of the process; every program
// that draws text would otherwise fail its leak check.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
