// Layered drawings made into figure folders: an OpenRaster file (a zip with stack.xml and a PNG a
// layer) or a folder of full-canvas PNG layers becomes figure.json and one PNG a part.
#include "importer.h"

#include "fail.h"
#include "images.h"
#include "readfile.h"

#include <SDL.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_WINDOWS_UTF8
#include <stb_image_write.h>

namespace fs = std::filesystem;

namespace {

// The window the figure stands in: the canvas's bottom centre goes to the window's.
const int WINDOWW = 1280, WINDOWH = 720;
// A layer placed this far off the canvas is no drawing's.
const int MAXOFFSET = 2 * MAXIMAGESIDE;
const long MAXINFLATED = 4 * MAXENTRY; // bytes of all the files read from one zip
const int MAXFILEPIXELS = 10000;       // the largest offset or point a figure file holds

const char *const FACES[] = {"eye",     "eye-closed", "brow",    "mouth-A", "mouth-B",
                             "mouth-C", "mouth-D",    "mouth-E", "mouth-F", "mouth-G",
                             "mouth-H", "mouth-X"};

// One layer or group of the drawing, in drawing order (the lowest first, a group before its
// layers), its pixels cropped to their opaque box.
struct Layer {
    std::string raw; // the name as the drawing has it
    int group;       // the entry of its group, or -1 at the top
    bool isgroup;
    Box box;         // on the canvas; a group's is its layers' together
    std::vector<unsigned char> rgba; // box-sized
};

struct Drawing {
    int w = 0, h = 0;
    std::vector<Layer> layers;
    long pixels = 0;  // kept so far, against MAXPIXELS
    long inflated = 0; // read from the zip so far, against MAXINFLATED
};

struct Part {
    std::string name, parent;
    int layer;      // its entry in the drawing
    int px, py;     // its pivot on the canvas
    int ix, iy;     // its image's top-left on the canvas
    int w, h;       // its image's size
};

bool samename(const std::string &a, const std::string &b) {
    return a.size() == b.size() && SDL_strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool boxempty(const Box &b) {
    return b.x1 <= b.x0 || b.y1 <= b.y0;
}

Box unite(const Box &a, const Box &b) {
    if (boxempty(a)) return b;
    if (boxempty(b)) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
            std::max(a.y1, b.y1)};
}

// A whole number attribute from -MAXOFFSET to MAXOFFSET into n; absent is 0.
bool offset(const pugi::xml_node &node, const char *name, int &n) {
    const char *text = node.attribute(name).as_string("0");
    char *end;
    errno = 0;
    long x = strtol(text, &end, 10);
    if (end == text || *end || errno || x < -MAXOFFSET || x > MAXOFFSET) return false;
    n = (int)x;
    return true;
}

// A path inside the zip that stays inside it: no absolute path, no "..", no backslash.
bool insidepath(const std::string &path) {
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos ||
        path.find(':') != std::string::npos)
        return false;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        if (path.compare(at, slash - at, "..") == 0 && slash - at == 2) return false;
        at = slash + 1;
    }
    return true;
}

