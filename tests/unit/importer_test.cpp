// Layered drawings made into figure folders: names made valid, opaque boxes, parents and face
// layers, and the broken or hostile drawings that must be refused with nothing written.
#include "app.h"
#include "figures.h"
#include "importer.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Runs of other characters become one '-', outer ones are trimmed, and non-ASCII bytes are
// dropped. An empty result becomes "layer", and names are cut to 32 characters.
TEST(CleanName, LayerNamesBecomeValidUniqueNames) {
    struct Case {
        const char *raw, *expected;
    } cases[] = {
        {"head", "head"},
        {"arm a", "arm-a"},
        {"  Paint Layer 1 ", "Paint-Layer-1"},
        {"Kopf \xc3\xa4u\xc3\x9f", "Kopf-u"},
        {"tail_2-x", "tail_2-x"},
        {"", "layer"},
        {"***", "layer"},
        {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz012345"},
    };
    // A fresh taken list for each case, so no suffix is added.
    for (const Case &c : cases) {
        std::vector<std::string> taken;
        EXPECT_EQ(cleanname(c.raw, taken), c.expected) << c.raw;
    }
    // The same name in any case is made unique, within 32 characters.
    std::vector<std::string> taken;
    // One shared list. Names clash regardless of case, and the suffix counts every name taken so
    // far, so "arm?" loses the '?' and becomes arm-3. A suffix stays within 32 by shortening the
    // stem: 30 x's plus "-2".
    EXPECT_EQ(cleanname("arm", taken), "arm");
    EXPECT_EQ(cleanname("ARM", taken), "ARM-2");
    EXPECT_EQ(cleanname("arm?", taken), "arm-3");
    std::string longname(40, 'x');
    EXPECT_EQ(cleanname(longname, taken), std::string(32, 'x'));
    EXPECT_EQ(cleanname(longname, taken), std::string(30, 'x') + "-2");
}

TEST(OpaqueBox, BoxOfPixelsWithAlpha) {
    // 5 x 3, rows 24 bytes apart (4 of padding, which holds alpha the box must not see).
    struct Case {
        std::vector<std::pair<int, int>> opaque;
        Box expected;
    } cases[] = {
        {{}, {0, 0, 0, 0}},
        {{{0, 0}}, {0, 0, 1, 1}},
        {{{4, 2}}, {4, 2, 5, 3}},
        {{{1, 2}, {3, 0}}, {1, 0, 4, 3}},
    };
    for (const Case &c : cases) {
        // Rows are 24 bytes apart but 5 pixels use only 20. Bytes 20 to 23 are padding, and the
        // alpha-like 255 at byte 23 must not widen the box.
        std::vector<unsigned char> rgba(24 * 3, 0);
        for (int y = 0; y < 3; y++) rgba[y * 24 + 23] = 255; // the padding
        // Alpha 1, the least nonzero value, already counts as opaque.
        for (auto [x, y] : c.opaque) rgba[y * 24 + x * 4 + 3] = 1;
        // The box is half-open: a single pixel at (4, 2) gives (4, 2, 5, 3), and no opaque pixel
        // gives all zeros.
        Box box = opaquebox(rgba.data(), 5, 3, 24);
        EXPECT_EQ(box.x0, c.expected.x0);
        EXPECT_EQ(box.y0, c.expected.y0);
        EXPECT_EQ(box.x1, c.expected.x1);
        EXPECT_EQ(box.y1, c.expected.y1);
    }
}

// A PNG of w x h whose pixel (x, y) is `colour(x, y)` as 0xRRGGBBAA.
std::string png(int w, int h, const std::function<unsigned(int, int)> &colour) {
    std::vector<unsigned char> rgba((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 4; c++)
                rgba[((size_t)y * w + x) * 4 + c] = (unsigned char)(colour(x, y) >> (24 - 8 * c));
    std::string file;
    // stb hands the encoded file over in pieces; each piece is appended to file.
    stbi_write_png_to_func([](void *to, void *data,
                              int size) { ((std::string *)to)->append((char *)data, size); },
                           &file, w, h, 4, rgba.data(), w * 4);
    return file;
}

// A w x h PNG with an opaque rectangle from (x0, y0) to before (x1, y1).
std::string rectangle(int w, int h, int x0, int y0, int x1, int y1) {
    return png(w, h, [=](int x, int y) {
        // 0xFF0000FF is opaque red; everything outside the rectangle is transparent black.
        return x >= x0 && x < x1 && y >= y0 && y < y1 ? 0xFF0000FFu : 0u;
    });
}

// A scratch folder, removed with everything in it at the end of the test.
struct Scratch {
    fs::path dir;
    Scratch() {
        char templ[] = "/tmp/importXXXXXX";
        dir = mkdtemp(templ);
    }
    // Removes the folder and everything under it, including any output the import made.
    ~Scratch() { fs::remove_all(dir); }
    // The names in the folder.
    std::vector<std::string> list() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        // Sorted so comparisons do not depend on the order the directory lists its entries.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// An OpenRaster file at `path` with these files, stack.xml among them.
void writezip(const fs::path &path, const std::map<std::string, std::string> &files) {
    int code;
    // ZIP_TRUNCATE starts an empty archive even if the file already exists.
    zip_t *zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(zip, nullptr);
    for (const auto &[name, bytes] : files) {
        zip_source_t *source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, 0), 0);
    }
    // zip_close writes the archive. On failure, ASSERT returns from this void function and the
    // test stops there.
    ASSERT_EQ(zip_close(zip), 0);
}

// stack.xml of a w x h canvas around the given layers' lines.
std::string stack(const std::string &layers, int w = 40, int h = 40) {
    // The layers go into the stack in the given order; the canvas is 40 x 40 unless sizes are
    // given.
    return "<image w=\"" + std::to_string(w) + "\" h=\"" + std::to_string(h) + "\"><stack>" +
           layers + "</stack></image>";
}

std::string readfile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The hidden sketch is reported, not imported. The blank layer, fully transparent, is reported as
// empty. The eye and mouth layers, which name face, become face points rather than parts, and that
// leaves four parts.
TEST(ImportDrawing, PartsParentsGroupsAndFace) {
    Scratch scratch;
    std::string r = rectangle(40, 40, 10, 20, 30, 40);
    writezip(scratch.dir / "a.ora",
             {{"stack.xml",
               stack("<layer name='sketch' src='h.png' visibility='hidden'/>"
                     "<layer name='mouth-X@face' src='m.png'/>"
                     "<layer name='eye@face' src='e.png'/>"
                     "<stack name='face'><layer name='nose@body' src='n.png' x='2'/>"
                     "<layer name='skin' src='s.png'/></stack>"
                     "<layer name='blank' src='b.png'/>"
                     "<layer name='body' src='r.png'/>")},
              {"r.png", r},
              {"b.png", png(4, 4, [](int, int) { return 0u; })},
              {"s.png", rectangle(40, 40, 10, 0, 30, 20)},
              {"n.png", rectangle(40, 40, 18, 8, 20, 12)},
              {"e.png", png(40, 40, [](int x, int y) {
                   return y == 5 && (x == 12 || x == 13 || x == 26) ? 0xFFu : 0u;
               })},
              {"m.png", rectangle(40, 40, 16, 14, 24, 16)},
              {"h.png", r}});
    Imported done;
    std::string error;
    ASSERT_TRUE(importdrawing((scratch.dir / "a.ora").string(), (scratch.dir / "out").string(),
                              done, error))
        << error;
    // body, face (the group), skin and nose. nose names body and so leaves its group.
    EXPECT_EQ(done.parts, 4);
    EXPECT_EQ(done.hidden, std::vector<std::string>{"sketch"});
    EXPECT_EQ(done.empty, std::vector<std::string>{"blank"});
    // Nothing is written beside the drawing except the output folder.
    EXPECT_EQ(scratch.list(), (std::vector<std::string>{"a.ora", "out"}));
    // The canvas's bottom centre on the window's (640, 720): body's pivot (20, 40) at (640, 720).
    // The group "face" has a clear image of its layers' box, its pivot at the box's bottom centre.
    EXPECT_EQ(readfile(scratch.dir / "out/figure.json"),
              "{\n  \"parts\": [\n"
              "    {\"name\":\"body\",\"image\":\"body.png\",\"pivot\":[10,20],\"at\":[640,720]},\n"
              "    {\"name\":\"face\",\"image\":\"face.png\",\"pivot\":[10,20],\"parent\":\"body\","
              "\"at\":[0,-20]},\n"
              "    {\"name\":\"skin\",\"image\":\"skin.png\",\"pivot\":[10,20],\"parent\":\"face\","
              "\"at\":[0,0]},\n"
              "    {\"name\":\"nose\",\"image\":\"nose.png\",\"pivot\":[1,4],\"parent\":\"body\","
              "\"at\":[1,-28]}\n"
              "  ],\n"
              "  \"face\": {\"part\":\"face\",\"eyes\":[[3,5],[16,5]],\"mouth\":[10,15]}\n}\n");
    // The two eyes on one layer split at their gap: eye.png is the left one, 2 x 1.
    struct Image {
        const char *name;
        int w, h;
    } images[] = {{"body.png", 20, 20}, {"face.png", 20, 20}, {"skin.png", 20, 20},
                  {"nose.png", 2, 4},   {"eye.png", 2, 1},  {"mouth-X.png", 8, 2}};
    // Nose: its box (18, 8)–(20, 12), shifted by x = 2, is 2 x 4 with its pivot (1, 4) at canvas
    // (21, 12), which is (1, -28) from body's pivot (20, 40). Eye and mouth points are box centres
    // rounded down, measured from face.png's top-left at canvas (10, 0): eye pixels 12–13 give 3,
    // lone pixel 26 gives 16, and the mouth (16, 14)–(24, 16) gives (10, 15).
    for (const Image &image : images) {
        int w = 0, h = 0, channels;
        std::string file = readfile(scratch.dir / "out" / image.name);
        ASSERT_TRUE(stbi_info_from_memory((const unsigned char *)file.data(), (int)file.size(), &w,
                                          &h, &channels))
            << image.name;
        EXPECT_EQ(w, image.w) << image.name;
        EXPECT_EQ(h, image.h) << image.name;
    }
}

// Each case must be refused with the listed words and leave the scratch folder holding only the
// drawing.
TEST(ImportDrawing, RefusesWhatNamesNoParentOrGoesRound) {
    std::string r = rectangle(40, 40, 10, 20, 30, 40);
    struct Case {
        std::string layers, error;
    } cases[] = {
        {"<layer name='head@neck' src='r.png'/><layer name='body' src='r.png'/>",
         "the layer 'head@neck' names the parent 'neck', which is no visible layer"},
        {"<layer name='a@b' src='r.png'/><layer name='b@a' src='r.png'/>"
         "<layer name='body' src='r.png'/>",
         "its parents go round in a circle"},
        {"<layer name='a@a' src='r.png'/><layer name='body' src='r.png'/>",
         "names the parent 'a', itself"},
        {"<layer name='a@body' src='r.png'/>",
         "every top layer names a parent: one must be the root"},
        {"<layer name='eye' src='r.png'/><layer name='eye' src='r.png'/>"
         "<layer name='eye' src='r.png'/><layer name='body' src='r.png'/>",
         "its eye layers hold 3 eyes"},
        {"<layer name='mouth-A' src='r.png'/><layer name='Mouth-a' src='r.png'/>"
         "<layer name='body' src='r.png'/>",
         "more than one layer named mouth-A"},
        {"<layer name='eye@nose' src='r.png'/><layer name='body' src='r.png'/>",
         "names the part 'nose', which is no visible layer"},
        {"<layer name='far' src='r.png' x='10001'/><layer name='body' src='r.png'/>",
         "the layer 'far' lies more than 10000 pixels from its parent"},
    };
    for (const Case &c : cases) {
        Scratch scratch;
        writezip(scratch.dir / "a.ora", {{"stack.xml", stack(c.layers)}, {"r.png", r}});
        Imported done;
        std::string error;
        EXPECT_FALSE(importdrawing((scratch.dir / "a.ora").string(),
                                   (scratch.dir / "out").string(), done, error))
            << c.layers;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // No output folder may exist after a refusal, not even an empty one.
        EXPECT_EQ(scratch.list(), std::vector<std::string>{"a.ora"}) << c.layers;
    }
}

// A PNG's IHDR width and height replaced: a file that lies about its size.
std::string lying(std::string file, unsigned w, unsigned h) {
    // IHDR's width begins at byte 16 and height at 20 (signature 8, then length 4 and type 4),
    // both big-endian. The chunk's check is left as it was.
    for (int i = 0; i < 4; i++) {
        file[16 + i] = (char)(w >> (24 - 8 * i));
        file[20 + i] = (char)(h >> (24 - 8 * i));
    }
    return file;
}

// Each case must fail with a one-line message containing the listed words, and must write nothing.
TEST(ImportDrawing, RefusesBrokenAndHostileDrawingsWritingNothing) {
    std::string r = rectangle(40, 40, 10, 20, 30, 40);
    std::string layer = "<layer name='body' src='r.png'/>";
    std::string many;
    // 10000 copies of one layer, well past the 256 allowed.
    for (int i = 0; i < 10000; i++) many += layer;
    struct Case {
        const char *what;
        std::map<std::string, std::string> files; // none: not a zip
        std::string error;
    } cases[] = {
        {"not a zip", {}, "it is no OpenRaster drawing (not a zip file)"},
        {"no stack.xml", {{"r.png", r}}, "it has no file 'stack.xml'"},
        {"bad XML", {{"stack.xml", "<image><stack>"}}, "its stack.xml is no layer list"},
        {"missing layer", {{"stack.xml", stack(layer)}},
         "it has no file 'r.png', which stack.xml names"},
        {"../ path", {{"stack.xml", stack("<layer src='data/../../r.png'/>")}, {"r.png", r}},
         "stack.xml names 'data/../../r.png', a path outside the drawing"},
        {"absolute path", {{"stack.xml", stack("<layer src='/etc/passwd'/>")}},
         "a path outside the drawing"},
        {"huge canvas", {{"stack.xml", stack(layer, 100000, 40)}, {"r.png", r}},
         "its canvas is 100000 x 40 pixels, not 1 to 8192 on a side"},
        {"huge layer", {{"stack.xml", stack(layer)}, {"r.png", lying(r, 100000, 40)}},
         "cannot read the layer 'body': 100000 x 40 pixels, larger than 8192 on a side"},
        {"lying PNG", {{"stack.xml", stack(layer)}, {"r.png", lying(r, 400, 400)}},
         "cannot read the layer 'body': "},
        {"cut PNG", {{"stack.xml", stack(layer)}, {"r.png", r.substr(0, 40)}},
         "cannot read the layer 'body': "},
        {"10,000 layers", {{"stack.xml", stack(many)}, {"r.png", r}},
         "it has 10000 layers and groups, more than 256"},
        {"far off", {{"stack.xml", stack("<layer src='r.png' x='99999999999'/>")}, {"r.png", r}},
         "lies more than 16384 pixels off the canvas"},
        {"zip bomb", {{"stack.xml", stack(layer)}, {"r.png", std::string(80 << 20, '\0')}},
         "'r.png' inflates to 80 MB, more than 64 MB"},
    };
    for (const Case &c : cases) {
        Scratch scratch;
        fs::path drawing = scratch.dir / "a.ora";
        // An empty file map means the drawing is plain text, not a zip.
        if (c.files.empty())
            std::ofstream(drawing) << "a text file";
        else
            writezip(drawing, c.files);
        // 80 MB of zeros compresses to under 200000 bytes, so the refusal must come from the
        // inflated size, not the file's size.
        if (std::string(c.what) == "zip bomb") {
            EXPECT_LT(fs::file_size(drawing), 200000u);
        }
        Imported done;
        std::string error;
        EXPECT_FALSE(importdrawing(drawing.string(), (scratch.dir / "out").string(), done, error))
            << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        // Messages are one line, so they can be shown as they are.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(scratch.list(), std::vector<std::string>{"a.ora"}) << c.what;
    }
    // A FIFO named as the drawing is refused at once, never waited on.
    Scratch scratch;
    fs::path fifo = scratch.dir / "a.ora";
    // A FIFO opened for reading would block until a writer came, so it must be recognised by its
    // type and refused.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Imported done;
    std::string error;
    EXPECT_FALSE(importdrawing(fifo.string(), (scratch.dir / "out").string(), done, error));
    EXPECT_NE(error.find("a named pipe (FIFO), not a file"), std::string::npos) << error;
    EXPECT_EQ(scratch.list(), std::vector<std::string>{"a.ora"});
}

TEST(ImportDrawing, TargetFolderMustBeNewOrEmpty) {
    Scratch scratch;
    writezip(scratch.dir / "a.ora", {{"stack.xml", stack("<layer name='body' src='r.png'/>")},
                                     {"r.png", rectangle(40, 40, 10, 20, 30, 40)}});
    std::string drawing = (scratch.dir / "a.ora").string();
    Imported done;
    std::string error;
    fs::create_directory(scratch.dir / "full");
    // The folder holds a file of the user's, which must survive the refusal unchanged.
    std::ofstream(scratch.dir / "full/keep.txt") << "mine";
    EXPECT_FALSE(importdrawing(drawing, (scratch.dir / "full").string(), done, error));
    EXPECT_NE(error.find("it is not an empty folder"), std::string::npos) << error;
    EXPECT_EQ(readfile(scratch.dir / "full/keep.txt"), "mine");
    // A target whose parent does not exist is refused rather than created.
    EXPECT_FALSE(importdrawing(drawing, (scratch.dir / "no/such").string(), done, error));
    EXPECT_NE(error.find("there is no folder"), std::string::npos) << error;
    fs::create_directory(scratch.dir / "empty");
    // An empty folder is accepted, even named with a trailing slash.
    EXPECT_TRUE(importdrawing(drawing, (scratch.dir / "empty/").string(), done, error)) << error;
    EXPECT_TRUE(fs::exists(scratch.dir / "empty/figure.json"));
    EXPECT_TRUE(fs::exists(scratch.dir / "empty/body.png"));
    EXPECT_EQ(scratch.list(), (std::vector<std::string>{"a.ora", "empty", "full"}));
    // importfolder drops the extension and adds -figure in the drawing's own folder.
    EXPECT_EQ(importfolder("/some/where/cat.ora"), "/some/where/cat-figure");
}

// A plain folder of PNGs is a drawing too. Files are taken in name order, so 02-body comes before
// 10-arm, the number prefix is dropped and notes.txt is ignored.
TEST(ImportDrawing, FolderOfLayersOfOneSize) {
    Scratch scratch;
    fs::create_directory(scratch.dir / "layers");
    auto put = [&](const char *name, const std::string &bytes) {
        std::ofstream(scratch.dir / "layers" / name, std::ios::binary) << bytes;
    };
    // Arm: box (30, 20)–(34, 30), pivot (2, 10) at canvas (32, 30), which is (12, -10) from body's
    // pivot (20, 40).
    put("10-arm@body.png", rectangle(40, 40, 30, 20, 34, 30));
    put("02-body.png", rectangle(40, 40, 10, 20, 30, 40));
    put("notes.txt", "not a layer");
    Imported done;
    std::string error;
    std::string folder = (scratch.dir / "layers").string();
    ASSERT_TRUE(importdrawing(folder, (scratch.dir / "out").string(), done, error)) << error;
    EXPECT_EQ(readfile(scratch.dir / "out/figure.json"),
              "{\n  \"parts\": [\n"
              "    {\"name\":\"body\",\"image\":\"body.png\",\"pivot\":[10,20],\"at\":[640,720]},\n"
              "    {\"name\":\"arm\",\"image\":\"arm.png\",\"pivot\":[2,10],\"parent\":\"body\","
              "\"at\":[12,-10]}\n"
              "  ]\n}\n");
    // One pixel wider than the rest, so every layer must match the first layer's size.
    put("11-tail.png", rectangle(41, 40, 0, 0, 1, 1));
    EXPECT_FALSE(importdrawing(folder, (scratch.dir / "out2").string(), done, error));
    EXPECT_NE(error.find("'11-tail.png' is 41 x 40 pixels, the first layer 40 x 40"),
              std::string::npos)
        << error;
    // Refused before anything is written, so out2 never appears.
    EXPECT_FALSE(fs::exists(scratch.dir / "out2"));
}

// An .ora dropped on the window is imported into NAME-figure beside it, which the figure then
// uses; dropped again, that folder is not overwritten.
TEST(ImportDrawing, DroppedDrawingIsImportedBesideIt) {
    // The upper-case .ORA is still taken as a drawing, and the folder keeps the name's case:
    // Cat-figure.
    Scratch scratch;
    writezip(scratch.dir / "Cat.ORA", {{"stack.xml", stack("<layer name='body' src='r.png'/>")},
                                       {"r.png", rectangle(40, 40, 10, 20, 30, 40)}});
    std::string drawing = (scratch.dir / "Cat.ORA").string(), error;
    dropfile(drawing.c_str(), 0, error);
    EXPECT_TRUE(fs::exists(scratch.dir / "Cat-figure/figure.json")) << error;
    std::string json = readfile(scratch.dir / "Cat-figure/figure.json");
    // A second drop finds the folder no longer empty and is refused, leaving the first figure.json
    // byte for byte the same.
    EXPECT_FALSE(dropfile(drawing.c_str(), 0, error));
    EXPECT_NE(error.find("Cat-figure: it is not an empty folder"), std::string::npos) << error;
    EXPECT_EQ(readfile(scratch.dir / "Cat-figure/figure.json"), json);
    EXPECT_EQ(scratch.list(), (std::vector<std::string>{"Cat-figure", "Cat.ORA"}));
}

} // namespace
