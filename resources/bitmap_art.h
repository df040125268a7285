#pragma once
// The editor's three bitmaps, drawn by rule: the pan field's background and the
// start and end markers. make_bitmaps.cpp writes them as the .bmp files that the
// .rc script embeds; a test checks that the committed files are still these.
// Portable and header-only, so the generator and the tests share one drawing.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corv::art {

struct Rgb {
    uint8_t red, green, blue;
};

// The five colours the bitmaps use, as palette indices of every bitmap.
enum Colour : uint8_t { kBlack = 0, kWhite, kGrey, kGreen, kRed, kColourCount };
constexpr Rgb kPalette[kColourCount] = {
    {0, 0, 0},        // grid lines, letters
    {255, 255, 255},  // field, light edge, marker corners
    {135, 135, 135},  // shaded edge of the sunken frame
    {0, 241, 120},    // start marker
    {240, 0, 0},      // end marker
};

// An 8-bit palette image, rows top to bottom.
struct IndexedImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height palette indices
    uint8_t at(int32_t x, int32_t y) const { return pixels[std::size_t(y * width + x)]; }
    void set(int32_t x, int32_t y, uint8_t c) { pixels[std::size_t(y * width + x)] = c; }
};

// PANNING_AREA, 278 x 278 pixels. The painting puts its corner at client
// (13, 17), so the pan field (client 23..278 by 27..282) covers bitmap pixels
// 10..265 and the centre cross covers pan x 256..259 and pan y 128, 129.
constexpr int32_t kFieldBitmapPx = 278;
constexpr int32_t kEdgeBandPx = 2;                        // sunken frame: grey top/left, white bottom/right
constexpr int32_t kGridLinesPx[] = {2, 68, 204, 275};     // one-pixel lines, columns and rows alike
constexpr int32_t kCentreCrossPx[] = {138, 139};          // the heavier centre cross
constexpr int32_t kLineFirstPx = 2, kLineLastPx = 275;    // every line runs over 2..275

inline IndexedImage panningArea() {
    IndexedImage image{kFieldBitmapPx, kFieldBitmapPx, std::vector<uint8_t>(std::size_t(kFieldBitmapPx * kFieldBitmapPx), kWhite)};
    const int32_t last = kFieldBitmapPx - 1;
    // The frame: the shaded band runs along the top and left up to where the
    // light band of the other edge begins, so both far corners stay light.
    for (int32_t y = 0; y <= last; ++y)
        for (int32_t x = 0; x <= last; ++x) {
            const bool nearEdge = x < kEdgeBandPx || y < kEdgeBandPx;
            const bool farEdge = x > last - kEdgeBandPx || y > last - kEdgeBandPx;
            if (nearEdge && !farEdge) image.set(x, y, kGrey);
        }
    auto line = [&](int32_t at) {
        for (int32_t t = kLineFirstPx; t <= kLineLastPx; ++t) {
            image.set(at, t, kBlack);  // column
            image.set(t, at, kBlack);  // row
        }
    };
    for (int32_t at : kGridLinesPx) line(at);
    for (int32_t at : kCentreCrossPx) line(at);
    return image;
}

// STARTPOINT and ENDPOINT, 15 x 15: a disc of diameter 15 centred on pixel
// (7, 7), white outside it, with a 5 x 7 letter in black on its middle.
constexpr int32_t kMarkerPx = 15;
constexpr int32_t kMarkerCentrePx = 7;  // the painting centres pixel (7, 7) on its point

using Glyph = const char* const[7];
constexpr Glyph kLetterS = {".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."};
constexpr Glyph kLetterE = {"#####", "#....", "#....", "####.", "#....", "#....", "#####"};

inline IndexedImage marker(Colour disc, const Glyph& letter) {
    IndexedImage image{kMarkerPx, kMarkerPx, std::vector<uint8_t>(std::size_t(kMarkerPx * kMarkerPx), kWhite)};
    for (int32_t y = 0; y < kMarkerPx; ++y)
        for (int32_t x = 0; x < kMarkerPx; ++x) {
            // Inside when the distance to the centre is at most 7.5 pixels (in half pixels: 15).
            const int32_t dx = 2 * (x - kMarkerCentrePx), dy = 2 * (y - kMarkerCentrePx);
            if (dx * dx + dy * dy <= kMarkerPx * kMarkerPx) image.set(x, y, disc);
        }
    for (int32_t row = 0; row < 7; ++row)
        for (int32_t col = 0; col < 5; ++col)
            if (letter[row][col] == '#') image.set(kMarkerCentrePx - 2 + col, kMarkerCentrePx - 3 + row, kBlack);
    return image;
}

inline IndexedImage startPoint() { return marker(kGreen, kLetterS); }
inline IndexedImage endPoint() { return marker(kRed, kLetterE); }

// The image as a Windows .bmp file: file header, 40-byte info header, a
// 256-entry palette (unused entries black) and bottom-up rows padded to four
// bytes. A BITMAP resource holds the same bytes without the 14-byte file header.
constexpr int32_t kBmpFileHeaderBytes = 14;

inline std::vector<uint8_t> bmpFile(const IndexedImage& image) {
    const uint32_t strideBytes = uint32_t(image.width + 3) & ~3u;
    const uint32_t paletteBytes = 256 * 4;
    const uint32_t bitsOffset = kBmpFileHeaderBytes + 40 + paletteBytes;
    const uint32_t imageBytes = strideBytes * uint32_t(image.height);
    std::vector<uint8_t> out;
    out.reserve(bitsOffset + imageBytes);
    auto u16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    u32(bitsOffset + imageBytes);
    u32(0);  // two reserved words
    u32(bitsOffset);
    u32(40);  // info header size
    u32(uint32_t(image.width));
    u32(uint32_t(image.height));  // positive: rows bottom-up
    u16(1);                       // planes
    u16(8);                       // bits per pixel
    u32(0);                       // no compression
    u32(imageBytes);
    u32(2835);  // 72 dpi, in pixels per metre
    u32(2835);
    u32(0);  // all 256 palette entries
    u32(0);
    for (uint32_t i = 0; i < 256; ++i) {
        const Rgb c = i < kColourCount ? kPalette[i] : Rgb{0, 0, 0};
        out.push_back(c.blue);
        out.push_back(c.green);
        out.push_back(c.red);
        out.push_back(0);
    }
    for (int32_t y = image.height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < image.width; ++x) out.push_back(image.at(x, y));
        for (uint32_t pad = uint32_t(image.width); pad < strideBytes; ++pad) out.push_back(0);
    }
    return out;
}

// The three bitmaps by resource name and file name, as the .rc script embeds them.
struct NamedBitmap {
    const char* resourceName;
    const char* fileName;
    IndexedImage (*draw)();
};
constexpr NamedBitmap kBitmaps[] = {
    {"PANNING_AREA", "panning_area.bmp", panningArea},
    {"STARTPOINT", "startpoint.bmp", startPoint},
    {"ENDPOINT", "endpoint.bmp", endPoint},
};

}  // namespace corv::art