// The file `name` of the zip, inflated, at most MAXENTRY bytes whatever its header says.
bool readentry(zip_t *zip, Drawing &drawing, const std::string &name,
               std::vector<unsigned char> &bytes, std::string &error) {
    if (!insidepath(name)) {
        error = "stack.xml names '" + quote(name.c_str()) + "', a path outside the drawing";
        return false;
    }
    zip_int64_t index = zip_name_locate(zip, name.c_str(), 0);
    zip_stat_t stat;
    if (index < 0 || zip_stat_index(zip, (zip_uint64_t)index, 0, &stat) < 0) {
        error = "it has no file '" + quote(name.c_str()) + "'" +
                (name == "stack.xml" ? ": it is no OpenRaster drawing" : ", which stack.xml names");
        return false;
    }
    if (!(stat.valid & ZIP_STAT_SIZE)) stat.size = MAXENTRY; // read up to the limit
    if (stat.size > (zip_uint64_t)MAXENTRY) {
        error = "'" + quote(name.c_str()) + "' inflates to " +
                std::to_string(stat.size >> 20) + " MB, more than " +
                std::to_string(MAXENTRY >> 20) + " MB";
        return false;
    }
    zip_file_t *file = zip_fopen_index(zip, (zip_uint64_t)index, 0);
    if (!file) {
        error = "cannot read '" + quote(name.c_str()) + "': " + zip_strerror(zip);
        return false;
    }
    // One byte more than allowed tells a header that understated the size.
    bytes.assign((size_t)std::min<zip_uint64_t>(stat.size, MAXENTRY) + 1, 0);
    size_t got = 0;
    zip_int64_t n = 1;
    while (got < bytes.size() && (n = zip_fread(file, bytes.data() + got, bytes.size() - got)) > 0)
        got += (size_t)n;
    if (n > 0 && got == bytes.size() && got <= (size_t)MAXENTRY) { // understated: read on
        unsigned char more[4096];
        while (got <= (size_t)MAXENTRY && (n = zip_fread(file, more, sizeof more)) > 0) {
            bytes.insert(bytes.end(), more, more + n);
            got += (size_t)n;
        }
    }
    std::string failure = n < 0 ? zip_file_strerror(file) : "";
    zip_fclose(file);
    if (n < 0) {
        error = "cannot read '" + quote(name.c_str()) + "': " + failure;
        return false;
    }
    drawing.inflated += (long)got;
    if (got > (size_t)MAXENTRY || drawing.inflated > MAXINFLATED) {
        error = got > (size_t)MAXENTRY
                    ? "'" + quote(name.c_str()) + "' inflates to more than " +
                          std::to_string(MAXENTRY >> 20) + " MB"
                    : "its files inflate to more than " + std::to_string(MAXINFLATED >> 20) +
                          " MB";
        return false;
    }
    bytes.resize(got);
    return true;
}

// Decodes a layer's PNG and keeps its opaque box, at (x, y) on the canvas, its alpha times
// `opacity`. A layer without an opaque pixel keeps an empty box.
bool addpixels(Drawing &drawing, Layer &layer, SDL_RWops *file, const std::string &what, int x,
               int y, float opacity, std::string &error) {
    SDL_Surface *image = decodepng(file);
    if (!image) {
        error = "cannot read the layer '" + quote(what.c_str()) + "': " + SDL_GetError();
        return false;
    }
    const unsigned char *pixels = (const unsigned char *)image->pixels;
    Box box = opaquebox(pixels, image->w, image->h, image->pitch);
    if (!boxempty(box)) {
        int w = box.x1 - box.x0, h = box.y1 - box.y0;
        drawing.pixels += (long)w * h;
        if (drawing.pixels > MAXPIXELS) {
            SDL_FreeSurface(image);
            error = "its layers hold more than " + std::to_string(MAXPIXELS >> 20) +
                    " million pixels";
            return false;
        }
        layer.rgba.resize((size_t)w * h * 4);
        for (int row = 0; row < h; row++)
            memcpy(&layer.rgba[(size_t)row * w * 4],
                   pixels + (size_t)(box.y0 + row) * image->pitch + (size_t)box.x0 * 4,
                   (size_t)w * 4);
        if (opacity < 1)
            for (size_t i = 3; i < layer.rgba.size(); i += 4)
                layer.rgba[i] = (unsigned char)(layer.rgba[i] * opacity + 0.5f);
        box = {box.x0 + x, box.y0 + y, box.x1 + x, box.y1 + y};
    }
    layer.box = box;
    SDL_FreeSurface(image);
    return true;
}

// The layers and groups of `stack`, the lowest first, into the drawing; hidden ones listed.
bool readstack(zip_t *zip, const pugi::xml_node &stack, int group, int x, int y,
               Drawing &drawing, Imported &done, std::string &error) {
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child : stack.children())
        if (!strcmp(child.name(), "layer") || !strcmp(child.name(), "stack"))
            children.push_back(child);
    std::reverse(children.begin(), children.end()); // stack.xml lists the top one first
    for (const pugi::xml_node &node : children) {
        Layer layer{node.attribute("name").as_string(), group, !strcmp(node.name(), "stack"),
                    {0, 0, 0, 0}, {}};
        int dx, dy;
        if (!offset(node, "x", dx) || !offset(node, "y", dy)) {
            error = "the layer '" + quote(layer.raw.c_str()) + "' lies more than " +
                    std::to_string(MAXOFFSET) + " pixels off the canvas";
            return false;
        }
        if (!strcmp(node.attribute("visibility").as_string("visible"), "hidden")) {
            done.hidden.push_back(layer.raw);
            continue;
        }
        float opacity = node.attribute("opacity").as_float(1);
        opacity = opacity >= 0 && opacity <= 1 ? opacity : 1;
        int at = (int)drawing.layers.size();
        drawing.layers.push_back(layer);
        if (layer.isgroup) {
            // A group's x and y move its layers.
            if (!readstack(zip, node, at, x + dx, y + dy, drawing, done, error)) return false;
            continue;
        }
        std::vector<unsigned char> bytes;
        if (!readentry(zip, drawing, node.attribute("src").as_string(), bytes, error)) return false;
        if (bytes.empty()) {
            error = "the layer '" + quote(layer.raw.c_str()) + "' is an empty file";
            return false;
        }
        SDL_RWops *file = SDL_RWFromConstMem(bytes.data(), (int)bytes.size());
        if (!addpixels(drawing, drawing.layers[at], file, layer.raw, x + dx, y + dy, opacity,
                       error))
            return false;
    }
    return true;
}

