// The login code as terminal text and as a picture, checked against the encoder's own module matrix.
#include "service/qr_code.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

const std::string kAddress = "https://passport.example/qrcode/h5/login?oauthKey=8dcaf88a02c770e7328cf7773732e12a";

// The half-block lines read back into module rows (true for dark), after any colour codes are taken out.
std::vector<std::vector<bool>> modules_of(const std::string& text) {
    std::vector<std::vector<bool>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Removes one occurrence per line of each colour code; plain text has none.
        for (const char* code : {"\x1b[30;47m", "\x1b[0m"}) {
            if (const auto at = line.find(code); at != std::string::npos) line.erase(at, std::string(code).size());
        }
        std::vector<bool> top, bottom;
        // A space stands for two light modules. Any other glyph is taken as three UTF-8 bytes: the
        // full block is dark top and bottom, ▀ dark on top only, ▄ dark below only. Each text line
        // therefore yields two module rows.
        for (std::size_t at = 0; at < line.size();) {
            if (line[at] == ' ') {
                top.push_back(false);
                bottom.push_back(false);
                ++at;
                continue;
            }
            const std::string glyph = line.substr(at, 3);
            top.push_back(glyph == "█" || glyph == "▀");
            bottom.push_back(glyph == "█" || glyph == "▄");
            at += 3;
        }
        rows.push_back(top);
        rows.push_back(bottom);
    }
    return rows;
}

TEST(QrCode, TextBlocksShowEveryModuleInsideTheQuietZone) {
    const QrMatrix matrix = qr_matrix(kAddress);
    ASSERT_GT(matrix.size, 20);
    // The matrix plus the quiet zone on both sides.
    const int span = matrix.size + 2 * kQrQuietModules;
    for (const bool colours : {false, true}) {
        SCOPED_TRACE(colours ? "colours" : "plain");
        const std::string text = qr_code_text(kAddress, colours);
        EXPECT_EQ(text.find("\x1b[") != std::string::npos, colours);
        const auto rows = modules_of(text);
        ASSERT_EQ(static_cast<int>(rows.size()), span + 1);  // odd span: the last line's lower half is blank
        for (int y = 0; y <= span; ++y) {
            ASSERT_EQ(static_cast<int>(rows[y].size()), span) << "row " << y;
            for (int x = 0; x < span; ++x) {
                // Moves back by the quiet zone; cells outside the matrix must be light.
                const int mx = x - kQrQuietModules;
                const int my = y - kQrQuietModules;
                const bool inside = mx >= 0 && my >= 0 && mx < matrix.size && my < matrix.size;
                EXPECT_EQ(rows[y][x], inside && matrix.at(mx, my)) << x << "," << y;
            }
        }
    }
}

// Reads width and height as big-endian 32-bit words at bytes 16 and 20, just after the 8-byte PNG
// signature and the IHDR chunk's length and type. Input under 24 bytes gives {0, 0}.
std::pair<int, int> png_size(const std::string& png) {
    auto word = [&png](std::size_t at) {
        int value = 0;
        for (std::size_t i = at; i < at + 4; ++i) value = value * 256 + static_cast<unsigned char>(png[i]);
        return value;
    };
    return png.size() < 24 ? std::pair{0, 0} : std::pair{word(16), word(20)};
}

TEST(QrCode, ThePictureHasTheAskedSizeUnlessTheModulesDoNotFit) {
    const int span = qr_matrix(kAddress).size + 2 * kQrQuietModules;
    EXPECT_EQ(png_size(qr_code_png(kAddress, 176)), std::pair(176, 176));
    EXPECT_EQ(png_size(qr_code_png(kAddress, span)), std::pair(span, span));
    // 10 pixels cannot hold span modules, so the picture grows to span, one pixel per module.
    EXPECT_EQ(png_size(qr_code_png(kAddress, 10)), std::pair(span, span));
    EXPECT_EQ(qr_code_png(kAddress, 176).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// An empty address gives a zero-size matrix and empty text and picture.
TEST(QrCode, AnEmptyAddressGivesNoCode) {
    EXPECT_EQ(qr_matrix("").size, 0);
    EXPECT_EQ(qr_code_png("", 176), "");
    EXPECT_EQ(qr_code_text("", true), "");
}

}  // namespace
}  // namespace velmora
