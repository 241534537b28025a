/*
 * Decodes PNG, animated PNG, JPEG and GIF bytes into whole-picture frames, and also encodes PNGs,
 * scales surfaces and compares them. DecodeImage picks a decoder from the leading bytes, and
 * LoadImageFile feeds it from disk. The animated formats draw frame after frame onto one running
 * canvas, store clones of it and then apply the frame's disposal before the next. Argb32 pixels
 * are held premultiplied, so PNG decoding multiplies the alpha in while encoding and comparing
 * divide it out. Code that writes through Bits() finishes with MarkDirty so that cairo sees the
 * change.
 */
#include "platform/gfx/Image.h"

#include <cairo.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/win/PlainFile.h"

namespace gfx {

namespace {

// Larger pictures are refused before any pixel memory is taken.
constexpr int64_t kMaxImagePixels = int64_t(1) << 26;
// A PNG with more frame controls than this is refused, whereas a GIF stops at this count and keeps
// its frames.
constexpr int kMaxFrames = 4096;
// Every frame is a whole picture; an animation stops growing once its frames hold this many
// pixels, so that a small file cannot claim gigabytes.
constexpr int64_t kMaxAnimationPixels = int64_t(1) << 26;

bool FrameFits(const Image& image, int64_t w, int64_t h) {
  // Counts the frames already held plus the new one. At 1024 by 1024, 2^20 pixels, 64 frames fit
  // and the 65th does not. The max lets the first frame through whatever the animation limit is.
  return int64_t(image.frames.size() + 1) * w * h <= std::max(kMaxAnimationPixels, w * h);
}

// Returns false so that a decoder can report and leave in one statement; a null error just drops
// the text.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// The sides are tested before they are multiplied, so the product cannot overflow however large
// the claimed sizes are.
bool SizeOk(int64_t w, int64_t h) { return w > 0 && h > 0 && w <= 32767 && h <= 32767 && w * h <= kMaxImagePixels; }

uint32_t Premultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  // Adding 127 rounds to the nearest value: colour 200 at alpha 128 gives (25600 + 127) / 255 =
  // 100. Alpha 0 has already returned 0, so invisible pixels lose their colour.
  auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
}

uint32_t Unpremultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 255 || a == 0) return a == 0 ? 0 : p;
  // Undoes Premultiply up to rounding: 100 at alpha 128 gives (25500 + 64) / 128 = 199, where the
  // colour was 200. The min holds back a colour larger than its alpha, which would spill into the
  // next channel.
  auto div = [a](uint32_t c) { return std::min(255u, (c * 255 + a / 2) / a); };
  return (a << 24) | (div((p >> 16) & 0xFF) << 16) | (div((p >> 8) & 0xFF) << 8) | div(p & 0xFF);
}

// ---- PNG / APNG ---------------------------------------------------------------------------

constexpr uint8_t kPngSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG numbers are big-endian. The bytes are widened before the shift, as a high byte moved up by
// 24 would not fit an int.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
void PutBe32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
  PutBe32(out, uint32_t(size));
  // The checksum covers the type and the data but not the length, so its start is taken after the
  // length is written. That is why the size given to crc32 is the data plus 4.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  PutBe32(out, uint32_t(crc32(0, out.data() + start, uInt(size + 4))));
}

// Decodes a whole PNG stream into premultiplied pixels.
bool DecodePngStill(std::span<const uint8_t> bytes, Surface* out, std::string* error) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()))
    return Fail(error, std::string("PNG: ") + img.message);
  // From here until the finishing read, leaving early has to free img by hand; libpng releases it
  // itself when either read call fails.
  if (!SizeOk(img.width, img.height)) {
    png_image_free(&img);
    return Fail(error, "PNG: picture too large");
  }
  // Blue first in memory is how a 0xAARRGGBB pixel lies on a little-endian machine, so libpng can
  // write straight into the surface. Its alpha is not premultiplied yet; the loop below does that.
  img.format = PNG_FORMAT_BGRA;
  Surface s(int(img.width), int(img.height), PixelFormat::Argb32);
  if (s.IsNull()) {
    png_image_free(&img);
    return Fail(error, "PNG: out of memory");
  }
  uint32_t* bits = s.Bits();
  // A row stride of 0 means tightly packed rows, which matches the single run of Width * Height
  // pixels walked below.
  if (!png_image_finish_read(&img, nullptr, bits, 0, nullptr)) return Fail(error, std::string("PNG: ") + img.message);
  for (size_t i = 0, n = size_t(s.Width()) * s.Height(); i < n; ++i) bits[i] = Premultiply(bits[i]);
  s.MarkDirty();
  *out = std::move(s);
  return true;
}

