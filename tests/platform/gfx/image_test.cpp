/*
 * Encodes small known pictures to PNG, animated PNG, GIF and JPEG bytes in memory, decodes them
 * with DecodeImage and checks pixels, delays and error texts. PNG bytes come from EncodePng, and
 * animated PNGs are assembled by cutting such files into chunks and adding frame control chunks
 * around their data. GIF and JPEG files are written with giflib and libjpeg, so the decoder is
 * checked against another writer. The same builders serve the damage tests, which cut or falsify
 * the bytes and expect either a refusal with a reason or a picture marked cutShort. The last tests
 * cover image comparison, scaling and the limit on decoded frames.
 */
#include "platform/gfx/Image.h"
#include "tests/platform/gfx/TestColours.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cstring>

#include "platform/gfx/Canvas.h"

namespace gfx {
namespace {

using namespace test_colours;

// Left half red, top right quarter blue. The bottom right quarter gets colour at alpha 128 only in
// Argb32; in Rgb32 it stays as Clear left it, since that format has no alpha to test.
Surface Picture(PixelFormat f) {
  Surface s(24, 16, f);
  s.Clear();
  CDC dc(&s);
  dc.FillSolidRect(CRect(0, 0, 12, 16), kRed);
  dc.FillSolidRect(CRect(12, 0, 24, 8), kBlue);
  if (f == PixelFormat::Argb32) {
    CBrush half;
    half.CreateSolidBrushAlpha(WithAlpha(RGB(0, 128, 0), 128));
    dc.FillRect(CRect(12, 8, 24, 16), &half);
  }
  return s;
}

// Runs once per pixel format, because only the Argb32 picture has alpha that must survive the
// trip. The tolerance of 2 levels applies to both, with no pixel allowed beyond it.
TEST(ImagePng, EncodeDecodeRoundTrip) {
  for (PixelFormat f : {PixelFormat::Rgb32, PixelFormat::Argb32}) {
    const Surface original = Picture(f);
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodePng(original, &png));
    std::string error;
    auto image = DecodeImage(png, &error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->frames.size(), 1u);
    EXPECT_FALSE(image->IsAnimated());
    std::string why;
    // Half-transparent pixels lose a little to rounding through un-premultiplied bytes.
    EXPECT_TRUE(ImagesMatch(original, image->frames[0].pixels, 2, 0, &why)) << why;
    // Point (20, 12) lies in the half-transparent quarter (x 12 to 23, y 8 to 15). The top byte of
    // the pixel is its alpha, which must come back as exactly 128 although the colour bytes may be
    // rounded.
    if (f == PixelFormat::Argb32) {
      EXPECT_EQ(image->frames[0].pixels.GetPixelA(20, 12) >> 24, 128u);
    }
  }
}

TEST(ImagePng, BrokenInputIsAnErrorNotACrash) {
  std::vector<uint8_t> png;
  ASSERT_TRUE(EncodePng(Picture(PixelFormat::Rgb32), &png));
  // In order: nothing at all, half a PNG signature, a real PNG cut in the middle, bytes with no
  // known signature, a GIF that ends inside its screen size, and a JPEG that ends right after its
  // first markers.
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      {0x89, 'P', 'N', 'G'},
      std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2),
      std::vector<uint8_t>(100, 0xAB),
      {'G', 'I', 'F', '8', '9', 'a', 1, 0},
      {0xFF, 0xD8, 0xFF, 0xE0, 0, 0},
  };
  for (const auto& bytes : inputs) {
    // A fresh string for each input, so that a message left by the previous one cannot pass for
    // this one's reason.
    std::string error;
    EXPECT_FALSE(DecodeImage(bytes, &error)) << bytes.size() << " bytes";
    EXPECT_FALSE(error.empty());
  }
  // A file that cannot be opened must be told apart from one that cannot be decoded, hence the
  // check on the wording and not just on failure.
  std::string error;
  EXPECT_FALSE(LoadImageFile("/nonexistent/x.png", &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

// ---- APNG built from single PNGs ----------------------------------------------------------

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
// Big-endian, as PNG numbers are: 0x00000102 is appended as 00 00 01 02. The shift counter is
// signed, so that going from 0 to -8 ends the loop.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}
// Appends one PNG chunk: length, four-letter type, data, CRC. The length counts the data alone
// while the CRC covers type and data, which is why those two are joined in body first. An empty
// IEND thus takes 12 bytes with a length of 0.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}
// IHDR and concatenated IDAT data of a PNG.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> Split(const std::vector<uint8_t>& png) {
  std::vector<uint8_t> ihdr, idat;
  // Starts behind the 8-byte signature. Each chunk carries 12 bytes besides its data (length, type
  // and CRC), so data begins at pos + 8 and the next chunk at pos + 12 + len. The length is taken
  // as read, so the input must be a whole PNG.
  for (size_t pos = 8; pos + 12 <= png.size();) {
    const uint32_t len = Be32(&png[pos]);
    const std::string type(reinterpret_cast<const char*>(&png[pos + 4]), 4);
    if (type == "IHDR") ihdr.assign(png.begin() + pos + 8, png.begin() + pos + 8 + len);
    // Appended rather than assigned, since a PNG may spread one compressed stream over several
    // IDAT chunks.
    if (type == "IDAT") idat.insert(idat.end(), png.begin() + pos + 8, png.begin() + pos + 8 + len);
    pos += 12 + len;
  }
  return {ihdr, idat};
}
// Builds the 26 data bytes of an fcTL chunk: five 32-bit numbers, the delay as a 16-bit numerator
// and denominator in seconds, then one byte each for disposal and blending. A delay of 1 and 10
// means 100 ms.
std::vector<uint8_t> FrameControl(uint32_t seq, uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint16_t num,
                                  uint16_t den, uint8_t dispose, uint8_t blend) {
  std::vector<uint8_t> d;
  for (uint32_t v : {seq, w, h, x, y}) Put32(d, v);
  d.insert(d.end(), {uint8_t(num >> 8), uint8_t(num), uint8_t(den >> 8), uint8_t(den), dispose, blend});
  return d;
}

// Three frames: red, a blue patch (then cleared), a transparent dot.
std::vector<uint8_t> ThreeFrameApng() {
  // Every frame of an animated PNG is read with the bit depth and colour type of the one IHDR, so
  // all the source pictures use the same pixel format. Only the IHDR of the full picture is
  // written; the sizes of the others come from their fcTL chunks.
  Surface full(8, 8, PixelFormat::Argb32), patch(4, 4, PixelFormat::Argb32);
  full.Fill(kRed);
  patch.Fill(kBlue);
  std::vector<uint8_t> a, b;
  EncodePng(full, &a);
  EncodePng(patch, &b);
  auto [ihdr, data0] = Split(a);
  auto [ihdr2, data1] = Split(b);
  std::vector<uint8_t> apng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Chunk(apng, "IHDR", ihdr);
  // acTL holds two 32-bit numbers: 3 frames, and 0 plays, which means repeat for ever. The frame
  // count must agree with the fcTL chunks that follow.
  Chunk(apng, "acTL", {0, 0, 0, 3, 0, 0, 0, 0});
  // Standing before IDAT, this fcTL makes the main picture the first frame of the animation.
  Chunk(apng, "fcTL", FrameControl(0, 8, 8, 0, 0, 1, 10, 0, 0));  // 100 ms
  Chunk(apng, "IDAT", data0);
  Chunk(apng, "fcTL", FrameControl(1, 4, 4, 2, 2, 50, 0, 1, 1));  // den 0 means 1/100 s; then cleared
  std::vector<uint8_t> fd;
  // Unlike IDAT, an fdAT chunk starts with a sequence number. fcTL and fdAT share one count, so
  // this file runs 0, 1, 2, 3, 4 without a gap, and a new chunk in between means renumbering the
  // rest.
  Put32(fd, 2);
  fd.insert(fd.end(), data1.begin(), data1.end());
  Chunk(apng, "fdAT", fd);
  // One pixel at the origin with blend 0, which replaces what was there. The rest of the third
  // picture therefore shows only what the first two frames and the disposal left behind.
  Chunk(apng, "fcTL", FrameControl(3, 1, 1, 0, 0, 0, 0, 0, 0));
  std::vector<uint8_t> fd2;
  Put32(fd2, 4);
  auto [ihdr3, data2] = Split([] {
    Surface dot(1, 1, PixelFormat::Argb32);
    dot.Clear();
    std::vector<uint8_t> png;
    EncodePng(dot, &png);
    return png;
  }());
  fd2.insert(fd2.end(), data2.begin(), data2.end());
  Chunk(apng, "fdAT", fd2);
  Chunk(apng, "IEND", {});
  return apng;
}

// The patch is 4 x 4 at (2, 2), so it covers 2 to 5 both ways: (3, 3) lies inside it, (0, 0) and
// (7, 7) outside. These points tell the patch, its disposal and the untouched red apart.
TEST(ImageApng, FramesAreComposedWithTheirDelays) {
  std::string error;
  auto image = DecodeImage(ThreeFrameApng(), &error);
  ASSERT_TRUE(image) << error;
  ASSERT_EQ(image->frames.size(), 3u);
  EXPECT_EQ(image->frames[0].delayMs, 100);
  EXPECT_EQ(image->frames[1].delayMs, 500);
  EXPECT_EQ(image->frames[1].pixels.GetPixel(3, 3), kBlue);
  EXPECT_EQ(image->frames[1].pixels.GetPixel(0, 0), kRed);
  // Frame 2 disposed to transparent; frame 3 blends a transparent dot over it.
  EXPECT_EQ(image->frames[2].pixels.GetPixelA(3, 3), 0u);
  // Disposal clears the patch's own rectangle, not the whole picture, so the red of the first
  // frame is still here.
  EXPECT_EQ(image->frames[2].pixels.GetPixel(7, 7), kRed);
}

TEST(ImageApng, FrameOutsideThePictureIsRefused) {
  Surface full(4, 4, PixelFormat::Argb32);
  full.Fill(kRed);
  std::vector<uint8_t> a;
  ASSERT_TRUE(EncodePng(full, &a));
  auto [ihdr, data] = Split(a);
  std::vector<uint8_t> apng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Chunk(apng, "IHDR", ihdr);
  Chunk(apng, "acTL", {0, 0, 0, 1, 0, 0, 0, 0});
  // The x offset is chosen to wrap: 0xFFFFFFFE + 4 is 2 in 32 bits, which would pass a test
  // against the width of 4. The frame is refused only if the sum is made without overflow.
  Chunk(apng, "fcTL", FrameControl(0, 4, 4, 0xFFFFFFFE, 0, 1, 10, 0, 0));
  Chunk(apng, "IDAT", data);
  Chunk(apng, "IEND", {});
  std::string error;
  EXPECT_FALSE(DecodeImage(apng, &error));
  EXPECT_NE(error.find("outside"), std::string::npos) << error;
}

// ---- GIF written with giflib ---------------------------------------------------------------

int WriteToVector(GifFileType* gif, const GifByteType* data, int n) {
  // giflib passes on the pointer given to EGifOpen as UserData. It counts a return value other
  // than n as a failed write, so the full length is returned.
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// Two frames on a 6x4 screen: a red full frame (200 ms, restore to background), then a 2x2 blue
// patch at (1, 1) whose colour 0 is transparent (50 ms).
std::vector<uint8_t> TwoFrameGif(int secondLeft = 1) {
  // The encoder holds a pointer to this vector and writes to it up to EGifSpew, so it has to
  // outlive the encoder.
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &err);
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
  // GifMakeMapObject takes only a power of two as the number of colours.
  ColorMapObject* map = GifMakeMapObject(4, colours);
  gif->SWidth = 6;
  gif->SHeight = 4;
  gif->SColorResolution = 8;
  gif->SBackGroundColor = 0;
  gif->SColorMap = map;
  struct FrameSpec {
    int left, top, w, h, colour, delay, disposal, transparent;
  };
  // GIF delays count hundredths of a second: 20 becomes 200 ms and 5 becomes 50 ms.
  const FrameSpec specs[] = {{0, 0, 6, 4, 1, 20, DISPOSE_BACKGROUND, NO_TRANSPARENT_COLOR},
                             {secondLeft, 1, 2, 2, 2, 5, DISPOSE_DO_NOT, 0}};
  for (const FrameSpec& f : specs) {
    // Adds an empty frame to gif->SavedImages and raises ImageCount. The array may move when it
    // grows, so img must not be kept past this round of the loop.
    SavedImage* img = GifMakeSavedImage(gif, nullptr);
    img->ImageDesc = GifImageDesc{f.left, f.top, f.w, f.h, false, nullptr};
    // Taken with malloc to match the free below; giflib's structures are plain C memory.
    img->RasterBits = static_cast<GifByteType*>(malloc(size_t(f.w) * f.h));
    memset(img->RasterBits, f.colour, size_t(f.w) * f.h);
    if (f.transparent == 0) img->RasterBits[0] = 0;  // top-left pixel of the patch transparent
    GraphicsControlBlock gcb{f.disposal, false, f.delay, f.transparent};
    EGifGCBToSavedExtension(&gcb, gif, gif->ImageCount - 1);
  }
  // EGifSpew closes the file but leaves the frames and our colour map to us.
  SavedImage* saved = gif->SavedImages;
  // The array and the count are read beforehand because gif itself no longer exists once EGifSpew
  // has closed it.
  const int count = gif->ImageCount;
  EGifSpew(gif);
  for (int i = 0; i < count; ++i) {
    free(saved[i].RasterBits);
    // The graphics control block of each frame was stored as an extension that giflib allocated,
    // so it needs its own release besides the pixels.
    GifFreeExtensions(&saved[i].ExtensionBlockCount, &saved[i].ExtensionBlocks);
  }
  free(saved);
  GifFreeMapObject(map);
  return out;
}

TEST(ImageGif, FramesDelaysDisposalAndTransparency) {
  std::string error;
  auto image = DecodeImage(TwoFrameGif(), &error);
  ASSERT_TRUE(image) << error;
  ASSERT_EQ(image->frames.size(), 2u);
  EXPECT_EQ(image->Width(), 6);
  EXPECT_EQ(image->Height(), 4);
  EXPECT_EQ(image->frames[0].delayMs, 200);
  EXPECT_EQ(image->frames[1].delayMs, 50);
  EXPECT_EQ(image->frames[0].pixels.GetPixel(5, 3), kRed);
  // The second frame starts from a cleared screen, since the first is disposed to background. Its
  // patch covers (1, 1) to (2, 2) with the first pixel transparent, so (2, 2) is blue while (1, 1)
  // and all outside the patch have alpha 0.
  const Surface& second = image->frames[1].pixels;
  EXPECT_EQ(second.GetPixel(2, 2), kBlue);
  EXPECT_EQ(second.GetPixelA(1, 1), 0u) << "transparent index over a cleared background";
  EXPECT_EQ(second.GetPixelA(5, 3), 0u) << "the first frame was disposed to background";
}

TEST(ImageGif, FrameReachingPastTheScreenIsCut) {
  std::string error;
  // At left 5 the patch covers columns 5 and 6, but the screen ends at column 5. Row 2 is checked
  // because the patch's pixel in row 1 of that column is its transparent one.
  auto image = DecodeImage(TwoFrameGif(5), &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->frames[1].pixels.GetPixel(5, 2), kBlue);
}

// One 3 x 11 frame whose rows take colours 1, 2, 3, 1, ... (enough rows for all four passes of
// an interlaced file).
std::vector<uint8_t> StripedGif(bool interlaced) {
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &err);
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  gif->SWidth = 3;
  gif->SHeight = 11;
  gif->SColorResolution = 8;
  gif->SColorMap = map;
  SavedImage* img = GifMakeSavedImage(gif, nullptr);
  img->ImageDesc = GifImageDesc{0, 0, 3, 11, interlaced, nullptr};
  img->RasterBits = static_cast<GifByteType*>(malloc(3 * 11));
  // i / 3 is the row, so row 3 gets colour 1 again. The rows are given in display order for both
  // kinds of file; for an interlaced one EGifSpew writes them in passes: 0 and 8, then 4, then 2,
  // 6 and 10, then the odd rows.
  for (int i = 0; i < 3 * 11; ++i) img->RasterBits[i] = GifByteType(1 + (i / 3) % 3);
  SavedImage* saved = gif->SavedImages;
  EGifSpew(gif);
  free(saved[0].RasterBits);
  free(saved);
  GifFreeMapObject(map);
  return out;
}

