#include "platform/gfx/TextEngine.h"

#include <array>
#include <cmath>
#include <functional>
#include <list>
#include <unordered_map>
#include <vector>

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

unsigned StyleBits(const LOGFONT& lf) {
  return unsigned(lf.lfItalic) | unsigned(lf.lfUnderline) << 1 | unsigned(lf.lfStrikeOut) << 2;
}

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
    LayoutKey key{std::string(utf8), font.lf.lfFaceName, font.lf.lfHeight, font.lf.lfWeight, StyleBits(font.lf), box};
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
    // Lines break between words only: a word broken at whatever letter ends the line
    // ("Einzahlungsb" over "onus") reads as two. A word wider than the box keeps a line of its own.
    if (box.wrap) pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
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

namespace {

// Where a byte is in kDigitRunChars, or -1.
constexpr std::array<int8_t, 256> kDigitIndex = [] {
  std::array<int8_t, 256> index{};
  index.fill(-1);
  for (size_t i = 0; i < kDigitRunChars.size(); ++i) index[uint8_t(kDigitRunChars[i])] = int8_t(i);
  return index;
}();

// What pango makes of the characters in one font, keyed as LayoutCache keys fonts.
struct DigitFont {
  std::string face;
  int height = 0, weight = 0;
  unsigned style = 0;
  PangoFont* font = nullptr;  // null: this font's runs are shaped
  PangoRectangle line{};      // the logical rectangle of a line, in pango units; its width aside
  int baseline = 0;
  std::array<PangoGlyphInfo, kDigitRunChars.size()> glyphs{};
};

// The one run of a layout's one line, or null.
PangoGlyphItem* SoleRun(PangoLayout* layout) {
  if (pango_layout_get_line_count(layout) != 1) return nullptr;
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
  if (!line->runs || line->runs->next) return nullptr;
  return static_cast<PangoGlyphItem*>(line->runs->data);
}

// Learns each character's glyph from a layout of it alone, then trusts the font only if a layout
// of every pair side by side is made of those same glyphs in the same font and line box: no
// kerning, ligature, contextual form or fallback font, so any run is the sum of its characters.
bool Learn(const FontData& data, DigitFont& f) {
  auto matches = [&](std::string_view text, bool learn) {
    PangoLayout* layout = NewLayout(data, text);
    PangoGlyphItem* run = SoleRun(layout);
    bool ok = run && run->glyphs->num_glyphs == int(text.size());
    if (ok) {
      PangoRectangle logical;
      pango_layout_get_extents(layout, nullptr, &logical);
      const int baseline = pango_layout_get_baseline(layout);
      if (!f.font) {
        f.font = PANGO_FONT(g_object_ref(run->item->analysis.font));
        f.line = logical;
        f.baseline = baseline;
      }
      ok = run->item->analysis.font == f.font && logical.x == 0 && logical.y == f.line.y &&
           logical.height == f.line.height && baseline == f.baseline;
      int width = 0;
      for (int i = 0; ok && i < run->glyphs->num_glyphs; ++i) {
        const PangoGlyphInfo& g = run->glyphs->glyphs[i];
        PangoGlyphInfo& known = f.glyphs[size_t(kDigitIndex[uint8_t(text[size_t(i)])])];
        if (learn) known = g;
        ok = run->glyphs->log_clusters[i] == i && g.glyph != PANGO_GLYPH_EMPTY && !(g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) &&
             g.glyph == known.glyph && g.geometry.width == known.geometry.width &&
             g.geometry.x_offset == known.geometry.x_offset && g.geometry.y_offset == known.geometry.y_offset &&
             g.attr.is_cluster_start == known.attr.is_cluster_start;
        width += g.geometry.width;
      }
      ok = ok && logical.width == width;
    }
    g_object_unref(layout);
    return ok;
  };
  // The run is drawn from a current point at its baseline, which cairo keeps in 1/256 pixels: a
  // whole-pixel baseline lands exactly where the layout puts it.
  bool ok = true;
  for (char c : kDigitRunChars) ok = ok && matches(std::string_view(&c, 1), true);
  ok = ok && f.baseline % PANGO_SCALE == 0;
  std::string pairs;
  for (char a : kDigitRunChars)
    for (char b : kDigitRunChars) pairs += {a, b};
  return ok && matches(pairs, false);
}

class DigitFonts {
 public:
  ~DigitFonts() {
    for (DigitFont& f : fonts_)
      if (f.font) g_object_unref(f.font);
    pango_glyph_string_free(glyphs_);
  }
  bool Run(const FontData& data, std::string_view utf8, GlyphRun& run) {
    const DigitFont& f = Find(data);
    if (!f.font) return false;
    pango_glyph_string_set_size(glyphs_, int(utf8.size()));
    int width = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
      glyphs_->glyphs[i] = f.glyphs[size_t(kDigitIndex[uint8_t(utf8[i])])];
      glyphs_->log_clusters[i] = int(i);
      width += glyphs_->glyphs[i].geometry.width;
    }
    run.font = f.font;
    run.glyphs = glyphs_;
    run.baseline = f.baseline;
    run.logical = {0, f.line.y, width, f.line.height};
    pango_extents_to_pixels(&run.logical, nullptr);  // as pango_layout_get_pixel_extents rounds
    return true;
  }

 private:
  DigitFont& Find(const FontData& data) {
    const LOGFONT& lf = data.lf;
    const unsigned style = StyleBits(lf);
    // A window uses a handful of fonts; a walk over them is cheaper than hashing the face.
    for (DigitFont& f : fonts_)
      if (f.height == lf.lfHeight && f.weight == lf.lfWeight && f.style == style && f.face == lf.lfFaceName) return f;
    DigitFont& f = fonts_.emplace_back();
    f.face = lf.lfFaceName;
    f.height = lf.lfHeight;
    f.weight = lf.lfWeight;
    f.style = style;
    if (!Learn(data, f) && f.font) {
      g_object_unref(f.font);
      f.font = nullptr;
    }
    return f;
  }
  std::vector<DigitFont> fonts_;
  PangoGlyphString* glyphs_ = pango_glyph_string_new();
};

DigitFonts& Digits() {
  // The fonts kept belong to this thread's font map: made first, it is destroyed after them.
  Context();
  thread_local DigitFonts fonts;
  return fonts;
}

}  // namespace

bool DigitRun(const FontData& font, std::string_view utf8, GlyphRun& run) {
  if (utf8.empty() || utf8.size() > kMaxDigitRun || font.lf.lfUnderline || font.lf.lfStrikeOut) return false;
  for (char c : utf8)
    if (kDigitIndex[uint8_t(c)] < 0) return false;
  return Digits().Run(font, utf8, run);
}

void ShowGlyphRun(cairo_t* cr, const GlyphRun& run, int x, int y) {
  // pango_cairo_show_layout draws its line's glyphs from the top left moved down to the baseline.
  cairo_move_to(cr, x, y + double(run.baseline) / PANGO_SCALE);
  pango_cairo_show_glyph_string(cr, run.font, run.glyphs);
}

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
