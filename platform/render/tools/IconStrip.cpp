// zn_icon_strip: a build tool that lays PNG icons side by side into one strip of equal cells and
// writes it as a 32-bit BMP with alpha, the form in which image lists take their pictures from a
// library's resources. Each icon is centred in its cell, scaled down when it is larger; "-" leaves
// a cell empty (transparent).
//
//   zn_icon_strip OUT.bmp CELL_WIDTH CELL_HEIGHT ICON.png|- ...
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "zn_icon_strip: %s\n", message.c_str());
    return 1;
}

void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A top-down BMP with a version 4 header declaring the alpha byte; cairo's premultiplied pixels
// are written straight.
std::vector<uint8_t> EncodeBmp(cairo_surface_t* surface) {
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const uint32_t headerSize = 108, offset = 14 + headerSize;
    const uint32_t imageSize = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4;
    std::vector<uint8_t> out = {'B', 'M'};
    PutLE(out, offset + imageSize, 4);
    PutLE(out, 0, 4);
    PutLE(out, offset, 4);
    PutLE(out, headerSize, 4);
    PutLE(out, static_cast<uint32_t>(width), 4);
    PutLE(out, static_cast<uint32_t>(-height), 4); // top-down
    PutLE(out, 1, 2);
    PutLE(out, 32, 2);
    PutLE(out, 3, 4); // bit fields
    PutLE(out, imageSize, 4);
    PutLE(out, 2835, 4);
    PutLE(out, 2835, 4);
    PutLE(out, 0, 4);
    PutLE(out, 0, 4);
    for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
        PutLE(out, mask, 4);
    PutLE(out, 0x73524742, 4); // "sRGB"
    out.resize(offset, 0);     // end points and gamma unused
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            auto straight = [&](uint32_t c) {
                return a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0;
            };
            out.push_back(static_cast<uint8_t>(straight(p & 0xFF)));
            out.push_back(static_cast<uint8_t>(straight((p >> 8) & 0xFF)));
            out.push_back(static_cast<uint8_t>(straight((p >> 16) & 0xFF)));
            out.push_back(static_cast<uint8_t>(a));
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) return Fail("usage: zn_icon_strip OUT.bmp CELL_WIDTH CELL_HEIGHT ICON.png|- ...");
    const std::string output = argv[1];
    const int cellWidth = std::atoi(argv[2]), cellHeight = std::atoi(argv[3]);
    if (cellWidth <= 0 || cellHeight <= 0) return Fail("cell sizes must be positive");
    const int cells = argc - 4;

    cairo_surface_t* strip = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cellWidth * cells, cellHeight);
    cairo_t* cr = cairo_create(strip);
    for (int i = 0; i < cells; ++i) {
        const std::string file = argv[4 + i];
        if (file == "-") continue;
        cairo_surface_t* icon = cairo_image_surface_create_from_png(file.c_str());
        if (cairo_surface_status(icon) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(icon);
            cairo_destroy(cr);
            cairo_surface_destroy(strip);
            return Fail("cannot read " + file);
        }
        const int w = cairo_image_surface_get_width(icon), h = cairo_image_surface_get_height(icon);
        const double scale =
            std::min({1.0, static_cast<double>(cellWidth) / w, static_cast<double>(cellHeight) / h});
        cairo_save(cr);
        cairo_translate(cr, i * cellWidth + (cellWidth - w * scale) / 2, (cellHeight - h * scale) / 2);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, icon, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(icon);
    }
    cairo_destroy(cr);
    cairo_surface_flush(strip);
    const std::vector<uint8_t> bmp = EncodeBmp(strip);
    cairo_surface_destroy(strip);

    FILE* out = std::fopen(output.c_str(), "wb");
    if (!out) return Fail("cannot write " + output);
    const bool written = std::fwrite(bmp.data(), 1, bmp.size(), out) == bmp.size();
    if (std::fclose(out) != 0 || !written) return Fail("cannot write " + output);
    return 0;
}