// One frame control with the data that follows it. The rectangle is in picture coordinates.
// Dispose 1 clears it after showing and 2 brings back what was there before; blend 1 draws over
// the canvas, other values replace.
struct ApngFrame {
  uint32_t w = 0, h = 0, x = 0, y = 0;
  int delayMs = 0;
  uint8_t dispose = 0, blend = 0;
  std::vector<uint8_t> data;  // concatenated image data
};

// Draws a frame's pixels onto the picture: SOURCE replaces, OVER blends (premultiplied).
void Compose(Surface& canvas, const Surface& part, uint32_t x0, uint32_t y0, bool over) {
  // Nothing is clipped here: the caller must have checked that the part, placed at x0 and y0, lies
  // inside the canvas.
  uint32_t* dst = canvas.Bits();
  const uint32_t* src = part.Bits();
  for (int y = 0; y < part.Height(); ++y) {
    uint32_t* d = dst + size_t(y0 + y) * canvas.Width() + x0;
    const uint32_t* s = src + size_t(y) * part.Width();
    for (int x = 0; x < part.Width(); ++x) {
      if (!over) {
        d[x] = s[x];
        continue;
      }
      const uint32_t sa = s[x] >> 24;
      if (sa == 255) d[x] = s[x];
      else if (sa != 0) {
        uint32_t r = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          const uint32_t sc = (s[x] >> shift) & 0xFF, dc = (d[x] >> shift) & 0xFF;
          // Adds the source to what its alpha lets through, for alpha as for the colours. With
          // source alpha 128, a source of 100 over 200 gives 100 + (200 * 127 + 127) / 255 = 200.
          // The min stops a sum above 255 from carrying into the next channel.
          r |= std::min(255u, sc + (dc * (255 - sa) + 127) / 255) << shift;
        }
        d[x] = r;
      }
    }
  }
  canvas.MarkDirty();
}

// Makes the rectangle fully transparent. It must lie inside the canvas.
void ClearRect(Surface& canvas, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
  uint32_t* dst = canvas.Bits();
  for (uint32_t y = y0; y < y0 + h; ++y) std::fill_n(dst + size_t(y) * canvas.Width() + x0, w, 0u);
  canvas.MarkDirty();
}

// Copies the same rectangle at the same place in both surfaces, which has to fit in each; used to
// bring back a saved canvas.
void CopyRect(Surface& to, const Surface& from, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
  uint32_t* d = to.Bits();
  const uint32_t* s = from.Bits();
  for (uint32_t y = y0; y < y0 + h; ++y)
    std::memcpy(d + size_t(y) * to.Width() + x0, s + size_t(y) * from.Width() + x0, w * 4);
  to.MarkDirty();
}