int countlayers(const pugi::xml_node &stack) {
    int count = 0;
    for (pugi::xml_node child : stack.children())
        if (!strcmp(child.name(), "layer"))
            count++;
        else if (!strcmp(child.name(), "stack"))
            count += 1 + countlayers(child);
    return count;
}

bool readora(const std::string &path, Drawing &drawing, Imported &done, std::string &error) {
    // Read whole first, as every file the program reads: a FIFO or a device never blocks it.
    std::string file;
    if (readfile(path.c_str(), DRAWINGLIMIT, file, error) != READ) return false;
    zip_error_t failure;
    zip_error_init(&failure);
    zip_source_t *source = zip_source_buffer_create(file.data(), file.size(), 0, &failure);
    zip_t *zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &failure)
                        : nullptr;
    if (!zip) {
        int code = zip_error_code_zip(&failure);
        error = code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS
                    ? std::string("it is no OpenRaster drawing (not a zip file)")
                    : zip_error_strerror(&failure);
        zip_error_fini(&failure);
        if (source) zip_source_free(source);
        return false;
    }
    zip_error_fini(&failure);
    std::vector<unsigned char> bytes;
    pugi::xml_document document;
    bool ok = readentry(zip, drawing, "stack.xml", bytes, error);
    pugi::xml_parse_result parsed;
    if (ok) parsed = document.load_buffer(bytes.data(), bytes.size());
    pugi::xml_node image = document.child("image"), stack = image.child("stack");
    if (ok && (!parsed || !stack)) {
        error = std::string("its stack.xml is no layer list: ") +
                (parsed ? "it has no <image><stack>" : parsed.description());
        ok = false;
    }
    if (ok) {
        drawing.w = image.attribute("w").as_int();
        drawing.h = image.attribute("h").as_int();
        int count = countlayers(stack);
        if (drawing.w < 1 || drawing.h < 1 || drawing.w > MAXIMAGESIDE ||
            drawing.h > MAXIMAGESIDE) {
            error = "its canvas is " + std::string(image.attribute("w").as_string("?")) + " x " +
                    image.attribute("h").as_string("?") + " pixels, not 1 to " +
                    std::to_string(MAXIMAGESIDE) + " on a side";
            ok = false;
        } else if (count > MAXLAYERS) {
            error = "it has " + std::to_string(count) + " layers and groups, more than " +
                    std::to_string(MAXLAYERS);
            ok = false;
        }
    }
    if (ok) ok = readstack(zip, stack, -1, 0, 0, drawing, done, error);
    zip_discard(zip);
    return ok;
}

// A file's name without the number that orders it: "2-arm" is "arm".
std::string orderless(const std::string &name) {
    size_t digits = 0;
    while (digits < name.size() && isdigit((unsigned char)name[digits])) digits++;
    if (digits == 0 || digits + 1 >= name.size() || !strchr("-_ .", name[digits])) return name;
    return name.substr(digits + 1);
}

