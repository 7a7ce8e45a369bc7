// Loading the part images into textures: a BMP with white transparent, a PNG of any kind with
// its alpha, and the files that cannot be used.
#include "app.h"
#include "images.h"
#include "options.h"
#include "parts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A PNG file written by hand, so that every colour type and depth can be made: the pixels go
// into stored (uncompressed) deflate blocks.
struct Png {
    // The whole file as built so far: the 8-byte signature, then each chunk in the order it was
    // added.
    std::vector<Uint8> bytes;

    // A bitwise CRC, one bit at a time with no table. It starts from all ones and returns the
    // register uninverted, so chunk() XORs the result with 0xFFFFFFFF before storing it.
    static Uint32 crc(const Uint8 *data, size_t size, Uint32 c = 0xFFFFFFFF) {
        for (size_t i = 0; i < size; i++) {
            c ^= data[i];
            for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
        }
        return c;
    }

    // Appends x big-endian, highest byte first, as PNG stores every length and size.
    void be32(std::vector<Uint8> &v, Uint32 x) {
        for (int shift = 24; shift >= 0; shift -= 8) v.push_back((Uint8)(x >> shift));
    }

    // The length counts only the data. The check covers the four type bytes and the data but not
    // the length, which is why body is built apart from bytes.
    void chunk(const char *type, const std::vector<Uint8> &data) {
        be32(bytes, (Uint32)data.size());
        std::vector<Uint8> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        bytes.insert(bytes.end(), body.begin(), body.end());
        be32(bytes, crc(body.data(), body.size()) ^ 0xFFFFFFFF);
    }

    // `rows` holds each row's bytes without the filter byte.
    Png(int w, int h, int depth, int type, const std::vector<std::vector<Uint8>> &rows,
        const std::vector<Uint8> &palette = {}, const std::vector<Uint8> &trns = {}) {
        bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        std::vector<Uint8> ihdr;
        be32(ihdr, w);
        be32(ihdr, h);
        // After width and height come bit depth and colour type, then compression, filter and
        // interlace methods, all 0.
        ihdr.insert(ihdr.end(), {(Uint8)depth, (Uint8)type, 0, 0, 0});
        chunk("IHDR", ihdr);
        // PLTE and tRNS are written only when given, and always before the image data, as PNG
        // orders them.
        if (!palette.empty()) chunk("PLTE", palette);
        if (!trns.empty()) chunk("tRNS", trns);
        std::vector<Uint8> raw;
        for (const auto &row : rows) {
            raw.push_back(0); // no filter
            raw.insert(raw.end(), row.begin(), row.end());
        }
        // A zlib stream holding one stored deflate block flagged final, with its length and the
        // length's complement, each 16 bits little-endian. Only the low 16 bits of raw.size() fit,
        // so the filtered rows must stay under 65536 bytes; the images here are a few bytes.
        std::vector<Uint8> z = {0x78,
                                0x01,
                                1,
                                (Uint8)raw.size(),
                                (Uint8)(raw.size() >> 8),
                                (Uint8)~raw.size(),
                                (Uint8)(~raw.size() >> 8)};
        z.insert(z.end(), raw.begin(), raw.end());
        // Adler-32 of the uncompressed bytes, the zlib trailer. a is 1 plus the byte sum and b the
        // sum of every a, both modulo 65521, stored big-endian as b then a.
        Uint32 a = 1, b = 0;
        for (Uint8 byte : raw) a = (a + byte) % 65521, b = (b + a) % 65521;
        be32(z, b << 16 | a);
        chunk("IDAT", z);
        // IEND carries no data, so it takes 12 bytes: length, type and check.
        chunk("IEND", {});
    }
};

// A software renderer stands in for the window's.
class LoadTexture : public testing::Test {
  protected:
    // The surface the software renderer draws into; pixel() reads the drawn frame back from it.
    SDL_Surface *target = nullptr;
    std::string dir;

