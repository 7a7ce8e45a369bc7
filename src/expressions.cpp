// Expressions: other images for some of the figure's parts, a folder each, switched at once.
#include "expressions.h"

#include "fail.h"
#include "options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

const char *const FACENAMES[FACEIMAGES] = {"eye", "eye-closed", "brow"};

int expressioncount;
int expression;

// The expressions read: their names and their images, the parts', the mouths' then the face's,
// null where the base figure's are drawn.
static const int MOUTHS = EXPRESSIONPARTS, FACES = EXPRESSIONPARTS + SHAPES;
static const int IMAGES = EXPRESSIONPARTS + SHAPES + FACEIMAGES;
static std::vector<std::string> names;
static Texture *images[MAXEXPRESSIONS][IMAGES];

static const char BASE[] = "base";

const char *expressionname(int index) {
    if (index == 0) return BASE;
    if (index < 1 || index > expressioncount) return nullptr;
    return names[index - 1].c_str();
}

int findexpression(const char *name) {
    for (int i = 0; i <= expressioncount; i++)
        if (strcmp(expressionname(i), name) == 0) return i;
    return -1;
}

void setexpression(int index) {
    if (index >= 0 && index <= expressioncount) expression = index;
}

Texture *expressionpart(int part) {
    if (expression == 0 || part < 0 || part >= EXPRESSIONPARTS) return nullptr;
    return images[expression - 1][part];
}

Texture *expressionmouth(int shape) {
    if (expression == 0 || shape < 0 || shape >= SHAPES) return nullptr;
    return images[expression - 1][MOUTHS + shape];
}

Texture *expressionface(int which) {
    if (expression == 0 || which < 0 || which >= FACEIMAGES) return nullptr;
    return images[expression - 1][FACES + which];
}

bool listexpressions(const std::string &folder, std::vector<std::string> &found,
                     std::string &error) {
    namespace fs = std::filesystem;
    found.clear();
    // Paths are UTF-8, as SDL opens files; a narrow path on Windows is read in the ANSI code page.
    fs::path place = fs::u8path(folder + "expressions");
    std::error_code code;
    if (!fs::is_directory(place, code)) return true;
    for (fs::directory_iterator at(place, code), end; !code && at != end; at.increment(code)) {
        std::string name = at->path().filename().u8string();
        if (name.empty() || name[0] == '.' || !at->is_directory(code)) continue;
        found.push_back(name);
    }
    if (code) {
        error = "cannot read the folder " + quote((folder + "expressions").c_str()) + ": " +
                code.message();
        return false;
    }
    std::sort(found.begin(), found.end());
    return true;
}

static void freeimages(Texture **set, int count) {
    for (int i = 0; i < count; i++) {
        if (!set[i]) continue;
        SDL_DestroyTexture(set[i]->t);
        delete set[i];
        set[i] = nullptr;
    }
}

// Reads the images NAMES[i] + ".png" that `folder` holds into `set`, null for each it does not
// hold or whose name is empty; false, with one line naming the file, when one cannot be read, and nothing is kept.
static bool readnamed(SDL_Renderer *renderer, const std::string &folder,
                      const std::vector<std::string> &names, Texture **set, std::string &error) {
    namespace fs = std::filesystem;
    for (size_t i = 0; i < names.size(); i++) {
        std::string path = folder + names[i] + ".png";
        std::error_code code;
        set[i] = nullptr;
        if (names[i].empty() || !fs::exists(fs::u8path(path), code)) continue;
        Texture image;
        if (!readimage(renderer, path.c_str(), image, error)) {
            freeimages(set, (int)i);
            return false;
        }
        set[i] = new Texture{image};
    }
    return true;
}

bool readmouths(SDL_Renderer *renderer, const std::string &folder, Texture *set[SHAPES],
                std::string &error) {
    // The mouth that opens with the loudness shows only the shut and the open one: the others
    // are not looked at.
    std::vector<std::string> names;
    for (int shape = 0; shape < SHAPES; shape++)
        names.push_back(options.shapes || shape == SHAPEX || shape == SHAPED
                            ? std::string("mouth-") + SHAPELETTERS[shape]
                            : std::string());
    return readnamed(renderer, folder, names, set, error);
}