bool DecodePng(std::span<const uint8_t> bytes, Image* image, std::string* error) {
  // Walk the chunks once: an animated PNG has acTL, and frames made of fcTL + IDAT/fdAT.
  std::vector<uint8_t> ihdr;
  std::vector<std::pair<std::string, std::span<const uint8_t>>> shared;  // ancillary chunks before the data
  std::vector<ApngFrame> frames;
  bool animated = false, sawIdat = false, defaultIsFrame = false, sawEnd = false;
  ApngFrame* current = nullptr;
  // Skips the 8 signature bytes. A chunk adds 12 bytes to its data: length, type and checksum, 4
  // each.
  size_t pos = 8;
  while (pos + 12 <= bytes.size()) {
    const uint32_t len = Be32(&bytes[pos]);
    // The loop condition keeps this subtraction from wrapping. A chunk that claims more than is
    // left ends the walk with sawEnd still false.
    if (len > bytes.size() - pos - 12) break;
    const std::string type(reinterpret_cast<const char*>(&bytes[pos + 4]), 4);
    const std::span<const uint8_t> data = bytes.subspan(pos + 8, len);
    pos += 12 + size_t(len);
    if (type == "IHDR") {
      // The fixed length lets the code below read and overwrite the size fields without further
      // checks.
      if (len != 13) return Fail(error, "PNG: bad header");
      ihdr.assign(data.begin(), data.end());
    } else if (type == "acTL") {
      animated = true;
    } else if (type == "fcTL") {
      // The fields read below reach up to byte 25, so the exact length is what keeps them inside
      // the chunk.
      if (len != 26 || frames.size() >= size_t(kMaxFrames)) return Fail(error, "APNG: bad frame control");
      ApngFrame f;
      f.w = Be32(&data[4]);
      f.h = Be32(&data[8]);
      f.x = Be32(&data[12]);
      f.y = Be32(&data[16]);
      const uint16_t num = Be16(&data[20]), den = Be16(&data[22]);
      // The delay is a fraction of a second, and a zero denominator counts as 100: 1/30 gives 33
      // ms, 5/0 gives 50 ms. The largest numerator times 1000 still fits 32 bits.
      f.delayMs = int(uint32_t(num) * 1000 / (den ? den : 100));
      f.dispose = data[24];
      f.blend = data[25];
      // A frame control ahead of the image data makes the still picture the first frame, so its
      // IDAT chunks are collected below.
      if (!sawIdat) defaultIsFrame = true;
      frames.push_back(std::move(f));
      // Taken again after each push_back, because growing the vector moves the frames.
      current = &frames.back();
    } else if (type == "IDAT") {
      sawIdat = true;
      if (current && defaultIsFrame && frames.size() == 1) current->data.insert(current->data.end(), data.begin(), data.end());
    } else if (type == "fdAT") {
      // The first 4 bytes of an fdAT are a sequence number; what remains is plain IDAT content.
      if (current && len >= 4) current->data.insert(current->data.end(), data.begin() + 4, data.end());
    } else if (type == "IEND") {
      sawEnd = true;
      break;
    } else if (!sawIdat) {
      // Kept because palette, transparency and colour chunks apply to all frames and are repeated
      // in each rebuilt PNG. The spans point into the input, so nothing is copied here.
      shared.emplace_back(type, data);  // PLTE, tRNS, gAMA, sRGB, iCCP ...
    }
  }
  // Without a usable animation the untouched stream goes to libpng, which also reports what is
  // wrong with a broken one.
  if (!animated || frames.empty() || ihdr.empty()) {
    Surface still;
    if (!DecodePngStill(bytes, &still, error)) return false;
    image->frames.push_back({std::move(still), 0});
    return true;
  }
  const uint32_t width = Be32(&ihdr[0]), height = Be32(&ihdr[4]);
  if (!SizeOk(width, height)) return Fail(error, "PNG: picture too large");
  Surface canvas(int(width), int(height), PixelFormat::Argb32);
  if (canvas.IsNull()) return Fail(error, "PNG: out of memory");
  for (size_t i = 0; i < frames.size(); ++i) {
    ApngFrame& f = frames[i];
    // Comparing with what is left of the picture avoids x + w, which could wrap in 32 bits. For
    // width 100 and x 90, a frame 20 wide fails as 20 > 10. Testing f.x first keeps the
    // subtraction from wrapping.
    if (f.w == 0 || f.h == 0 || f.x > width || f.y > height || f.w > width - f.x || f.h > height - f.y)
      return Fail(error, "APNG: frame outside the picture");
    if (f.data.empty()) return Fail(error, "APNG: frame without data");
    // Each frame is a PNG of its own: the header with the frame's size, the shared chunks, its data.
    std::vector<uint8_t> png(kPngSig, kPngSig + 8);
    // Bit depth, colour type and the rest of the header stay as in the file; just the first eight
    // bytes, width and height, are replaced.
    std::vector<uint8_t> hdr = ihdr;
    for (int k = 0; k < 4; ++k) {
      hdr[k] = uint8_t(f.w >> (24 - 8 * k));
      hdr[4 + k] = uint8_t(f.h >> (24 - 8 * k));
    }
    PutChunk(png, "IHDR", hdr.data(), hdr.size());
    for (auto& [type, data] : shared) PutChunk(png, type.c_str(), data.data(), data.size());
    PutChunk(png, "IDAT", f.data.data(), f.data.size());
    PutChunk(png, "IEND", nullptr, 0);
    // Checked before the frame's pixels are decoded; the animation ends with the frames it has.
    if (!FrameFits(*image, width, height)) break;
    Surface part;
    if (!DecodePngStill(png, &part, error)) return false;
    Surface before;
    // Before the first frame there is no earlier picture to bring back, so restoring is treated as
    // clearing.
    const uint8_t dispose = (i == 0 && f.dispose == 2) ? 1 : f.dispose;
    // Has to be saved before Compose changes the canvas.
    if (dispose == 2) before = canvas.Clone();
    Compose(canvas, part, f.x, f.y, f.blend == 1);
    if (!(i == 0 && !defaultIsFrame)) image->frames.push_back({canvas.Clone(), f.delayMs});
    // Disposal comes after the clone, so it shapes the canvas for the next frame and not the
    // stored one.
    if (dispose == 1) ClearRect(canvas, f.x, f.y, f.w, f.h);
    else if (dispose == 2) CopyRect(canvas, before, f.x, f.y, f.w, f.h);
  }
  if (image->frames.empty()) return Fail(error, "APNG: no frames");
  // The walk stopped before IEND, so later frames may be missing.
  image->cutShort = !sawEnd;
  return true;
}