// Both files must decode to the same stripes. Neighbouring rows differ in colour, so rows left in
// file order would show up at once.
TEST(ImageGif, InterlacedRowsLandWhereTheyBelong) {
  const COLORREF byRow[] = {kRed, kBlue, RGB(0, 255, 0)};
  for (bool interlaced : {false, true}) {
    std::string error;
    auto image = DecodeImage(StripedGif(interlaced), &error);
    ASSERT_TRUE(image) << error;
    for (int y = 0; y < 11; ++y) EXPECT_EQ(image->frames[0].pixels.GetPixel(1, y), byRow[y % 3]) << "row " << y << (interlaced ? " interlaced" : "");
  }
}

// Files from the network that are not whole GIFs: each is an error with a reason, never a crash
// and never a huge allocation.
TEST(ImageGif, BrokenFilesAreRefusedWithAReason) {
  using Bytes = std::vector<uint8_t>;
  // giflib's error text can be null for a code it does not know, which the first case provokes.
  // The 65535 x 65535 frame would need some 17 GB at 4 bytes a pixel, so its size must not be
  // believed before its data is seen.
  const std::pair<const char*, Bytes> cases[] = {
      {"an error code giflib has no text for",
       Bytes{'G', 'I', 'F', '8', '9', 'a', 0xf9, 0x04, 0x0c, 0x05, 0x00, 0x00, 0x00, 0x2c, 0x01, 0x00,
             0x01, 0x31, 0x01, 0x00, 0x01, 0x00, 0x00}},
      {"cut inside the screen descriptor", Bytes{'G', 'I', 'F', '8', '9', 'a', 0x01}},
      {"a 65535 x 65535 frame in 30 bytes",
       Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
             0x2c, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 2, 2, 0x44, 0x01, 0, 0x3b}},
      {"no frame at all", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3b}},
  };
  for (const auto& [name, bytes] : cases) {
    std::string error;
    EXPECT_FALSE(DecodeImage(bytes, &error)) << name;
    // rfind from position 0 tests for a prefix. The prefix has 5 characters, so a longer message
    // means that a reason follows it.
    EXPECT_EQ(error.rfind("GIF: ", 0), 0u) << name << ": " << error;
    EXPECT_GT(error.size(), 5u) << name;
  }
}