    // window is a global, and its renderer is what loadtexture is given. It is zeroed here and
    // again after teardown, so no test sees a renderer another test destroyed.
    void SetUp() override {
        memset(&window, 0, sizeof window);
        // 64 x 64 ARGB8888, so each pixel is one 32-bit word for pixel() to read.
        target = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(target, nullptr);
        window.renderer = SDL_CreateSoftwareRenderer(target);
        ASSERT_NE(window.renderer, nullptr) << SDL_GetError();
        char templ[] = "/tmp/loadtextureXXXXXX";
        // mkdtemp replaces the six X's and creates the folder; dir keeps the resulting name.
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }

    void TearDown() override {
        // Only files handed out by path() are removed. rmdir then succeeds only if nothing else
        // was left in dir.
        for (const std::string &f : files) remove(f.c_str());
        rmdir(dir.c_str());
        if (window.renderer) SDL_DestroyRenderer(window.renderer);
        if (target) SDL_FreeSurface(target);
        memset(&window, 0, sizeof window);
    }

    // Every path handed out. The same name can appear more than once, since the PNG tests reuse
    // part.png and removing it twice does no harm.
    std::vector<std::string> files;

    // Registers the file for removal in TearDown before anything is written to it.
    std::string path(const char *name) {
        files.push_back(dir + "/" + name);
        return files.back();
    }

    // A 5 x 3 image: white, pure red, off-white (254, 255, 255) and dark blue pixels.
    std::string writebmp(const char *name, Uint32 format) {
        // White fills everything first, then red and off-white cover columns 1 and 2 over all
        // three rows, and dark blue covers columns 3 and 4 on row 1 only.
        SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, 5, 3, 32, format);
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 255, 255));
        SDL_Rect red = {1, 0, 1, 3}, offwhite = {2, 0, 1, 3}, blue = {3, 1, 2, 1};
        SDL_FillRect(s, &red, SDL_MapRGB(s->format, 255, 0, 0));
        SDL_FillRect(s, &offwhite, SDL_MapRGB(s->format, 254, 255, 255));
        SDL_FillRect(s, &blue, SDL_MapRGB(s->format, 0, 0, 90));
        std::string p = path(name);
        EXPECT_EQ(SDL_SaveBMP(s, p.c_str()), 0) << SDL_GetError();
        SDL_FreeSurface(s);
        return p;
    }

    // Reads the BMP info header's bits-per-pixel field, two bytes little-endian at offset 28, or
    // -1 for a file shorter than 30 bytes. The BMP test uses it to prove that each case's file
    // really has the depth it names.
    int bitsperpixel(const std::string &p) {
        FILE *f = fopen(p.c_str(), "rb");
        unsigned char header[30] = {};
        size_t got = fread(header, 1, sizeof header, f);
        fclose(f);
        return got == sizeof header ? header[28] | header[29] << 8 : -1;
    }

    // An empty vector writes an empty file rather than no file.
    void writefile(const std::string &p, const std::vector<Uint8> &bytes) {
        FILE *f = fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }

    std::vector<Uint8> readfile(const std::string &p) {
        std::vector<Uint8> bytes;
        FILE *f = fopen(p.c_str(), "rb");
        int c;
        while ((c = fgetc(f)) != EOF) bytes.push_back((Uint8)c);
        fclose(f);
        return bytes;
    }

    // Clears to grey (125) and copies the texture at its size to (10, 10).
    void drawongrey(const Texture *t) {
        SDL_SetRenderDrawColor(window.renderer, 125, 125, 125, 255);
        SDL_RenderClear(window.renderer);
        // The destination has the texture's own size, so each texel lands on exactly one target
        // pixel, offset by 10 in x and y, with no scaling.
        SDL_Rect dst = {10, 10, t->w, t->h};
        SDL_RenderCopy(window.renderer, t->t, nullptr, &dst);
        SDL_RenderPresent(window.renderer);
    }

    void pixel(int x, int y, Uint8 &r, Uint8 &g, Uint8 &b) {
        // pitch is the row length in bytes and can exceed 4 times the width, so rows are found
        // through it.
        Uint32 p = ((Uint32 *)((Uint8 *)target->pixels + y * target->pitch))[x];
        SDL_GetRGB(p, target->format, &r, &g, &b);
    }

    // Copies the texture at its size onto grey and checks every pixel of the 5 x 3 image.
    void expectkeyed(const Texture *t) {
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t->t, nullptr);
        EXPECT_EQ(t->w, 5);
        EXPECT_EQ(t->h, 3);
        drawongrey(t);
        // Column 1 is red. Column 2 is off-white, one step from white, and must not be keyed. Row
        // 1 of columns 3 and 4 is dark blue. Everything else was pure white and must show the grey
        // behind it.
        for (int y = 0; y < 3; y++) {
            for (int x = 0; x < 5; x++) {
                SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
                Uint8 r, g, b;
                pixel(10 + x, 10 + y, r, g, b);
                if (x == 1) {
                    EXPECT_EQ(r, 255);
                    EXPECT_EQ(g, 0);
                    EXPECT_EQ(b, 0);
                } else if (x == 2) {
                    EXPECT_EQ(r, 254);
                    EXPECT_EQ(g, 255);
                    EXPECT_EQ(b, 255);
                } else if (y == 1 && x >= 3) {
                    EXPECT_EQ(r, 0);
                    EXPECT_EQ(g, 0);
                    EXPECT_EQ(b, 90);
                } else {
                    EXPECT_EQ(r, 125) << "white should be transparent";
                    EXPECT_EQ(g, 125);
                    EXPECT_EQ(b, 125);
                }
            }
        }
    }
};

