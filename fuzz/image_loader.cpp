// BMP images as resources and files hold them. Bytes from outside are loaded or refused, and a
// refused image leaves the bitmap as it was. An input that starts with byte 1 instead describes an
// image (size, depth, row order, alpha header, pixels) that a small writer here encodes: the loader
// gives back every pixel as that description says, and refuses the file cut short by one byte.
#include <cstring>
#include <vector>

#include "FuzzBytes.h"
#include "FuzzCheck.h"
#include "vcl/Graphics.h"

namespace {

void PutLE(std::vector<uint8_t>& out, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

void CheckBuilt(TFuzzBytes in) {
    const int width = 1 + in.Next() % 24, height = 1 + in.Next() % 24;
    const uint8_t style = in.Next();
    const int bpp = style & 1 ? 32 : 24;
    const bool topDown = style & 2;
    const bool alphaHeader = bpp == 32 && (style & 4); // a version 4 header with the standard masks
    const uint32_t headerSize = alphaHeader ? 108 : 40;
    const size_t stride = (static_cast<size_t>(width) * static_cast<size_t>(bpp) + 31) / 32 * 4;
    const size_t offset = 14 + headerSize + (style & 8 ? in.Next() % 16 : 0); // a gap may follow the header
    std::vector<uint8_t> file(offset + stride * static_cast<size_t>(height), 0);
    file[0] = 'B';
    file[1] = 'M';
    PutLE(file, 2, static_cast<uint32_t>(file.size()), 4);
    PutLE(file, 10, static_cast<uint32_t>(offset), 4);
    PutLE(file, 14, headerSize, 4);
    PutLE(file, 18, static_cast<uint32_t>(width), 4);
    PutLE(file, 22, static_cast<uint32_t>(topDown ? -height : height), 4);
    PutLE(file, 26, 1, 2);
    PutLE(file, 28, static_cast<uint32_t>(bpp), 2);
    PutLE(file, 30, alphaHeader ? 3 : 0, 4);
    if (alphaHeader) {
        PutLE(file, 54, 0x00FF0000, 4);
        PutLE(file, 58, 0x0000FF00, 4);
        PutLE(file, 62, 0x000000FF, 4);
        PutLE(file, 66, 0xFF000000, 4);
    }
    std::vector<uint32_t> expected(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t b = in.Next(), g = in.Next(), r = in.Next(), a = bpp == 32 ? in.Next() : 0;
            const size_t row = static_cast<size_t>(topDown ? y : height - 1 - y);
            const size_t p = offset + row * stride + static_cast<size_t>(x) * static_cast<size_t>(bpp / 8);
            file[p] = b;
            file[p + 1] = g;
            file[p + 2] = r;
            if (bpp == 32) file[p + 3] = a;
            // Only a declared alpha channel is kept; any other image is opaque.
            const uint32_t alpha = alphaHeader ? a : 0xFF;
            expected[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                alpha << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        }
    TBitmap bitmap;
    FUZZ_CHECK(bitmap.LoadFromBmp(file), "a well-formed image is refused");
    FUZZ_CHECK(bitmap.Width() == width && bitmap.Height() == height && bitmap.BitsPerPixel() == bpp,
               "the image has another size or depth");
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            FUZZ_CHECK(
                bitmap.Pixel(x, y) ==
                    expected[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)],
                "pixel " + std::to_string(x) + "," + std::to_string(y) + " differs");
    file.pop_back();
    TBitmap cut(2, 2, 0xFF123456);
    FUZZ_CHECK(!cut.LoadFromBmp(file), "an image cut short is taken");
    FUZZ_CHECK(cut.Width() == 2 && cut.Pixel(1, 1) == 0xFF123456, "a refused image changed the bitmap");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] == 1) {
        CheckBuilt({FuzzText(data + 1, size - 1)});
        return 0;
    }
    const std::vector<uint8_t> bytes(data, data + size);
    TBitmap bitmap(3, 2, 0xFF00FF00);
    if (!bitmap.LoadFromBmp(bytes)) {
        FUZZ_CHECK(bitmap.Width() == 3 && bitmap.Height() == 2 && bitmap.Pixel(2, 1) == 0xFF00FF00,
                   "a refused image changed the bitmap");
        return 0;
    }
    FUZZ_CHECK(bitmap.Width() > 0 && bitmap.Height() > 0 &&
                   bitmap.Pixels().size() ==
                       static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(bitmap.Height()),
               "the pixels do not fill the image");
    // Every pixel came from the bytes: an image never holds more pixels than its bytes could give.
    FUZZ_CHECK(bitmap.Pixels().size() * 3 <= size, "the image holds more pixels than its bytes");
    return 0;
}