bool readfaceimages(SDL_Renderer *renderer, const std::string &folder, Texture *set[FACEIMAGES],
                    std::string &error) {
    return readnamed(renderer, folder, {FACENAMES, FACENAMES + FACEIMAGES}, set, error);
}

// The file in the expression folder `place` for the figure's image k: named after the image, else
// after a part drawn with it; empty when there is none.
static std::string imagefile(const std::string &place, int k) {
    namespace fs = std::filesystem;
    std::error_code code;
    std::string path = partpath(place, filestem(figureimages[k]).c_str());
    if (fs::exists(fs::u8path(path), code)) return path;
    for (const std::string &name : imageparts[k]) {
        path = partpath(place, name.c_str());
        if (fs::exists(fs::u8path(path), code)) return path;
    }
    return {};
}

// Reads the parts, mouths and face images expression folder `place` holds into `set`; false
// with the reason.
static bool readexpression(SDL_Renderer *renderer, const std::string &place,
                           Texture *const base[EXPRESSIONPARTS], Texture *set[IMAGES],
                           std::string &error) {
    for (int part = 0; part < (int)figureimages.size(); part++) {
        std::string path = imagefile(place, part);
        if (path.empty()) continue; // the base figure's
        Texture image;
        if (!readimage(renderer, path.c_str(), image, error)) return false;
        set[part] = new Texture{image};
        if (image.w != base[part]->w || image.h != base[part]->h) {
            // The pivots, the stacking and the reach are the base figure's, made for its sizes.
            char why[200];
            snprintf(why, sizeof why,
                     ": %d x %d pixels where the base figure's %s is %d x %d. Draw an "
                     "expression's parts at the base figure's sizes",
                     image.w, image.h, filestem(figureimages[part]).c_str(), base[part]->w,
                     base[part]->h);
            error = "the expression's image " + quote(path.c_str()) + why;
            return false;
        }
    }
    return readmouths(renderer, place, set + MOUTHS, error) &&
           readfaceimages(renderer, place, set + FACES, error);
}

bool readexpressions(SDL_Renderer *renderer, const std::string &folder,
                     Texture *const base[EXPRESSIONPARTS], std::string &error) {
    std::vector<std::string> found;
    if (!listexpressions(folder, found, error)) return false;
    for (const std::string &name : found) {
        if (name == BASE) {
            error = "the expression folder " + quote((folder + "expressions/base").c_str()) +
                    ": \"base\" names the base figure. Rename the folder";
            return false;
        }
    }
    if (found.size() > (size_t)MAXEXPRESSIONS) {
        std::string left;
        for (size_t i = MAXEXPRESSIONS; i < found.size(); i++)
            left += (left.empty() ? "" : ", ") + quote(found[i].c_str());
        fprintf(stderr,
                "figure: %sexpressions holds %d expressions; the first %d by name are used, not "
                "%s\n",
                quote(folder.c_str()).c_str(), (int)found.size(), MAXEXPRESSIONS, left.c_str());
        found.resize(MAXEXPRESSIONS);
    }
    Texture *read[MAXEXPRESSIONS][IMAGES] = {};
    for (size_t i = 0; i < found.size(); i++) {
        if (!readexpression(renderer, folder + "expressions/" + found[i] + "/", base, read[i],
                            error)) {
            for (size_t j = 0; j <= i; j++) freeimages(read[j], IMAGES);
            return false;
        }
    }
    freeexpressions();
    memcpy(images, read, sizeof images);
    names = found;
    expressioncount = (int)found.size();
    return true;
}

void freeexpressions() {
    for (Texture **set : images) freeimages(set, IMAGES);
    names.clear();
    expressioncount = 0;
    expression = 0;
}
