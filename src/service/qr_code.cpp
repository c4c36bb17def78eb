/*
 * Turns text into a QR module matrix with libqrencode and draws it two ways: as a greyscale PNG
 * built in memory through libpng, or as terminal lines of half-block characters. Both drawings
 * start from qr_matrix and return an empty string when its size is 0. Each adds the white border
 * of kQrQuietModules modules itself, because the matrix holds only the symbol.
 */
#include "service/qr_code.h"

#include <png.h>
#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <string>

namespace velmora {
namespace {

// This is libpng's output callback. The io pointer is the std::string given to png_set_write_fn,
// so every chunk libpng writes is appended to it in order.
void append_to_string(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// An 8-bit grey PNG of the rows (0 black, 255 white).
std::string grey_png(int width, int height, const std::vector<std::uint8_t>& pixels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return {};
    png_infop info = png_create_info_struct(png);
    std::string out;
    // libpng reports an error by jumping back to this setjmp, which then returns nonzero. The
    // structures are freed and an empty string comes back instead of a partly written PNG.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append_to_string, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(pixels.data() + static_cast<std::size_t>(y) * width));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

QrMatrix qr_matrix(std::string_view text) {
    const std::string zero_ended(text);
    struct Free {
        void operator()(QRcode* code) const { QRcode_free(code); }
    };
    const std::unique_ptr<QRcode, Free> code(
        QRcode_encodeString(zero_ended.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
    QrMatrix matrix;
    if (!code || code->width <= 0) return matrix;
    matrix.size = code->width;
    const std::size_t count = static_cast<std::size_t>(matrix.size) * static_cast<std::size_t>(matrix.size);
    matrix.dark.resize(count);
    // Only bit 0 of each libqrencode data byte marks a dark module.
    for (std::size_t i = 0; i < count; ++i) matrix.dark[i] = (code->data[i] & 1) != 0;
    return matrix;
}

std::string qr_code_png(std::string_view text, int pixels) {
    const QrMatrix matrix = qr_matrix(text);
    if (matrix.size == 0) return {};
    // For a 21-module symbol, modules is 29. With pixels 300 that gives scale 10, side 300 and
    // origin (300−210)/2 = 45. With pixels 20 it gives scale 1, side 29 and origin 4.
    const int modules = matrix.size + 2 * kQrQuietModules;
    // Whole pixels per module keep every edge sharp; what is left over widens the white margin.
    const int scale = std::max(1, pixels / modules);
    const int side = std::max(pixels, modules * scale);
    const int origin = (side - matrix.size * scale) / 2;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(side) * side, 255);
    for (int y = 0; y < matrix.size; ++y) {
        for (int x = 0; x < matrix.size; ++x) {
            if (!matrix.at(x, y)) continue;
            for (int dy = 0; dy < scale; ++dy) {
                // Module (x, y) fills scale rows of scale pixels, offset by origin on both axes.
                std::uint8_t* row = image.data() + static_cast<std::size_t>(origin + y * scale + dy) * side;
                std::fill_n(row + origin + x * scale, scale, 0);
            }
        }
    }
    return grey_png(side, side, image);
}

std::string qr_code_text(std::string_view text, bool colours) {
    const QrMatrix matrix = qr_matrix(text);
    if (matrix.size == 0) return {};
    const int span = matrix.size + 2 * kQrQuietModules;
    auto dark = [&](int x, int y) {
        x -= kQrQuietModules;
        y -= kQrQuietModules;
        return x >= 0 && y >= 0 && x < matrix.size && y < matrix.size && matrix.at(x, y);
    };
    std::string out;
    // Each text line packs rows y and y+1 into one character. A span of 29 gives 15 lines, and the
    // last takes its lower halves from beyond the span, which reads as white.
    for (int y = 0; y < span; y += 2) {
        // The colours are reset before the newline, so they stop at the symbol's edge.
        if (colours) out += "\x1b[30;47m";
        for (int x = 0; x < span; ++x) {
            const bool top = dark(x, y);
            const bool bottom = dark(x, y + 1);  // below the last row: quiet zone
            out += top ? (bottom ? "█" : "▀") : (bottom ? "▄" : " ");
        }
        if (colours) out += "\x1b[0m";
        out += '\n';
    }
    return out;
}

}  // namespace velmora