// ---- JPEG ---------------------------------------------------------------------------------

struct JpegError {
  // Must stay the first member: libjpeg holds a pointer to it, and the callbacks cast that pointer
  // back to JpegError.
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool cutShort;
};

void JpegExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  // libjpeg does not expect error_exit to return. This lands at the setjmp in DecodeJpegInto, with
  // the text already stored.
  longjmp(err->jump, 1);
}

// Warnings are not shown; the file ending early (libjpeg then shows grey) is remembered.
void JpegQuiet(j_common_ptr cinfo, int level) {
  // Negative levels are warnings, the others trace messages.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegError*>(cinfo->err)->cutShort = true;
}

// libjpeg reports errors by longjmp: this function keeps no object with a destructor, and the
// surface it fills lives in the caller's frame.
bool DecodeJpegInto(std::span<const uint8_t> bytes, Surface* out, char (&message)[JMSG_LENGTH_MAX], bool* cutShort) {
  Surface& s = *out;
  jpeg_decompress_struct cinfo;
  JpegError err;
  // jpeg_std_error fills in the default handlers, so the two replacements have to follow it.
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegExit;
  err.mgr.emit_message = JpegQuiet;
  err.message[0] = 0;
  err.cutShort = false;
  bool cmyk = false;
  // Set before the first call that can fail. An error comes back here with a nonzero value; the
  // message is copied out because err ends with this function.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::memcpy(message, err.message, sizeof message);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  // libjpeg does not turn CMYK into RGB, so these files are read as CMYK and converted by hand
  // below. For the others JCS_EXT_BGRA fills alpha with 255, so no premultiplying is needed.
  cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  // Checked once the header is known and before decompression starts or pixels are allocated.
  if (!SizeOk(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    std::strcpy(message, "picture too large");
    return false;
  }
  jpeg_start_decompress(&cinfo);
  if (!s.Create(int(cinfo.output_width), int(cinfo.output_height), PixelFormat::Argb32)) {
    jpeg_destroy_decompress(&cinfo);
    std::strcpy(message, "out of memory");
    return false;
  }
  {
    uint32_t* bits = s.Bits();
    // Reading a row advances output_scanline, which moves the target pointer on and ends the loop.
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = reinterpret_cast<JSAMPROW>(bits + size_t(cinfo.output_scanline) * s.Width());
      jpeg_read_scanlines(&cinfo, &row, 1);
      if (cmyk) {
        // Adobe writes inverted CMYK; each byte is already (255 - ink).
        uint8_t* p = reinterpret_cast<uint8_t*>(row);
        for (int x = 0; x < s.Width(); ++x, p += 4) {
          // All four bytes are read first because the result goes into the same place, blue first.
          // No cyan ink (255) with black at 128 gives red 255 * 128 / 255 = 128.
          const unsigned c = p[0], m = p[1], y = p[2], k = p[3];
          p[0] = uint8_t(y * k / 255);
          p[1] = uint8_t(m * k / 255);
          p[2] = uint8_t(c * k / 255);
          p[3] = 255;
        }
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  *cutShort = err.cutShort;
  s.MarkDirty();
  return true;
}

bool DecodeJpeg(std::span<const uint8_t> bytes, Image* image, std::string* error) {
  Surface s;
  char message[JMSG_LENGTH_MAX] = {};
  bool cutShort = false;
  if (!DecodeJpegInto(bytes, &s, message, &cutShort)) return Fail(error, std::string("JPEG: ") + message);
  image->frames.push_back({std::move(s), 0});
  image->cutShort = cutShort;
  return true;
}

// ---- GIF ----------------------------------------------------------------------------------

struct GifSource {
  // A view of the caller's bytes, which have to outlive the decoder.
  std::span<const uint8_t> bytes;
  size_t pos = 0;
};

int GifRead(GifFileType* gif, GifByteType* buf, int n) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  // Hands out at most what is left, and giflib takes a short count as a read error. As pos moves
  // on by no more than that, the subtraction cannot wrap.
  const size_t take = std::min(size_t(std::max(n, 0)), src->bytes.size() - src->pos);
  std::memcpy(buf, src->bytes.data() + src->pos, take);
  src->pos += take;
  return int(take);
}

// giflib has no text for some of the codes it sets (a file cut short gives one).
std::string GifReason(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "broken file (code " + std::to_string(code) + ")";
}

// Row of the picture that the i-th row of an interlaced frame fills (four passes).
int InterlacedRow(int i, int height) {
  constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    // Rounds up the number of rows in the pass. For height 10 the passes hold 2, 1, 2 and 5 rows,
    // so i = 3 skips three rows and lands on row 2, the first of the third pass.
    const int rows = height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (i < rows) return kStart[pass] + i * kStep[pass];
    i -= rows;
  }
  return height;
}

// Read record by record, each frame's rows drawn onto the picture as they are decoded: a frame
// that claims a huge size takes no memory for it, and a frame cut short shows the rows that
// arrived, never memory that was not written.
bool DecodeGif(std::span<const uint8_t> bytes, Image* image, std::string* error) {
  GifSource src{bytes, 0};
  int code = 0;
  GifFileType* gif = DGifOpen(&src, GifRead, &code);
  if (!gif) return Fail(error, "GIF: " + GifReason(code));
  // Closes the decoder on all the ways out below, the early returns included.
  struct Closer {
    GifFileType* g;
    ~Closer() {
      int c;
      DGifCloseFile(g, &c);
    }
  } closer{gif};
  constexpr GraphicsControlBlock kNoControl{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  // A control block applies to the one image after it, so it is put back to kNoControl once that
  // frame is stored.
  GraphicsControlBlock gcb = kNoControl;  // of the next frame
  int width = gif->SWidth, height = gif->SHeight;
  Surface canvas;
  std::vector<GifPixelType> row;
  std::string stopped;  // why the file ended early
  while (stopped.empty() && int(image->frames.size()) < kMaxFrames) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
      stopped = GifReason(gif->Error);
      break;
    }
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int function = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &function, &ext) == GIF_ERROR) {
        stopped = GifReason(gif->Error);
        break;
      }
      // The first byte of the block is its length, and the contents follow.
      if (function == GRAPHICS_EXT_FUNC_CODE && ext) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
      // The remaining sub-blocks have to be read, wanted or not, before the next record can be;
      // ext turns null after the last.
      while (ext && stopped.empty())
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) stopped = GifReason(gif->Error);
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) {
      stopped = GifReason(gif->Error);
      break;
    }
    const GifImageDesc& d = gif->Image;
    if (canvas.IsNull()) {
      // A logical screen without a size takes that of the first frame. The canvas is made here, at
      // the first image, and kept for the later ones.
      if (width <= 0 || height <= 0) {
        width = d.Width;
        height = d.Height;
      }
      if (!SizeOk(width, height)) return Fail(error, "GIF: picture too large");
      if (!canvas.Create(width, height, PixelFormat::Argb32)) return Fail(error, "GIF: out of memory");
    }
    // The row buffer takes the frame's own width, even where the frame reaches outside the canvas.
    if (!SizeOk(d.Width, d.Height)) {
      stopped = "bad frame size";
      break;
    }
    if (!FrameFits(*image, width, height)) break;
    // A frame's own palette goes before the shared one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) return Fail(error, "GIF: frame without colours");
    // A frame may reach beyond the logical screen; only the part inside is drawn.
    const int x0 = std::max(0, d.Left), y0 = std::max(0, d.Top);
    // On a screen 100 wide, a frame at 90 that is 20 wide is drawn from x0 = 90 up to x1 = 100. A
    // frame wholly outside leaves x1 at or below x0.
    const int x1 = int(std::min<int64_t>(width, int64_t(d.Left) + d.Width));
    const int y1 = int(std::min<int64_t>(height, int64_t(d.Top) + d.Height));
    Surface before;
    // Saved before any row is drawn, for the restore after the frame is stored.
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) before = canvas.Clone();
    row.resize(size_t(d.Width));
    uint32_t* bits = canvas.Bits();
    for (int i = 0; i < d.Height; ++i) {
      if (DGifGetLine(gif, row.data(), d.Width) == GIF_ERROR) {
        stopped = GifReason(gif->Error);
        break;
      }
      const int y = d.Top + (d.Interlace ? InterlacedRow(i, d.Height) : i);
      // Rows outside the canvas are skipped only after being read, since the compressed data has
      // to be decoded in order.
      if (y < y0 || y >= y1) continue;
      for (int x = x0; x < x1; ++x) {
        const int index = row[size_t(x - d.Left)];
        // A transparent pixel leaves the canvas as it is, and so does an index beyond the palette.
        if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        bits[size_t(y) * width + x] = 0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
      }
    }
    canvas.MarkDirty();
    // The stored frame is the whole canvas, with the rows that arrived if the data broke off. GIF
    // delays count hundredths of a second: 7 becomes 70 ms.
    image->frames.push_back({canvas.Clone(), gcb.DelayTime * 10});
    // The helpers take unsigned sizes and do not clip, so an empty or inverted rectangle must not
    // reach them.
    if (x0 < x1 && y0 < y1) {
      if (gcb.DisposalMode == DISPOSE_BACKGROUND) ClearRect(canvas, x0, y0, x1 - x0, y1 - y0);
      else if (gcb.DisposalMode == DISPOSE_PREVIOUS) CopyRect(canvas, before, x0, y0, x1 - x0, y1 - y0);
    }
    gcb = kNoControl;
  }
  if (image->frames.empty()) return Fail(error, "GIF: " + (stopped.empty() ? std::string("no frames") : stopped));
  // An error after at least one stored frame does not fail the file; it is marked as cut short
  // instead.
  image->cutShort = !stopped.empty();
  return true;
}

}  // namespace

