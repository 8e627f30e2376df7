// xpr.cpp - the client's X window dump printer filter: reads a window dump
// (the XWD format that xwd writes, XY or Z pixmap) on standard input and
// writes a PostScript page on standard output with the image in grey,
// scaled to fit the page, an optional header line above it and an optional
// trailer line below it.  Installed as bin/xpr beside bin/xwd in the tree
// windows' print directory.
//
// Usage: xpr [-device ps|lw] [-rv] [-header text] [-trailer text]
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "etc.h"

namespace {

// The fixed header of a dump: 25 big-endian 32-bit fields.
struct DumpHeader {
    uint32_t headerSize, version, format, depth, width, height, xoffset, byteOrder, bitmapUnit, bitOrder, bitmapPad,
        bitsPerPixel, bytesPerLine, visualClass, redMask, greenMask, blueMask, bitsPerRgb, colormapEntries, ncolors,
        windowWidth, windowHeight, windowX, windowY, borderWidth;
};

struct Color {
    uint32_t pixel;
    uint16_t red, green, blue;
};

uint32_t be32(const unsigned char *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | p[2] << 8 | p[3]; }
uint16_t be16(const unsigned char *p) { return (uint16_t)(p[0] << 8 | p[1]); }

// Reads all of standard input.
std::vector<unsigned char> readAll() {
    std::vector<unsigned char> data;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, stdin)) > 0) data.insert(data.end(), buf, buf + n);
    return data;
}

// Bit x of a scan line of an XY bitmap.
int bitAt(const unsigned char *line, uint32_t x, const DumpHeader &h) {
    uint32_t unitBytes = h.bitmapUnit / 8 ? h.bitmapUnit / 8 : 1;
    uint32_t unit = x / h.bitmapUnit, bit = x % h.bitmapUnit;
    // The position of the bit's byte inside its unit, by the byte order.
    uint32_t byteInUnit = h.bitOrder == 0 ? bit / 8 : (h.bitmapUnit - 1 - bit) / 8;  // 0 LSBFirst
    if (h.byteOrder != 0) byteInUnit = unitBytes - 1 - byteInUnit;  // MSBFirst bytes
    unsigned char b = line[unit * unitBytes + byteInUnit];
    int shift = h.bitOrder == 0 ? (int)(bit % 8) : 7 - (int)(bit % 8);
    return (b >> shift) & 1;
}

// Pixel (x, y) of a Z pixmap of 8, 16, 24 or 32 bits per pixel.
uint32_t zPixel(const unsigned char *data, uint32_t x, uint32_t y, const DumpHeader &h) {
    uint32_t bytes = h.bitsPerPixel / 8;
    const unsigned char *p = data + (size_t)y * h.bytesPerLine + (size_t)x * bytes;
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; i++) v |= (uint32_t)(h.byteOrder == 0 ? p[i] : p[bytes - 1 - i]) << (8 * i);
    return v;
}

// The 8-bit value of a masked channel.
unsigned channel(uint32_t pixel, uint32_t mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) shift++;
    uint32_t max = mask >> shift, v = (pixel & mask) >> shift;
    return (unsigned)(v * 255 / max);
}

// 1 when the header's layout can be read as it says: the header whole, a
// known pixel size and bit order, and scan lines long enough for the
// width, so that no pixel is read from outside its line.
int layoutFits(const DumpHeader &h) {
    if (h.headerSize < 100 || h.byteOrder > 1 || h.bitOrder > 1) return 0;
    uint64_t lineBits = (uint64_t)h.bytesPerLine * 8;
    if (h.format == 1) {
        if (h.bitmapUnit != 8 && h.bitmapUnit != 16 && h.bitmapUnit != 32) return 0;
        if (h.depth == 0 || h.depth > 32) return 0;
        // Whole units cover the width.
        uint64_t units = ((uint64_t)h.width + h.bitmapUnit - 1) / h.bitmapUnit;
        return units * h.bitmapUnit <= lineBits;
    }
    if (h.bitsPerPixel != 8 && h.bitsPerPixel != 16 && h.bitsPerPixel != 24 && h.bitsPerPixel != 32) return 0;
    return (uint64_t)h.width * h.bitsPerPixel <= lineBits;
}

// Appends text as a PostScript string literal.
std::string psString(const std::string &text) {
    std::string s = "(";
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') s += '\\';
        s += c;
    }
    return s + ")";
}

}  // namespace