// Both BMP depths are loaded with the transparent option off and then on, and every pixel must
// come out the same each time.
TEST_F(LoadTexture, WhiteIsTransparentAtEitherDepth) {
    const struct {
        const char *name;
        Uint32 format;
        int bits;
    } cases[] = {
        {"rgb24.bmp", SDL_PIXELFORMAT_RGB888, 24},
        {"argb32.bmp", SDL_PIXELFORMAT_ARGB8888, 32},
    };
    for (const auto &c : cases) {
        std::string p = writebmp(c.name, c.format);
        // Checking the depth first ensures both depths really reach the loader, rather than two
        // files of one depth.
        ASSERT_EQ(bitsperpixel(p), c.bits);
        // A transparent background: the software renderer, which draws renders, blends only
        // straight colours, so the image is loaded as it is.
        for (bool transparent : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (transparent ? ", transparent" : ""));
            options.transparent = transparent;
            Texture *t = loadtexture(window.renderer, p.c_str());
            expectkeyed(t);
            SDL_DestroyTexture(t->t);
            delete t;
        }
    }
    // options is global, so it is reset for the tests that follow.
    options = Options{};
}

// Filtering mixes neighbouring texels: the keyed white must carry no colour into a sprite's
// edges where the frame is composited.
TEST(Premultiplied, KeyedPixelsBecomeTransparentBlackAndAlphaMultipliesColours) {
    // One row of four ARGB8888 pixels, written directly as 0xAARRGGBB words.
    SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, 4, 1, 32, SDL_PIXELFORMAT_ARGB8888);
    Uint32 *in = (Uint32 *)s->pixels;
    in[0] = 0xFFFFFFFF; // white: the key
    in[1] = 0xFFB37C5A; // an edge's brown
    in[2] = 0xFFFEFFFF; // off-white stays
    in[3] = 0x80C86432; // half transparent (200, 100, 50)
    // The key is set on the source. premultiplied must turn keyed pixels into zero alpha and zero
    // colour in its copy.
    SDL_SetColorKey(s, SDL_TRUE, 0xFFFFFFFF);
    SDL_Surface *p = premultiplied(s);
    ASSERT_NE(p, nullptr) << SDL_GetError();
    EXPECT_EQ(p->format->format, (Uint32)SDL_PIXELFORMAT_ARGB8888);
    // SDL_GetColorKey returns 0 only when a key is set, so a nonzero return shows the copy has no
    // key; its keyed pixels already carry alpha 0.
    Uint32 key = 1;
    EXPECT_NE(SDL_GetColorKey(p, &key), 0) << "the copy keeps a colour key";
    const Uint32 *out = (const Uint32 *)p->pixels;
    EXPECT_EQ(out[0], 0x00000000u);
    EXPECT_EQ(out[1], 0xFFB37C5Au);
    EXPECT_EQ(out[2], 0xFFFEFFFFu);
    // Each channel is scaled by alpha/255 with 128 as the alpha: 200 × 128 / 255 ≈ 100 (0x64), 100
    // → 50 (0x32), 50 → 25 (0x19). Alpha stays 0x80, and the opaque pixels are unchanged.
    EXPECT_EQ(out[3], 0x80643219u);
    SDL_FreeSurface(p);
    SDL_FreeSurface(s);
}

