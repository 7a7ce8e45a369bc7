// Expressions: other images for some of the figure's parts, a folder each, switched at once.
#include "expressions.h"

#include "fail.h"
#include "options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

const char *const PARTNAMES[EXPRESSIONPARTS] = {"body", "head", "arm"};

int expressioncount;
int expression;

// The expressions read: their names and their images, the parts' then the mouths', null where
// the base figure's are drawn.
static const int IMAGES = EXPRESSIONPARTS + SHAPES;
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
    return images[expression - 1][EXPRESSIONPARTS + shape];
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

bool readmouths(SDL_Renderer *renderer, const std::string &folder, Texture *set[SHAPES],
                std::string &error) {
    namespace fs = std::filesystem;
    for (int shape = 0; shape < SHAPES; shape++) {
        std::string path = folder + "mouth-" + SHAPELETTERS[shape] + ".png";
        std::error_code code;
        set[shape] = nullptr;
        if (!fs::exists(fs::u8path(path), code)) continue;
        Texture image;
        if (!readimage(renderer, path.c_str(), image, error)) {
            freeimages(set, shape);
            return false;
        }
        set[shape] = new Texture{image};
    }
    return true;
}

// Reads the parts and mouths expression folder `place` holds into `set`; false with the reason.
static bool readexpression(SDL_Renderer *renderer, const std::string &place,
                           Texture *const base[EXPRESSIONPARTS], Texture *set[IMAGES],
                           std::string &error) {
    namespace fs = std::filesystem;
    for (int part = 0; part < EXPRESSIONPARTS; part++) {
        std::string path = partpath(place, PARTNAMES[part]);
        std::error_code code;
        if (!fs::exists(fs::u8path(path), code)) continue; // the base figure's
        Texture image;
        if (!readimage(renderer, path.c_str(), image, error)) return false;
        set[part] = new Texture{image};
        if (image.w != base[part]->w || image.h != base[part]->h) {
            // The pivots, the stacking and the reach are the base figure's, made for its sizes.
            char why[200];
            snprintf(why, sizeof why,
                     ": %d x %d pixels where the base figure's %s is %d x %d. Draw an "
                     "expression's parts at the base figure's sizes",
                     image.w, image.h, PARTNAMES[part], base[part]->w, base[part]->h);
            error = "the expression's image " + quote(path.c_str()) + why;
            return false;
        }
    }
    return !options.shapes || readmouths(renderer, place, set + EXPRESSIONPARTS, error);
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