int main(int argc, char **argv) {
    stdStart();
    std::string device = "ps", header, trailer;
    bool reverse = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-device" && i + 1 < argc)
            device = argv[++i];
        else if (a == "-rv")
            reverse = true;
        else if (a == "-header" && i + 1 < argc)
            header = argv[++i];
        else if (a == "-trailer" && i + 1 < argc)
            trailer = argv[++i];
        else {
            fprintf(stderr, "xpr: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (device != "ps" && device != "lw") {
        fprintf(stderr, "xpr: the device %s is not supported; use ps or lw (PostScript)\n", device.c_str());
        return 2;
    }
    std::vector<unsigned char> d = readAll();
    if (d.size() < 100) return fputs("xpr: the input is not a window dump\n", stderr), 1;
    DumpHeader h;
    uint32_t *f = &h.headerSize;
    for (int i = 0; i < 25; i++) f[i] = be32(&d[i * 4]);
    if (h.version != 7 || h.headerSize > d.size() || (h.format != 1 && h.format != 2) || h.width == 0 ||
        h.height == 0 || h.width > 32767 || h.height > 32767)
        return fputs("xpr: the input is not a window dump of version 7\n", stderr), 1;
    if (!layoutFits(h)) return fputs("xpr: the dump's header does not describe its image\n", stderr), 1;
    size_t at = h.headerSize;
    std::vector<Color> colors;
    for (uint32_t i = 0; i < h.ncolors; i++, at += 12) {
        if (at + 12 > d.size()) return fputs("xpr: the dump's colour table is cut short\n", stderr), 1;
        colors.push_back({be32(&d[at]), be16(&d[at + 4]), be16(&d[at + 6]), be16(&d[at + 8])});
    }
    size_t plane = (size_t)h.bytesPerLine * h.height;
    size_t need = h.format == 1 ? plane * h.depth : plane;
    if (at + need > d.size()) return fputs("xpr: the dump's image is cut short\n", stderr), 1;
    const unsigned char *img = &d[at];
    bool trueColor = h.visualClass == 4 || h.visualClass == 5;
    std::vector<unsigned char> grey((size_t)h.width * h.height);
    for (uint32_t y = 0; y < h.height; y++)
        for (uint32_t x = 0; x < h.width; x++) {
            uint32_t pixel = 0;
            if (h.format == 1) {
                for (uint32_t p = 0; p < h.depth; p++)
                    pixel = pixel << 1 | (uint32_t)bitAt(img + p * plane + (size_t)y * h.bytesPerLine, x, h);
            } else {
                pixel = zPixel(img, x, y, h);
            }
            unsigned r, g, b;
            if (trueColor) {
                r = channel(pixel, h.redMask), g = channel(pixel, h.greenMask), b = channel(pixel, h.blueMask);
            } else {
                r = g = b = pixel ? 0 : 255;
                for (const Color &c : colors)
                    if (c.pixel == pixel) r = c.red >> 8, g = c.green >> 8, b = c.blue >> 8;
            }
            unsigned v = (r * 30 + g * 59 + b * 11) / 100;
            grey[(size_t)y * h.width + x] = (unsigned char)(reverse ? 255 - v : v);
        }
    // A letter page with half-inch margins and room for the two text lines.
    double pageW = 612 - 72, pageH = 792 - 72 - 60;
    double scale = pageW / h.width < pageH / h.height ? pageW / h.width : pageH / h.height;
    if (scale > 2) scale = 2;
    double w = h.width * scale, hh = h.height * scale, x0 = 36 + (pageW - w) / 2, y0 = 36 + 30 + (pageH - hh) / 2;
    printf("%%!PS-Adobe-3.0\n%%%%Pages: 1\n%%%%EndComments\n%%%%Page: 1 1\n");
    printf("/Helvetica findfont 12 scalefont setfont\n");
    if (!header.empty()) printf("36 %d moveto %s show\n", 792 - 36 - 12, psString(header).c_str());
    if (!trailer.empty()) printf("36 36 moveto %s show\n", psString(trailer).c_str());
    printf("gsave\n%.2f %.2f translate %.2f %.2f scale\n/picstr %u string def\n", x0, y0, w, hh, h.width);
    printf("%u %u 8 [%u 0 0 -%u 0 %u] {currentfile picstr readhexstring pop} image\n", h.width, h.height, h.width,
           h.height, h.height);
    for (size_t i = 0; i < grey.size(); i++) printf("%02x%s", grey[i], (i + 1) % 36 == 0 ? "\n" : "");
    printf("\ngrestore\nshowpage\n%%%%EOF\n");
    return stdEnd(0);
}