TEST_F(LoadTexture, SizeIsTheImages) {
    // 129 is odd, so BMP pads each 387-byte row. The texture must still report the image's own 129
    // x 70.
    SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, 129, 70, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(s, nullptr, 0);
    std::string p = path("odd.bmp");
    ASSERT_EQ(SDL_SaveBMP(s, p.c_str()), 0);
    SDL_FreeSurface(s);
    Texture *t = loadtexture(window.renderer, p.c_str());
    EXPECT_EQ(t->w, 129);
    EXPECT_EQ(t->h, 70);
    SDL_DestroyTexture(t->t);
    delete t;
}

// Each bad file must end the process with status 1 and a message naming its path. The missing file
// fails on open; the empty, cut and text files fail on read.
TEST_F(LoadTexture, UnreadableFilesEndTheProcess) {
    std::string good = writebmp("good.bmp", SDL_PIXELFORMAT_RGB888);
    std::vector<Uint8> bytes = readfile(good);
    ASSERT_GT(bytes.size(), 60u);

    // missing is never created, so it is not registered through path().
    std::string missing = dir + "/missing.bmp";
    std::string empty = path("empty.bmp");
    writefile(empty, {});
    std::string header = path("header.bmp");
    // 20 bytes stops inside the headers. truncated keeps the headers but loses the last 10 bytes
    // of pixels.
    writefile(header, std::vector<Uint8>(bytes.begin(), bytes.begin() + 20));
    std::string truncated = path("truncated.bmp");
    writefile(truncated, std::vector<Uint8>(bytes.begin(), bytes.end() - 10));
    std::string text = path("text.bmp");
    const char *words = "this is not an image\n";
    writefile(text, std::vector<Uint8>(words, words + strlen(words)));

    for (const std::string &p : {missing, empty, header, truncated, text}) {
        SCOPED_TRACE(p);
        EXPECT_EXIT(loadtexture(window.renderer, p.c_str()), testing::ExitedWithCode(1),
                    "figure: cannot (open|read) the image " + p + ": .+\\. Run the program from");
    }
}

struct Rgb {
    int r, g, b;
};

// The colours expected after drawing onto the grey that drawongrey clears to.
const Rgb RED = {255, 0, 0}, GREY = {125, 125, 125}, WHITE = {255, 255, 255}, BLACK = {0, 0, 0};
// Blue (0, 0, 255) at alpha 128 over the grey.
const Rgb BLUEOVERGREY = {62, 62, 190};