// A frame cut short shows the rows that arrived over what was there; no pixel comes from
// anywhere else.
TEST(ImageGif, FrameCutShortShowsOnlyWhatArrived) {
  std::vector<uint8_t> cut = TwoFrameGif();
  cut.resize(cut.size() - 3);  // the trailer, the block end and the last byte of pixel data
  std::string error;
  auto image = DecodeImage(cut, &error);
  ASSERT_TRUE(image) << error;
  ASSERT_EQ(image->frames.size(), 2u);
  EXPECT_EQ(image->frames[0].pixels.GetPixel(5, 3), kRed);
  const Surface& second = image->frames[1].pixels;
  // After the first frame's disposal a pixel can only be transparent or the patch's blue. Any
  // other value would come from memory that was never filled.
  for (int y = 0; y < second.Height(); ++y)
    for (int x = 0; x < second.Width(); ++x)
      EXPECT_TRUE(second.GetPixelA(x, y) == 0 || second.GetPixel(x, y) == kBlue) << x << "," << y;
}

// ---- JPEG written with libjpeg ------------------------------------------------------------

std::vector<uint8_t> Jpeg(const Surface& s) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The standard error handler ends the process on a fatal error, so the calls below return no
  // status to check.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // With a null pointer and size 0, jpeg_mem_dest allocates and grows the buffer itself. Both
  // variables are final only after jpeg_finish_compress, and the buffer is then the caller's to
  // free.
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(s.Width());
  c.image_height = JDIMENSION(s.Height());
  c.input_components = 4;
  // Blue, green, red and an unused byte: the order of a 32-bit pixel in memory on a little-endian
  // machine. It must be set before jpeg_set_defaults, which picks the file's colour space from it.
  c.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // Rows follow each other without padding, Width() pixels apart. The cast only satisfies
    // libjpeg's non-const row type; compressing reads the pixels.
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(s.Bits()) + size_t(c.next_scanline) * s.Width());
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  free(mem);
  return out;
}

