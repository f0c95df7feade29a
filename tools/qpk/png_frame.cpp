/*
 * Turns frame pictures and contact sheets into PNG bytes and reads artists' PNGs back as frame
 * pictures, all in memory through libspng. Both encoders fill a context, encode with
 * SPNG_ENCODE_TO_BUFFER and hand the result to Finish, which copies libspng's buffer into the
 * caller's vector and frees it. DecodeFramePng rejects a PNG step by step, before pixels are
 * touched: unreadable header, not indexed, too large, bad palette, an unexpected decoded size.
 * Only then does it unpack the rows at the file's own bit depth into one index per pixel.
 */
#include "png_frame.h"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace qpk {

namespace {

struct CtxDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxDeleter>;

// Chunks are held in memory while a PNG is read: a text or profile chunk of a
// frame has no business being larger than this.
constexpr std::size_t kMaxChunk = 1u << 20;
// Total bytes of chunks held at once while reading, over all chunks.
constexpr std::size_t kMaxChunkCache = 4u << 20;

// libspng leaves the encoded buffer to the caller, who must free() it, on failure as well as
// success.
bool Finish(spng_ctx* ctx, std::vector<std::uint8_t>* png) {
  int error = 0;
  std::size_t length = 0;
  void* buffer = spng_get_png_buffer(ctx, &length, &error);
  if (buffer == nullptr || error != 0) {
    std::free(buffer);
    return false;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  png->assign(bytes, bytes + length);
  std::free(buffer);
  return true;
}

const char* ColourTypeName(int type) {
  switch (type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
      return "greyscale";
    case SPNG_COLOR_TYPE_TRUECOLOR:
      return "truecolour";
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      return "greyscale with alpha";
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
      return "truecolour with alpha";
    default:
      return "of an unknown colour type";
  }
}

// The form every pixel position takes in the messages returned to the user.
std::string Pixel(int x, int y) {
  return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

}  // namespace

// The palette index written is the pixel code itself, so `indices` passes through unchanged. All
// 256 entries are written opaque.
bool EncodeIndexedPng(const IndexedPicture& picture, bool transparent_zero,
                      std::vector<std::uint8_t>* png) {
  Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx || picture.width < 1 || picture.height < 1 ||
      picture.indices.size() !=
          static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
    return false;
  }
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(picture.width);
  ihdr.height = static_cast<std::uint32_t>(picture.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
  spng_plte plte{};
  plte.n_entries = 256;
  for (std::size_t i = 0; i < 256; ++i) {
    plte.entries[i] = {picture.palette[i][0], picture.palette[i][1], picture.palette[i][2], 255};
  }
  spng_trns trns{};
  // A tRNS with one entry makes index 0 alone transparent; the other indices keep full alpha.
  trns.n_type3_entries = 1;
  trns.type3_alpha[0] = 0;
  // The tRNS chunk is set only when asked, so frames whose zero is a real colour stay opaque.
  if (spng_set_ihdr(ctx.get(), &ihdr) != 0 || spng_set_plte(ctx.get(), &plte) != 0 ||
      (transparent_zero && spng_set_trns(ctx.get(), &trns) != 0)) {
    return false;
  }
  if (spng_encode_image(ctx.get(), picture.indices.data(), picture.indices.size(), SPNG_FMT_PNG,
                        SPNG_ENCODE_FINALIZE) != 0) {
    return false;
  }
  return Finish(ctx.get(), png);
}

bool EncodeRgbPng(int width, int height, const std::vector<std::uint8_t>& rgb,
                  std::vector<std::uint8_t>* png) {
  Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  // A size mismatch is refused here rather than letting the encoder read past `rgb`.
  if (!ctx || width < 1 || height < 1 ||
      rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    return false;
  }
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  if (spng_set_ihdr(ctx.get(), &ihdr) != 0 ||
      spng_encode_image(ctx.get(), rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) !=
          0) {
    return false;
  }
  return Finish(ctx.get(), png);
}

std::string DecodeFramePng(const std::uint8_t* data, std::size_t size, IndexedPicture* picture) {
  Ctx ctx(spng_ctx_new(0));
  if (!ctx) {
    return "out of memory";
  }
  // Set before the buffer is parsed, so oversized text or profile chunks fail at once.
  spng_set_chunk_limits(ctx.get(), kMaxChunk, kMaxChunkCache);
  int error = spng_set_png_buffer(ctx.get(), data, size);
  spng_ihdr ihdr{};
  if (error == 0) {
    error = spng_get_ihdr(ctx.get(), &ihdr);
  }
  if (error != 0) {
    return std::string("not a readable PNG (") + spng_strerror(error) + ")";
  }
  if (ihdr.color_type != SPNG_COLOR_TYPE_INDEXED) {
    return std::string("not an indexed-colour PNG: it is ") + ColourTypeName(ihdr.color_type) +
           "; keep the sheet in indexed mode with its own palette";
  }
  // Refused before decoding, so a huge declared size never allocates. A 200 x 50 picture names
  // pixel (127, 0), and a 50 x 200 one names pixel (0, 127).
  if (ihdr.width > kMaxFrameSide || ihdr.height > kMaxFrameSide) {
    const int x = ihdr.width > kMaxFrameSide ? kMaxFrameSide : 0;
    const int y = ihdr.width > kMaxFrameSide ? 0 : kMaxFrameSide;
    return std::to_string(ihdr.width) + " x " + std::to_string(ihdr.height) +
           " pixels: " + Pixel(x, y) + " lies beyond the 127 x 127 a frame can hold";
  }
  spng_plte plte{};
  error = spng_get_plte(ctx.get(), &plte);
  if (error != 0) {
    return std::string("not a readable PNG (") + spng_strerror(error) + ")";
  }
  std::size_t length = 0;
  // SPNG_FMT_PNG keeps the file's bit depth, packed several pixels to a byte below 8 bits; the
  // length must match that packing for the row unpacking below.
  error = spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &length);
  const std::size_t stride = (static_cast<std::size_t>(ihdr.width) * ihdr.bit_depth + 7) / 8;
  if (error != 0 || length != stride * ihdr.height) {
    return "cannot be decoded";
  }
  std::vector<std::uint8_t> packed(length);
  error = spng_decode_image(ctx.get(), packed.data(), packed.size(), SPNG_FMT_PNG, 0);
  if (error != 0) {
    return std::string("damaged image data (") + spng_strerror(error) + ")";
  }
  // A file that stops before its end chunk was cut short on saving or on its
  // way here, even when the pixels happen to be complete.
  error = spng_decode_chunks(ctx.get());
  if (error != 0) {
    return std::string("damaged after the image data (") + spng_strerror(error) + ")";
  }

  IndexedPicture out;
  out.width = static_cast<int>(ihdr.width);
  out.height = static_cast<int>(ihdr.height);
  // An indexed PNG may carry fewer than 256 colours; indices at or past this count are refused
  // below.
  out.palette_size = static_cast<int>(plte.n_entries);
  for (std::size_t i = 0; i < plte.n_entries && i < 256; ++i) {
    out.palette[i] = {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue};
  }
  out.indices.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  const unsigned depth = ihdr.bit_depth;
  const unsigned mask = (1u << depth) - 1;
  for (int y = 0; y < out.height; ++y) {
    const std::uint8_t* row = packed.data() + stride * static_cast<std::size_t>(y);
    for (int x = 0; x < out.width; ++x) {
      const std::size_t bit = static_cast<std::size_t>(x) * depth;
      // Pixels are packed from the high bits down. At depth 2, pixel 5 is bit 10: byte 1, shifted
      // right by 8 - 2 - 2 = 4 and masked with 3.
      const unsigned shift = 8 - depth - static_cast<unsigned>(bit % 8);
      const unsigned index = (row[bit / 8] >> shift) & mask;
      if (static_cast<int>(index) >= out.palette_size) {
        return Pixel(x, y) + ": index " + std::to_string(index) + " lies beyond the palette's " +
               std::to_string(out.palette_size) + " colours";
      }
      out.indices.push_back(static_cast<std::uint8_t>(index));
    }
  }
  *picture = std::move(out);
  return "";
}

}  // namespace qpk