// BLUEOVERGREY: blue at alpha 128 over grey 125 gives 125 × 127/255 ≈ 62 in red and green, and 128
// + 62 = 190 in blue.
TEST_F(LoadTexture, PngOfEveryKindIsDrawnWithItsAlpha) {
    // Every image is four pixels wide: opaque red, then a transparent pixel of a colour that
    // is not white (green, or 200 grey), then half-transparent blue, then opaque white.
    const std::vector<Rgb> withalpha = {RED, GREY, BLUEOVERGREY, WHITE};
    // The same RGBA image as the first case, later given an IDAT of length 0 straight after IHDR,
    // so the loader must read past an empty data chunk.
    Png withemptydata(4, 1, 8, 6,
                      {{255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 128, 255, 255, 255, 255}});
    // After the signature and the header chunk (8 + 25 bytes): length 0, "IDAT", its check sum.
    const Uint8 empty[12] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    withemptydata.bytes.insert(withemptydata.bytes.begin() + 33, empty, empty + 12);
    // In the 2-bit palette case, 0x1B packs the indices 00 01 10 11, that is 0 to 3, and with no
    // tRNS the green shows. With tRNS {255, 0, 128}, index 3 has no entry and stays opaque. The
    // 16-bit cases hold big-endian samples, so grey 0x8000 draws as 128 and alpha 0x8000 as half.
    // In grey with alpha, the pairs are black, transparent 200, half black (drawn 62) and white.
    struct Case {
        const char *name;
        Png png;
        std::vector<Rgb> drawn;
    } cases[] = {
        {"RGBA, 8 bits",
         Png(4, 1, 8, 6, {{255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 128, 255, 255, 255, 255}}),
         withalpha},
        {"RGBA, 16 bits", Png(4, 1, 16, 6, {{255, 255, 0,   0,   0,   0,   255, 255, 0,   0,   255,
                                             255, 0,   0,   0,   0,   0,   0,   0,   0,   255, 255,
                                             128, 0,   255, 255, 255, 255, 255, 255, 255, 255}}),
         withalpha},
        {"palette with transparency",
         Png(4, 1, 8, 3, {{0, 1, 2, 3}}, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255},
             {255, 0, 128}),
         withalpha},
        {"palette, 2 bits",
         Png(4, 1, 2, 3, {{0x1B}}, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}),
         {RED, {0, 255, 0}, {0, 0, 255}, WHITE}},
        {"grey with alpha",
         Png(4, 1, 8, 4, {{0, 255, 200, 0, 0, 128, 255, 255}}),
         {BLACK, GREY, {62, 62, 62}, WHITE}},
        {"RGB, no alpha",
         Png(4, 1, 8, 2, {{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}}),
         {RED, {0, 255, 0}, {0, 0, 255}, WHITE}},
        {"an empty image data chunk first", withemptydata, withalpha},
        {"grey, 16 bits",
         Png(4, 1, 16, 0, {{0, 0, 128, 0, 255, 255, 255, 255}}),
         {BLACK, {128, 128, 128}, WHITE, WHITE}},
    };
    // Every case writes the same part.png, overwriting the last one. A tolerance of 2 allows for
    // rounding in the blend.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = path("part.png");
        writefile(p, c.png.bytes);
        Texture *t = loadtexture(window.renderer, p.c_str());
        ASSERT_NE(t->t, nullptr);
        EXPECT_EQ(t->w, 4);
        EXPECT_EQ(t->h, 1);
        drawongrey(t);
        for (int x = 0; x < 4; x++) {
            Uint8 r, g, b;
            pixel(10 + x, 10, r, g, b);
            SCOPED_TRACE(testing::Message()
                         << "pixel " << x << ": " << (int)r << "," << (int)g << "," << (int)b);
            EXPECT_NEAR(r, c.drawn[x].r, 2);
            EXPECT_NEAR(g, c.drawn[x].g, 2);
            EXPECT_NEAR(b, c.drawn[x].b, 2);
        }
        SDL_DestroyTexture(t->t);
        delete t;
    }
}

// Each hidden pixel takes the mean colour of the visible pixels around it, diagonals included, and
// keeps alpha 0. Hidden green (1, 0) and hidden (1, 1) both average red with the alpha-64 blue,
// (255 + 0) / 2 = 127, and (0, 1) sees only red. The bleed does not spread: the bottom row touches
// only hidden pixels and becomes all zeros.
TEST(BleedTransparent, HiddenPixelsTakeTheirVisibleNeighboursColour) {
    // Three rows of 3: red, hidden green, blue; all hidden; a lone hidden white below.
    Uint8 rgba[] = {255, 0,   0,   255, 0,   255, 0,   0, 0,   0,   255, 64, //
                    9,   9,   9,   0,   9,   9,   9,   0, 9,   9,   9,   0,  //
                    255, 255, 255, 0,   255, 255, 255, 0, 255, 255, 255, 0};
    bleedtransparent(rgba, 3, 3);
    const Uint8 expected[] = {255, 0, 0, 255, 127, 0, 127, 0, 0, 0, 255, 64, //
                              255, 0, 0, 0,   127, 0, 127, 0, 0, 0, 255, 0,  //
                              0,   0, 0, 0,   0,   0, 0,   0, 0, 0, 0,   0};
    for (size_t i = 0; i < sizeof rgba; i++) EXPECT_EQ(rgba[i], expected[i]) << "byte " << i;
}