TEST(ImageJpeg, DecodesWithinJpegLoss) {
  Surface original(32, 16);
  original.Fill(RGB(200, 40, 40));
  CDC dc(&original);
  dc.FillSolidRect(CRect(16, 0, 32, 16), RGB(30, 60, 220));
  std::vector<uint8_t> bytes = Jpeg(original);
  std::string error;
  auto image = DecodeImage(bytes, &error);
  ASSERT_TRUE(image) << error;
  std::string why;
  // Away from the colour edge a quality-95 JPEG stays within a few levels.
  Surface left(8, 8), right(8, 8);
  CDC l(&left), r(&right);
  CDC src(const_cast<Surface*>(&image->frames[0].pixels));
  // The colours meet at x = 16. The two samples cover x 2 to 9 and 22 to 29, so neither touches
  // the blurred edge.
  l.BitBlt(0, 0, 8, 8, &src, 2, 4);
  r.BitBlt(0, 0, 8, 8, &src, 22, 4);
  Surface expectL(8, 8), expectR(8, 8);
  expectL.Fill(RGB(200, 40, 40));
  expectR.Fill(RGB(30, 60, 220));
  EXPECT_TRUE(ImagesMatch(left, expectL, 8, 0, &why)) << why;
  EXPECT_TRUE(ImagesMatch(right, expectR, 8, 0, &why)) << why;
  // Cut short, the same file is an error.
  bytes.resize(bytes.size() / 3);
  // A third of this file is refused, whereas two thirds of the busier picture in ImageCutShort
  // still decode.
  EXPECT_FALSE(DecodeImage(bytes, &error));
}