std::optional<Image> DecodeImage(std::span<const uint8_t> bytes, std::string* error) {
  Image image;
  bool ok = false;
  // The content decides the format, not a file name. The length is tested first so that short
  // input is not read past its end.
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSig, 8) == 0) {
    ok = DecodePng(bytes, &image, error);
  } else if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    ok = DecodeJpeg(bytes, &image, error);
  } else if (bytes.size() >= 6 && std::memcmp(bytes.data(), "GIF8", 4) == 0) {
    ok = DecodeGif(bytes, &image, error);
  } else {
    ok = Fail(error, "unknown image format");
  }
  // Frames decoded before a failure are dropped with the image.
  if (!ok) return std::nullopt;
  return image;
}

std::optional<Image> LoadImageFile(const std::string& path, std::string* error) {
  const win::PlainFile file = win::ReadPlainFile(path, win::FileKind::kPicture);
  if (!file) {
    Fail(error, "cannot open " + path + " (" + file.why + ")");
    return std::nullopt;
  }
  return DecodeImage(std::span(reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size()), error);
}

bool EncodePng(const Surface& surface, std::vector<uint8_t>* out) {
  if (surface.IsNull() || !out) return false;
  // The fourth byte of Rgb32 means nothing, so such a surface is written with three bytes per
  // pixel and no alpha.
  const bool alpha = surface.Format() == PixelFormat::Argb32;
  const size_t n = size_t(surface.Width()) * surface.Height();
  const uint32_t* bits = surface.Bits();
  std::vector<uint8_t> pixels(n * (alpha ? 4 : 3));
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = alpha ? Unpremultiply(bits[i]) : bits[i];
    uint8_t* d = &pixels[i * (alpha ? 4 : 3)];
    d[0] = uint8_t(p);
    d[1] = uint8_t(p >> 8);
    d[2] = uint8_t(p >> 16);
    if (alpha) d[3] = uint8_t(p >> 24);
  }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(surface.Width());
  img.height = png_uint_32(surface.Height());
  img.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  png_alloc_size_t size = 0;
  // With no buffer this call just works out the size. The second one writes and updates size, and
  // the last resize trims to it.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, pixels.data(), 0, nullptr)) return false;
  out->resize(size);
  if (!png_image_write_to_memory(&img, out->data(), &size, 0, pixels.data(), 0, nullptr)) return false;
  out->resize(size);
  return true;
}

