// Which figure the program wears: the built-in one or a figure file's, put in its rest pose at
// the start, switched to by a drop or a reload, edited, saved, and written out as a figure file.
#include "figures.h"

#include "app.h"
#include "fail.h"
#include "figure.h"
#ifdef FIGURE_IMPORT
#include "importer.h"
#endif
#include "images.h"
#include "options.h"
#include "rigfile.h"
#include "settings.h"

#include <cstring>
#include <filesystem>

void posefigure() {
    if (loaded.path.empty()) {
        bodysetup();
        return;
    }
    int sizes[MAXPARTS][2];
    for (size_t k = 0; k < figureimages.size(); k++) {
        sizes[k][0] = window.texture[k]->w;
        sizes[k][1] = window.texture[k]->h;
    }
    usefigure(loaded.spec, sizes, loaded.index);
}

// Makes the figure in `dir` (ending in a separator) the figure: the figure file at `path`, or the
// built-in figure in the folder's images where `path` is empty. False, with the reason, leaves
// the figure as it was.
static bool switchfigure(const std::string &dir, const std::string &path, std::string &error) {
    bool same = path.empty() && loaded.path.empty();
    if (!loadfigure(dir, path, error)) return false;
    if (same)
        placeparts(); // the same figure in other images: it keeps its pose
    else
        posefigure();
    return true;
}

bool setfigure(const std::string &folder, std::string &error) {
    std::string dir = folder;
    if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir += '/';
    std::string path = dir + "figure.json";
    std::error_code failure;
    if (!std::filesystem::exists(std::filesystem::u8path(path), failure)) path.clear();
    if (!switchfigure(dir, path, error)) return false;
    keepresources(dir);
    return true;
}

bool reloadfigure(std::string &error) {
    return switchfigure(loaded.folder, loaded.path, error);
}

int figureparts() {
    return rig.count;
}

int figureversion() {
    return loaded.changes;
}

void currentfigure(FigureSpec &spec) {
    if (!loaded.path.empty()) {
        spec = loaded.spec;
        return;
    }
    int headsize[2] = {window.texture[1]->w, window.texture[1]->h};
    describefigure(spec, headsize);
}

// The image of each part of `spec`, by its name in figureimages, and the images' sizes. False
// for an image the figure does not have.
static bool figureimageindex(const FigureSpec &spec, int index[], int sizes[][2]) {
    for (size_t k = 0; k < figureimages.size(); k++) {
        sizes[k][0] = window.texture[k]->w;
        sizes[k][1] = window.texture[k]->h;
    }
    for (size_t i = 0; i < spec.parts.size(); i++) {
        size_t k = 0;
        while (k < figureimages.size() && figureimages[k] != spec.parts[i].image) k++;
        if (k == figureimages.size()) return false;
        index[i] = (int)k;
    }
    return true;
}

bool editfigure(const FigureSpec &spec) {
    int index[MAXPARTS], sizes[MAXPARTS][2];
    if (spec.parts.size() > MAXPARTS || !figureimageindex(spec, index, sizes)) return false;
    if (!refigure(spec, sizes, index)) return false;
    if (!loaded.path.empty()) {
        loaded.spec = spec;
        memcpy(loaded.index, index, sizeof index);
    }
    return true;
}

bool savefigure(const FigureSpec &spec, std::string &path, std::string &error) {
    path = loaded.path.empty() ? loaded.folder + "figure.json" : loaded.path;
    if (!replacefile(path, figuretext(spec), error)) return false;
    if (loaded.path.empty()) { // from now on the figure is its file's
        int sizes[MAXPARTS][2];
        figureimageindex(spec, loaded.index, sizes);
        loaded.path = path;
        loaded.spec = spec;
        useimagenames(spec, figureimages, loaded.index);
    }
    return true;
}

// Whether `text` ends in `ending`, in any case: file names' extensions.
static bool endswith(const std::string &text, const char *ending) {
    size_t length = strlen(ending);
    return text.size() >= length &&
           SDL_strcasecmp(text.c_str() + text.size() - length, ending) == 0;
}

#ifdef FIGURE_IMPORT
#define IMPORTABLE ", or a layered drawing (.ora)"
#else
#define IMPORTABLE ""
#endif

bool clipdrop(const char *path) {
    std::error_code failure;
    return endswith(path, ".wav") &&
           !std::filesystem::is_directory(std::filesystem::u8path(path), failure);
}

bool dropfile(const char *path, Uint32 now, std::string &error) {
    std::string name = path;
#ifdef __EMSCRIPTEN__ // a browser hands the page files, never a folder: only a voice comes so
    if (!endswith(name, ".wav")) {
        error = "cannot use " + quote(path) + ": drop a WAV voice clip";
        return false;
    }
#endif
    std::error_code failure;
    std::filesystem::path file = std::filesystem::u8path(name);
    if (std::filesystem::is_directory(file, failure)) return setfigure(name, error);
    if (clipdrop(path)) {
        if (!setvoice(name.c_str(), now, error)) return false;
        keepvoice(name);
        return true;
    }
    if (endswith(name, ".png") || endswith(name, ".bmp") || endswith(name, "figure.json"))
        return setfigure(file.parent_path().u8string(), error);
#ifdef FIGURE_IMPORT
    // A layered drawing is made into a figure folder beside it, which the figure then uses.
    if (endswith(name, ".ora")) {
        std::string folder = importfolder(name);
        Imported done;
        if (!importdrawing(name, folder, done, error, clippath())) return false;
        printf("figure: imported %s into %s\n", name.c_str(), folder.c_str());
        return setfigure(folder, error);
    }
#endif
    error = "cannot use " + quote(path) +
            ": drop a WAV voice clip, a figure's folder, its "
            "figure.json or one of its part images" IMPORTABLE;
    return false;
}

int writefigure(const char *out, FILE *err) {
    char *basepath = SDL_GetBasePath();
    std::string folder = findresources(options.resources, basepath);
    SDL_free(basepath);
    std::string path = figurefile(folder);
    // The images are read for their sizes only, into no texture.
    SDL_Renderer *renderer = nullptr;
    std::vector<std::string> files;
    std::vector<Texture> images;
    std::string error;
    int headsize[2] = {0, 0};
    bool read = true;
    if (!path.empty()) {
        FigureSpec spec;
        int index[MAXPARTS];
        read = readfigure(renderer, path, spec, files, images, index, error);
        int sizes[MAXPARTS][2];
        for (size_t k = 0; k < images.size(); k++) {
            sizes[k][0] = images[k].w;
            sizes[k][1] = images[k].h;
        }
        if (read) usefigure(spec, sizes, index);
    } else {
        const char *names[3] = {"body", "head", "arm"};
        for (int i = 0; i < 3 && read; i++) {
            std::string file = partpath(folder, names[i]);
            Texture image = {};
            read = readimage(renderer, file.c_str(), image, error);
            if (read) images.push_back(image);
            files.push_back(filename(file));
        }
        if (read) {
            for (int i = 0; i < 3; i++) window.texture[i] = &images[i];
            bodysetup();
            headsize[0] = images[1].w;
            headsize[1] = images[1].h;
            for (Texture *&texture : window.texture) texture = nullptr;
        }
    }
    if (read) {
        FigureSpec spec;
        figureimages = files;
        describefigure(spec, headsize);
        read = replacefile(out, figuretext(spec), error);
        if (!read) error = "cannot write the figure file " + quote(out) + ": " + error;
    }
    if (!read) {
        fprintf(err, "figure: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