// A file that ends before its picture does shows what arrived where the format allows it, and
// says so: such a file is no picture to keep (the image cache fetches it again).
TEST(ImageCutShort, AFileEndingEarlyIsToldOrRefused) {
  Surface noise(64, 64);
  CDC dc(&noise);
  // 256 blocks of changing colours give the JPEG a good deal of pixel data, so that a cut at two
  // thirds falls inside it and part of the picture can still be shown.
  for (int y = 0; y < 64; y += 4)
    for (int x = 0; x < 64; x += 4) dc.FillSolidRect(CRect(x, y, x + 4, y + 4), RGB(x * 4, y * 4, (x * y) & 0xFF));
  std::vector<uint8_t> png;
  ASSERT_TRUE(EncodePng(Picture(PixelFormat::Rgb32), &png));
  // An IEND chunk is 12 bytes long, so cutting 12 removes just the end mark of the animation,
  // while cutting 20 from the PNG also reaches into the chunk before it. Some builders are called
  // once for the bytes and again for the size, so they must give the same file each time.
  const struct {
    const char* name;
    std::vector<uint8_t> whole;
    size_t cutTo;    // bytes kept of the cut copy
    bool shownCut;  // the cut copy still decodes (what arrived)
  } cases[] = {
      {"PNG", png, png.size() - 20, false},
      {"animated PNG without its end", ThreeFrameApng(), ThreeFrameApng().size() - 12, true},
      {"GIF", TwoFrameGif(), TwoFrameGif().size() - 3, true},
      {"JPEG", Jpeg(noise), Jpeg(noise).size() * 2 / 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto whole = DecodeImage(c.whole, &error);
    ASSERT_TRUE(whole) << error;
    EXPECT_FALSE(whole->cutShort) << "a whole file is taken for one cut short";
    const std::vector<uint8_t> cut(c.whole.begin(), c.whole.begin() + static_cast<std::ptrdiff_t>(c.cutTo));
    auto shown = DecodeImage(cut, &error);
    // Being shown and being refused are both fixed per format here: a change in either direction
    // fails.
    ASSERT_EQ(shown.has_value(), c.shownCut) << error;
    if (shown) {
      EXPECT_TRUE(shown->cutShort) << "a file cut short is taken for a whole one";
    }
  }
}

TEST(ImageCompare, ReportsSizeAndWhereItDiffers) {
  Surface a(4, 4), b(4, 4), c(5, 4);
  a.Fill(RGB(100, 100, 100));
  b.Fill(RGB(100, 100, 100));
  // One channel of one pixel differs by 10. A tolerance of 10 therefore accepts the pair and 9
  // does not, which shows that the limit is inclusive.
  CDC(&b).SetPixel(2, 3, RGB(100, 110, 100));
  std::string why;
  EXPECT_TRUE(ImagesMatch(a, b, 10, 0, &why));
  EXPECT_FALSE(ImagesMatch(a, b, 9, 0, &why));
  EXPECT_NE(why.find("(2, 3)"), std::string::npos) << why;
  // The last number is how many pixels may exceed the tolerance: with tolerance 0 the one
  // differing pixel is still allowed.
  EXPECT_TRUE(ImagesMatch(a, b, 0, 1));
  // Even the widest tolerance and an allowance larger than the picture must not let different
  // sizes match.
  EXPECT_FALSE(ImagesMatch(a, c, 255, 100, &why));
  EXPECT_NE(why.find("sizes differ"), std::string::npos);
  const ImageDiff d = CompareImages(a, b, 0);
  EXPECT_EQ(d.maxDelta, 10);
  EXPECT_EQ(d.differingPixels, 1u);
}

TEST(ImageScale, ScaleKeepsFormatAndColour) {
  Surface s(10, 10);
  s.Fill(kRed);
  // The two sides are scaled by different factors, so no aspect ratio is kept. A target side of 0
  // gives a null surface instead of a failure elsewhere.
  Surface t = ScaleSurface(s, 3, 7);
  ASSERT_FALSE(t.IsNull());
  EXPECT_EQ(t.Width(), 3);
  EXPECT_EQ(t.GetPixel(1, 6), kRed);
  EXPECT_TRUE(ScaleSurface(s, 0, 5).IsNull());
}

}  // namespace
}  // namespace gfx