// The PNG files of a folder, in the order of their names, each a full-canvas layer.
bool readfolder(const std::string &path, Drawing &drawing, std::string &error) {
    std::vector<fs::path> files;
    std::error_code failure;
    for (fs::directory_iterator it(fs::u8path(path), failure), end; !failure && it != end;
         it.increment(failure)) {
        std::string name = it->path().filename().u8string();
        if (name.size() > 4 && SDL_strcasecmp(name.c_str() + name.size() - 4, ".png") == 0 &&
            it->is_regular_file(failure))
            files.push_back(it->path());
        if (files.size() > (size_t)MAXLAYERS) {
            error = "it holds more than " + std::to_string(MAXLAYERS) + " PNG files";
            return false;
        }
    }
    if (failure) {
        error = "cannot list it: " + failure.message();
        return false;
    }
    if (files.empty()) {
        error = "it holds no PNG layers";
        return false;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path &file : files) {
        std::string name = file.filename().u8string();
        uintmax_t size = fs::file_size(file, failure);
        if (failure || size > (uintmax_t)MAXENTRY) {
            error = "'" + quote(name.c_str()) + "' is larger than " +
                    std::to_string(MAXENTRY >> 20) + " MB";
            return false;
        }
        // The size in the header, to compare with the first layer's before decoding.
        Uint32 w = 0, h = 0;
        SDL_RWops *rw = SDL_RWFromFile(file.u8string().c_str(), "rb");
        if (!rw) {
            error = "cannot open '" + quote(name.c_str()) + "': " + SDL_GetError();
            return false;
        }
        unsigned char header[24] = {};
        size_t got = SDL_RWread(rw, header, 1, sizeof header);
        SDL_RWseek(rw, 0, RW_SEEK_SET);
        // The signature, then the header chunk: its width and height, big-endian.
        if (got < sizeof header || memcmp(header, "\x89PNG\r\n\x1a\n", 8) != 0 ||
            memcmp(header + 12, "IHDR", 4) != 0) {
            SDL_RWclose(rw);
            error = "cannot read '" + quote(name.c_str()) + "': not a PNG";
            return false;
        }
        for (int i = 0; i < 4; i++) {
            w = w << 8 | header[16 + i];
            h = h << 8 | header[20 + i];
        }
        if (drawing.w && (w != (Uint32)drawing.w || h != (Uint32)drawing.h)) {
            SDL_RWclose(rw);
            error = "'" + quote(name.c_str()) + "' is " + std::to_string(w) + " x " +
                    std::to_string(h) + " pixels, the first layer " + std::to_string(drawing.w) +
                    " x " + std::to_string(drawing.h) + ": export every layer at the canvas's size";
            return false;
        }
        Layer layer{orderless(file.stem().u8string()), -1, false, {0, 0, 0, 0}, {}};
        drawing.layers.push_back(layer);
        if (!addpixels(drawing, drawing.layers.back(), rw, name, 0, 0, 1, error)) return false;
        drawing.w = (int)w; // decoded: at most MAXIMAGESIDE
        drawing.h = (int)h;
    }
    return true;
}

// A layer's name, its parent after the last '@' taken off.
std::string basename(const std::string &raw, std::string *parent = nullptr) {
    size_t at = raw.rfind('@');
    if (parent) *parent = at == std::string::npos ? "" : raw.substr(at + 1);
    return at == std::string::npos ? raw : raw.substr(0, at);
}

// The face image a layer's name makes it, or -1 for a part.
int facekind(const std::string &raw) {
    std::string base = basename(raw);
    for (int i = 0; i < (int)(sizeof FACES / sizeof *FACES); i++)
        if (samename(base, FACES[i])) return i;
    return -1;
}

// The boxes of the pieces of an image split at its widest gap of clear columns (two eyes on
// one layer), or the one box when it has no gap; on the canvas.
std::vector<Box> pieces(const Layer &layer) {
    int w = layer.box.x1 - layer.box.x0, h = layer.box.y1 - layer.box.y0;
    std::vector<bool> used(w);
    for (int x = 0; x < w; x++)
        for (int y = 0; y < h && !used[x]; y++) used[x] = layer.rgba[((size_t)y * w + x) * 4 + 3];
    int best = -1, bestlength = 0;
    for (int x = 0; x < w;) {
        if (used[x]) {
            x++;
            continue;
        }
        int start = x;
        while (x < w && !used[x]) x++;
        if (x - start > bestlength) best = start, bestlength = x - start;
    }
    if (best < 0) return {layer.box};
    std::vector<Box> boxes;
    for (auto [from, to] : {std::pair<int, int>{0, best}, {best + bestlength, w}}) {
        Box box{layer.box.x0 + from, layer.box.y1, layer.box.x0 + to, layer.box.y0};
        for (int y = 0; y < h; y++)
            for (int x = from; x < to; x++)
                if (layer.rgba[((size_t)y * w + x) * 4 + 3]) {
                    box.y0 = std::min(box.y0, layer.box.y0 + y);
                    box.y1 = std::max(box.y1, layer.box.y0 + y + 1);
                }
        boxes.push_back(box);
    }
    return boxes;
}