bool SavePng(const Surface& surface, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!EncodePng(surface, &bytes)) return false;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

Surface ScaleSurface(const Surface& source, int width, int height, bool highQuality) {
  Surface out(width, height, source.Format());
  if (out.IsNull() || source.IsNull()) return out;
  source.Bits();  // flush
  cairo_t* cr = cairo_create(out.Native());
  // Maps the source onto the whole target: 200 pixels shrunk to 50 scale by 0.25. The two
  // directions are independent, so the proportions may change.
  cairo_scale(cr, double(width) / source.Width(), double(height) / source.Height());
  cairo_set_source_surface(cr, source.Native(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), highQuality ? CAIRO_FILTER_GOOD : CAIRO_FILTER_FAST);
  // Repeats the edge pixels outwards; otherwise the filter would mix transparency into the border.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  // Writes colour and alpha as they come instead of blending them over the new surface.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return out;
}

ImageDiff CompareImages(const Surface& a, const Surface& b, int tolerance) {
  ImageDiff d;
  d.sameSize = !a.IsNull() && !b.IsNull() && a.Width() == b.Width() && a.Height() == b.Height();
  if (!d.sameSize) return d;
  // Colour and alpha as a viewer sees them: un-premultiplied, Rgb32 opaque.
  auto plain = [](const Surface& s, uint32_t p) {
    return s.Format() == PixelFormat::Rgb32 ? (p | 0xFF000000u) : Unpremultiply(p);
  };
  const uint32_t* pa = a.Bits();
  const uint32_t* pb = b.Bits();
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      const size_t i = size_t(y) * a.Width() + x;
      const uint32_t ca = plain(a, pa[i]), cb = plain(b, pb[i]);
      if (ca == cb) continue;
      int worst = 0;
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((ca >> shift) & 0xFF) - int((cb >> shift) & 0xFF)));
      // Takes in differences within the tolerance too. A channel 3 apart at tolerance 3 raises
      // maxDelta to 3 but does not count as a differing pixel.
      d.maxDelta = std::max(d.maxDelta, worst);
      // The count is still 0 just at the first pixel over the tolerance, so its place is recorded,
      // going row by row from the top.
      if (worst > tolerance && d.differingPixels++ == 0) {
        d.firstX = x;
        d.firstY = y;
      }
    }
  }
  return d;
}

bool ImagesMatch(const Surface& a, const Surface& b, int tolerance, size_t allowedPixels, std::string* why) {
  // Surfaces of different size, or a null one, never match, whatever allowedPixels says. The
  // explanation is written on failure alone, and why may be null.
  const ImageDiff d = CompareImages(a, b, tolerance);
  if (!d.sameSize) {
    if (why)
      *why = "sizes differ: " + std::to_string(a.Width()) + "x" + std::to_string(a.Height()) + " vs " +
             std::to_string(b.Width()) + "x" + std::to_string(b.Height());
    return false;
  }
  if (d.differingPixels <= allowedPixels) return true;
  if (why)
    *why = std::to_string(d.differingPixels) + " pixels differ by more than " + std::to_string(tolerance) +
           " (largest " + std::to_string(d.maxDelta) + "), first at (" + std::to_string(d.firstX) + ", " +
           std::to_string(d.firstY) + ")";
  return false;
}

}  // namespace gfx