namespace gfx {
namespace {

TEST(ImageGif, ManyLargeFramesStopAtTheMemoryBudget) {
  // 2000 frames of 1000x1000 would be 8 GB decoded; the decoder keeps what fits in its budget.
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &err);
  GifColorType colours[2] = {{0, 0, 0}, {255, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  gif->SWidth = 1000;
  gif->SHeight = 1000;
  gif->SColorResolution = 1;
  gif->SColorMap = map;
  for (int i = 0; i < 2000; ++i) {
    SavedImage* img = GifMakeSavedImage(gif, nullptr);
    // Each frame is a single pixel, which keeps the file small, but is composed onto the whole
    // 1000 x 1000 screen when decoded.
    img->ImageDesc = GifImageDesc{0, 0, 1, 1, false, nullptr};
    img->RasterBits = static_cast<GifByteType*>(malloc(1));
    img->RasterBits[0] = 1;
  }
  SavedImage* saved = gif->SavedImages;
  const int count = gif->ImageCount;
  EGifSpew(gif);
  for (int i = 0; i < count; ++i) free(saved[i].RasterBits);
  free(saved);
  GifFreeMapObject(map);

  std::string error;
  auto image = DecodeImage(out, &error);
  ASSERT_TRUE(image) << error;
  EXPECT_GT(image->frames.size(), 10u);
  // The limit of 2^26 is 67,108,864 pixels, which leaves room for at most 67 of these frames. The
  // lower bound above makes sure that the decoder keeps a useful part and does not just give up
  // early.
  EXPECT_LE(image->frames.size() * 1000 * 1000, size_t(1) << 26);
}

}  // namespace
}  // namespace gfx