// The pixels of `layer` inside `box` (on the canvas), clear where the layer has none.
std::vector<unsigned char> cutout(const Layer &layer, const Box &box) {
    int w = box.x1 - box.x0, h = box.y1 - box.y0, lw = layer.box.x1 - layer.box.x0;
    std::vector<unsigned char> rgba((size_t)w * h * 4, 0);
    for (int y = std::max(box.y0, layer.box.y0); y < std::min(box.y1, layer.box.y1); y++)
        for (int x = std::max(box.x0, layer.box.x0); x < std::min(box.x1, layer.box.x1); x++)
            memcpy(&rgba[((size_t)(y - box.y0) * w + (x - box.x0)) * 4],
                   &layer.rgba[((size_t)(y - layer.box.y0) * lw + (x - layer.box.x0)) * 4], 4);
    return rgba;
}

bool writepng(const fs::path &folder, const std::string &name, int w, int h,
              const std::vector<unsigned char> &rgba, std::string &error) {
    std::string path = (folder / fs::u8path(name)).u8string();
    if (stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4)) return true;
    error = "cannot write " + path + ": " + strerror(errno);
    return false;
}

// The figure from the drawing's layers, written into `folder`.
struct Figure {
    std::vector<Part> parts;
    int root = -1;
    nlohmann::ordered_json face;
};

int findpart(const std::vector<Part> &parts, const std::string &name) {
    for (size_t i = 0; i < parts.size(); i++)
        if (samename(parts[i].name, name)) return (int)i;
    return -1;
}

