#pragma once
// The login address as a QR code (error correction level L): as a picture for the login page and as text blocks
// for a terminal.
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The symbol's modules, row by row, true for dark; size 0 when the text cannot be encoded (an empty text).
struct QrMatrix {
    int size = 0;
    std::vector<bool> dark;

    bool at(int x, int y) const { return dark[static_cast<std::size_t>(y * size + x)]; }
};

QrMatrix qr_matrix(std::string_view text);

// Modules every scanner wants around the symbol.
inline constexpr int kQrQuietModules = 4;

// A square PNG of `pixels` × `pixels`: black modules of whole pixels on white, as large as fits with the quiet
// zone, centred. A box too small for one pixel per module gets the smallest picture that holds them instead.
// Empty when the text cannot be encoded.
std::string qr_code_png(std::string_view text, int pixels);

// The symbol with its quiet zone as lines of half blocks ("▀", "▄", "█", " "), two module rows per line, dark
// modules drawn in the foreground. With `colours`, every line forces black on white, so the code reads the same
// on a dark terminal. Empty when the text cannot be encoded.
std::string qr_code_text(std::string_view text, bool colours);

}  // namespace velmora