// ^ and $ anchor the whole standard error output, so the message must be exactly this one line and
// nothing else may be printed.
TEST_F(LoadTexture, UnusablePngsEndTheProcessNamingTheFile) {
    Png good(2, 1, 8, 6, {{255, 0, 0, 255, 0, 0, 255, 255}});
    // {{}} gives one empty row. Keeping 33 bytes, the signature and IHDR, makes the refusal come
    // from the declared size alone; the messages give the limit as 8192.
    std::vector<Uint8> huge = Png(MAXIMAGESIDE + 1, 1, 8, 6, {{}}).bytes;
    huge.resize(33); // the header alone: refused before the pixels would be read
    std::vector<Uint8> tall = Png(1, MAXIMAGESIDE + 1, 8, 0, {{}}).bytes;
    tall.resize(33);
    const char *words = "this is not an image\n";
    // The image data chunk is dropped: header, then the end.
    std::vector<Uint8> corrupt(good.bytes.begin(), good.bytes.begin() + 33);
    // The last 12 bytes of good are its IEND chunk, so corrupt has a header and an end but no
    // pixels.
    corrupt.insert(corrupt.end(), good.bytes.end() - 12, good.bytes.end());
    struct Case {
        const char *name;
        std::vector<Uint8> bytes;
        const char *reason;
    } cases[] = {
        {"empty", {}, "the file is empty"},
        {"text", std::vector<Uint8>(words, words + strlen(words)), "not a PNG"},
        {"a BMP", readfile(writebmp("real.bmp", SDL_PIXELFORMAT_RGB888)), "not a PNG"},
        {"signature only", std::vector<Uint8>(good.bytes.begin(), good.bytes.begin() + 8),
         "cut short or corrupt in its header"},
        {"cut in the header", std::vector<Uint8>(good.bytes.begin(), good.bytes.begin() + 30),
         "cut short: it has no end chunk"},
        {"cut in the pixels", std::vector<Uint8>(good.bytes.begin(), good.bytes.end() - 20),
         "cut short: it has no end chunk"},
        {"pixels missing", corrupt, "Corrupt PNG"},
        {"too wide", huge, "8193 x 1 pixels, larger than 8192 on a side"},
        {"too tall", tall, "1 x 8193 pixels, larger than 8192 on a side"},
    };
    // An 8-byte file gets the header message, while a 30-byte file cut inside IHDR is reported as
    // having no end chunk.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = path("part.png");
        writefile(p, c.bytes);
        EXPECT_EXIT(loadtexture(window.renderer, p.c_str()), testing::ExitedWithCode(1),
                    "^figure: cannot read the image " + p + ": " + c.reason +
                        "\\. Export the image again from your image editor, as PNG\n$");
    }
}

// loadpart prefers name.png when it exists and falls back to name.bmp. When neither exists, the
// error names the .bmp path.
TEST_F(LoadTexture, PartIsThePngElseTheBmp) {
    std::string folder = dir + "/";
    writebmp("head.bmp", SDL_PIXELFORMAT_RGB888);
    Texture *t = loadpart(window.renderer, folder, "head");
    EXPECT_EQ(t->w, 5);
    SDL_DestroyTexture(t->t);
    delete t;
    // Written after the BMP, so the second load shows the 2-pixel-wide PNG taking precedence.
    writefile(path("head.png"), Png(2, 1, 8, 6, {{255, 0, 0, 255, 0, 0, 255, 255}}).bytes);
    t = loadpart(window.renderer, folder, "head");
    EXPECT_EQ(t->w, 2);
    SDL_DestroyTexture(t->t);
    delete t;
    EXPECT_EXIT(loadpart(window.renderer, folder, "arm"), testing::ExitedWithCode(1),
                "figure: cannot open the image " + folder + "arm.bmp: ");
}

} // namespace