// The parts, their parents and pivots: every layer that is not a face image is a part.
bool makeparts(Drawing &drawing, Figure &figure, Imported &done, std::string &error) {
    // A group's box is its layers' together; it is found before its parent group's.
    for (int i = (int)drawing.layers.size() - 1; i >= 0; i--) {
        const Layer &layer = drawing.layers[i];
        if (layer.group >= 0 && facekind(layer.raw) < 0)
            drawing.layers[layer.group].box = unite(drawing.layers[layer.group].box, layer.box);
    }
    std::vector<std::string> taken;
    std::vector<int> partof(drawing.layers.size(), -1);
    for (size_t i = 0; i < drawing.layers.size(); i++) {
        Layer &layer = drawing.layers[i];
        if (facekind(layer.raw) >= 0) continue;
        if (boxempty(layer.box)) {
            done.empty.push_back(layer.raw);
            continue;
        }
        // The pivot at the bottom centre of the opaque box; a group's image is a clear one of
        // its layers' box, so that its pivot and face points lie on it as a layer's do.
        const Box &b = layer.box;
        Part part{cleanname(basename(layer.raw), taken), "", (int)i, b.x0 + (b.x1 - b.x0) / 2,
                  b.y1, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
        if (layer.isgroup && (drawing.pixels += (long)part.w * part.h) > MAXPIXELS) {
            error = "its layers hold more than " + std::to_string(MAXPIXELS >> 20) +
                    " million pixels";
            return false;
        }
        partof[i] = (int)figure.parts.size();
        figure.parts.push_back(part);
    }
    if (figure.parts.size() > (size_t)MAXFIGUREPARTS) {
        error = "it has " + std::to_string(figure.parts.size()) + " visible layers, more than " +
                std::to_string(MAXFIGUREPARTS) + " parts";
        return false;
    }
    // The root: a top layer named body, else the lowest top layer that names no parent.
    for (int pass = 0; pass < 2 && figure.root < 0; pass++)
        for (size_t p = 0; p < figure.parts.size() && figure.root < 0; p++) {
            const Layer &layer = drawing.layers[figure.parts[p].layer];
            if (layer.group < 0 && layer.raw.find('@') == std::string::npos &&
                (pass == 1 || samename(figure.parts[p].name, "body")))
                figure.root = (int)p;
        }
    if (figure.root < 0) {
        error = figure.parts.empty() ? "it has no visible layer with an opaque pixel"
                                     : "every top layer names a parent: one must be the root";
        return false;
    }
    for (size_t p = 0; p < figure.parts.size(); p++) {
        if ((int)p == figure.root) continue;
        Part &part = figure.parts[p];
        const Layer &layer = drawing.layers[part.layer];
        std::string named;
        basename(layer.raw, &named);
        std::vector<std::string> none;
        int parent = named.empty() ? -1 : findpart(figure.parts, cleanname(named, none));
        if (!named.empty() && (parent < 0 || parent == (int)p)) {
            error = "the layer '" + quote(layer.raw.c_str()) + "' names the parent '" +
                    quote(named.c_str()) + "', " +
                    (parent < 0 ? "which is no visible layer" : "itself");
            return false;
        }
        if (parent < 0 && layer.group >= 0) parent = partof[layer.group];
        part.parent = figure.parts[parent < 0 ? figure.root : parent].name;
    }
    // Every part's parents lead to the root.
    for (size_t p = 0; p < figure.parts.size(); p++) {
        int at = (int)p;
        for (size_t steps = 0; at != figure.root && steps <= figure.parts.size(); steps++)
            at = findpart(figure.parts, figure.parts[at].parent);
        if (at != figure.root) {
            error = "the layer '" + quote(drawing.layers[figure.parts[p].layer].raw.c_str()) +
                    "' is its own parent's ancestor: its parents go round in a circle";
            return false;
        }
        // A figure file holds offsets up to MAXFILEPIXELS.
        const Part &part = figure.parts[p];
        if ((int)p == figure.root) continue; // the root has no parent to be far from
        const Part &parent = figure.parts[findpart(figure.parts, part.parent)];
        if (abs(part.px - parent.px) > MAXFILEPIXELS || abs(part.py - parent.py) > MAXFILEPIXELS) {
            error = "the layer '" + quote(drawing.layers[part.layer].raw.c_str()) +
                    "' lies more than " + std::to_string(MAXFILEPIXELS) +
                    " pixels from its parent";
            return false;
        }
    }
    return true;
}

// The face images and points, from the layers named eye, eye-closed, brow and mouth-A ... X.
bool makeface(const Drawing &drawing, Figure &figure, const fs::path &folder, Imported &done,
              std::string &error) {
    std::vector<const Layer *> kinds[sizeof FACES / sizeof *FACES];
    int facepart = -1;
    for (const Layer &layer : drawing.layers) {
        int kind = facekind(layer.raw);
        if (kind < 0 || boxempty(layer.box)) continue;
        kinds[kind].push_back(&layer);
        std::string named;
        basename(layer.raw, &named);
        if (named.empty() || facepart >= 0) continue;
        std::vector<std::string> none;
        facepart = findpart(figure.parts, cleanname(named, none));
        if (facepart < 0) {
            error = "the face layer '" + quote(layer.raw.c_str()) + "' names the part '" +
                    quote(named.c_str()) + "', which is no visible layer";
            return false;
        }
    }
    if (facepart < 0) facepart = findpart(figure.parts, "head");
    if (facepart < 0) facepart = figure.root;
    const Part &face = figure.parts[facepart];
    // The eyes: two layers named eye, or one with both eyes on it.
    std::vector<Box> eyes;
    for (const Layer *layer : kinds[0])
        for (const Box &b : kinds[0].size() == 1 ? pieces(*layer) : std::vector<Box>{layer->box})
            eyes.push_back(b);
    std::sort(eyes.begin(), eyes.end(), [](const Box &a, const Box &b) { return a.x0 < b.x0; });
    if (!eyes.empty() && eyes.size() != 2) {
        error = "its eye layers hold " + std::to_string(eyes.size()) +
                " eyes: draw two, on one layer named eye or on two";
        return false;
    }
    for (size_t kind = 0; kind < 3; kind++) {
        if (kinds[kind].size() > (kind == 0 ? 2u : 1u)) {
            error = std::string("it has more than one layer named ") + FACES[kind];
            return false;
        }
        if (kinds[kind].empty()) continue;
        // The left eye's image; the left one of a pair of brows or closed eyes.
        Box box = kind == 0 ? eyes[0] : pieces(*kinds[kind][0])[0];
        std::string name = std::string(FACES[kind]) + ".png";
        const Layer &layer = kind == 0 && kinds[0].size() == 2 && kinds[0][1]->box.x0 == box.x0
                                 ? *kinds[0][1] : *kinds[kind][0];
        if (!writepng(folder, name, box.x1 - box.x0, box.y1 - box.y0, cutout(layer, box), error))
            return false;
        done.faces.push_back(name);
    }
    // The mouths, all cut to their boxes together so that each keeps its place.
    Box mouth{0, 0, 0, 0};
    for (size_t kind = 3; kind < sizeof FACES / sizeof *FACES; kind++) {
        if (kinds[kind].size() > 1) {
            error = std::string("it has more than one layer named ") + FACES[kind];
            return false;
        }
        if (!kinds[kind].empty()) mouth = unite(mouth, kinds[kind][0]->box);
    }
    for (size_t kind = 3; kind < sizeof FACES / sizeof *FACES; kind++) {
        if (kinds[kind].empty()) continue;
        std::string name = std::string(FACES[kind]) + ".png";
        if (!writepng(folder, name, mouth.x1 - mouth.x0, mouth.y1 - mouth.y0,
                      cutout(*kinds[kind][0], mouth), error))
            return false;
        done.faces.push_back(name);
    }
    if (eyes.empty() || boxempty(mouth)) return true; // no face points without both
    for (const Box &b : {eyes[0], eyes[1], mouth})
        if (abs(b.x0 - face.ix) > MAXFILEPIXELS || abs(b.y0 - face.iy) > MAXFILEPIXELS) {
            error = "its face lies more than " + std::to_string(MAXFILEPIXELS) +
                    " pixels from the part '" + face.name + "'";
            return false;
        }
    auto point = [&](const Box &b) {
        return nlohmann::ordered_json::array(
            {(b.x0 + b.x1) / 2 - face.ix, (b.y0 + b.y1) / 2 - face.iy});
    };
    figure.face = {{"part", face.name},
                   {"eyes", {point(eyes[0]), point(eyes[1])}},
                   {"mouth", point(mouth)}};
    return true;
}

bool writefigure(const Drawing &drawing, const Figure &figure, const fs::path &folder,
                 std::string &error) {
    // The canvas stands with its bottom centre on the window's.
    int ox = WINDOWW / 2 - drawing.w / 2, oy = WINDOWH - drawing.h;
    std::string text = "{\n  \"parts\": [\n";
    for (size_t p = 0; p < figure.parts.size(); p++) {
        const Part &part = figure.parts[p];
        const Layer &layer = drawing.layers[part.layer];
        std::string image = part.name + ".png";
        std::vector<unsigned char> clear(layer.isgroup ? (size_t)part.w * part.h * 4 : 0, 0);
        if (!writepng(folder, image, part.w, part.h, layer.isgroup ? clear : layer.rgba, error))
            return false;
        nlohmann::ordered_json json = {{"name", part.name},
                                       {"image", image},
                                       {"pivot", {part.px - part.ix, part.py - part.iy}}};
        if ((int)p == figure.root) {
            json["at"] = {ox + part.px, oy + part.py};
        } else {
            const Part &parent = figure.parts[findpart(figure.parts, part.parent)];
            json["parent"] = part.parent;
            json["at"] = {part.px - parent.px, part.py - parent.py};
        }
        text += "    " + json.dump() + (p + 1 < figure.parts.size() ? ",\n" : "\n");
    }
    text += "  ]";
    if (!figure.face.is_null()) text += ",\n  \"face\": " + figure.face.dump();
    text += "\n}\n";
    std::ofstream out(folder / "figure.json", std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        error = "cannot write " + (folder / "figure.json").u8string() + ": " + strerror(errno);
        return false;
    }
    return true;
}

} // namespace

std::string cleanname(const std::string &raw, std::vector<std::string> &taken) {
    std::string name;
    for (char c : raw) {
        bool valid = isalnum((unsigned char)c) || c == '-' || c == '_';
        if (!(c & 0x80) && valid)
            name += c;
        else if (!name.empty() && name.back() != '-')
            name += '-';
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    if (name.size() > 32) name.resize(32);
    if (name.empty()) name = "layer";
    std::string unique = name;
    for (int n = 2;; n++) {
        bool used = false;
        for (const std::string &t : taken) used = used || samename(t, unique);
        if (!used) break;
        std::string suffix = "-" + std::to_string(n);
        unique = name.substr(0, 32 - suffix.size()) + suffix;
    }
    taken.push_back(unique);
    return unique;
}

Box opaquebox(const unsigned char *rgba, int w, int h, int pitch) {
    Box box{w, h, 0, 0};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (rgba[(size_t)y * pitch + (size_t)x * 4 + 3]) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x + 1);
                box.y1 = std::max(box.y1, y + 1);
            }
    return boxempty(box) ? Box{0, 0, 0, 0} : box;
}

std::string importfolder(const std::string &drawing) {
    fs::path path = fs::u8path(drawing);
    return (path.parent_path() / fs::u8path(path.stem().u8string() + "-figure")).u8string();
}

// The clip `voice` copied into `folder` as audio.wav, where it is a file.
static bool copyvoice(const std::string &voice, const fs::path &folder, Imported &done,
                      std::string &error) {
    std::error_code failure;
    if (voice.empty() || !fs::is_regular_file(fs::u8path(voice), failure)) return true;
    fs::copy_file(fs::u8path(voice), folder / "audio.wav", failure);
    if (failure) error = "cannot copy the voice clip " + quote(voice.c_str()) + ": " +
                         failure.message();
    done.voice = !failure;
    return !failure;
}

bool importdrawing(const std::string &drawing, const std::string &dir, Imported &done,
                   std::string &error, const std::string &voice) {
    done = Imported{};
    std::error_code failure;
    fs::path target = fs::u8path(dir);
    if (target.filename().empty()) target = target.parent_path(); // "out/" is out
    fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    if (fs::exists(target, failure) &&
        (!fs::is_directory(target, failure) || !fs::is_empty(target, failure))) {
        error = "cannot import into " + quote(dir.c_str()) +
                ": it is not an empty folder; name a new one";
        return false;
    }
    if (!fs::is_directory(parent, failure)) {
        error = "cannot import into " + quote(dir.c_str()) + ": there is no folder " +
                quote(parent.u8string().c_str());
        return false;
    }
    Drawing read;
    Figure figure;
    bool folder = fs::is_directory(fs::u8path(drawing), failure);
    bool ok = folder ? readfolder(drawing, read, error) : readora(drawing, read, done, error);
    if (ok) ok = makeparts(read, figure, done, error);
    if (!ok) {
        error = "cannot import " + quote(drawing.c_str()) + ": " + error;
        return false;
    }
    // Written beside the target and renamed into place, so that it is there whole or not at all.
    std::string pattern = (parent / ("." + target.filename().u8string() + ".import-XXXXXX")).u8string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        error = "cannot import into " + quote(dir.c_str()) + ": cannot make a folder in " +
                parent.u8string() + ": " + strerror(errno);
        return false;
    }
    fs::path temporary = fs::u8path(name.data());
    mode_t mask = umask(0); // mkdtemp's folder is the user's alone; the figure's is as any other
    umask(mask);
    chmod(name.data(), 0777 & ~mask);
    ok = makeface(read, figure, temporary, done, error) &&
         writefigure(read, figure, temporary, error) &&
         copyvoice(voice, temporary, done, error);
    if (ok) {
        fs::rename(temporary, target, failure); // over an empty folder too
        if (failure) error = "cannot make " + quote(dir.c_str()) + ": " + failure.message();
        ok = !failure;
    }
    if (!ok) {
        fs::remove_all(temporary, failure);
        if (error.rfind("cannot", 0) != 0)
            error = "cannot import " + quote(drawing.c_str()) + ": " + error;
        return false;
    }
    done.parts = (int)figure.parts.size();
    return true;
}

// The names of a list, comma-separated.
static std::string namelist(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names) text += (text.empty() ? "" : ", ") + quote(name.c_str());
    return text;
}

int runimport(const char *drawing, const char *dir, const std::string &voice, FILE *out,
              FILE *err) {
    Imported done;
    std::string error;
    if (!importdrawing(drawing, dir, done, error, voice)) {
        fprintf(err, "figure: %s\n", error.c_str());
        return 1;
    }
    fprintf(out, "figure: imported %d parts into %s\n", done.parts,
            (fs::u8path(dir) / "figure.json").u8string().c_str());
    if (!done.faces.empty()) fprintf(out, "figure: face images: %s\n", namelist(done.faces).c_str());
    if (!done.hidden.empty())
        fprintf(out, "figure: left out the hidden layers: %s\n", namelist(done.hidden).c_str());
    if (!done.empty.empty())
        fprintf(out, "figure: left out the empty layers: %s\n", namelist(done.empty).c_str());
    if (done.voice)
        fprintf(out, "figure: its voice: a copy of %s as audio.wav\n", voice.c_str());
    fprintf(out, "figure: run it with: figure --resources %s%s\n", dir,
            done.voice ? "" : " --voice CLIP.wav (or --mic)");
    return 0;
}
