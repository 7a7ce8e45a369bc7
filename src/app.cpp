// The application record, start-up, shutdown and the voice clip with its playback clock.
#include "app.h"

#include "expressions.h"
#include "fail.h"
#ifdef FIGURE_IMPORT
#include "importer.h"
#endif
#include "lipsync.h"
#include "mic.h"
#include "options.h"
#include "parts.h"
#include "readfile.h"
#include "rigfile.h"
#include "settings.h"
#include "speech.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

int SCREENWIDTH = 1280;
int SCREENHEIGHT = 720;

ProgramWindow window;
Texture *mouthimages[SHAPES];
Texture *faceimages[FACEIMAGES];
Uint32 audiostart;

static std::string resources; // the asset folder in use, ending in a separator
FigureFile loaded;
// The texts the options point to once the running program has changed them.
static std::string voicetext, resourcestext, devicetext;
static bool clipconverted; // the clip is ours, not the WAV loader's

static const char DEVICEHINT[] = "Without a sound card, pass --mute or set SDL_AUDIODRIVER=dummy";

// A video driver that shows no window, taken without being asked for: SDL falls back to one
// when no display can be reached, and the program would then run unseen.
static void warninvisible() {
    const char *driver = SDL_GetCurrentVideoDriver();
    const char *chosen = SDL_getenv("SDL_VIDEODRIVER");
    if (!driver || (chosen && *chosen)) return;
    if (strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0) return;
    fprintf(stderr,
            "figure: no display found: SDL's %s video driver shows no window. Set DISPLAY to a "
            "running X server, or use tools/demo.sh to record the figure\n",
            driver);
}

std::string findresources(const char *chosen, const char *basepath) {
    if (chosen) {
        std::string folder = chosen;
        if (folder.back() != '/') folder += '/';
        return folder;
    }
    // Paths are UTF-8 (SDL's on every system); a narrow path on Windows would be read in the
    // ANSI code page.
    auto isfolder = [](const std::string &path) {
        std::error_code error;
        return std::filesystem::is_directory(std::filesystem::u8path(path), error);
    };
    if (isfolder("resources") || !basepath) return "resources/";
    // Beside the program: the unpacked zip, started from a shortcut or by a drop from anywhere.
    std::string beside = std::string(basepath) + "resources/";
    if (isfolder(beside)) return beside;
    std::string installed = std::string(basepath) + "../share/figure/resources/";
    if (isfolder(installed)) return installed;
    return "resources/";
}

void initSDL() {
    memset(&window, 0, sizeof window);
    Uint32 rendererflags = SDL_RENDERER_ACCELERATED;
    Uint32 windowflags = 0;
    bool audio = !options.mute || options.mic;
    Uint32 subsystems = audio ? SDL_INIT_VIDEO | SDL_INIT_AUDIO : SDL_INIT_VIDEO;

    if (SDL_Init(subsystems) < 0) {
        printf("Couldn't initialize SDL: %s\n", SDL_GetError());
        fail("Run it in a desktop session (check DISPLAY); without a sound card pass --mute or "
             "set SDL_AUDIODRIVER=dummy",
             "cannot initialise SDL");
    }
    warninvisible();
    // The page's canvas then has an alpha channel for the browser to composite; without it the
    // default page stays exactly as it was.
    if (options.transparent) SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    window.window =
        SDL_CreateWindow("hello window", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         SCREENWIDTH, SCREENHEIGHT, windowflags);
    if (!window.window) {
        printf("Failed to open %d x %d window: %s\n", SCREENWIDTH, SCREENHEIGHT, SDL_GetError());
        fail("Check that the display accepts a window of that size", "cannot open a %d x %d window",
             SCREENWIDTH, SCREENHEIGHT);
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    window.renderer = SDL_CreateRenderer(window.window, -1, rendererflags);
    if (!window.renderer) {
        printf("Failed to create renderer: %s\n", SDL_GetError());
        fail("Install an OpenGL driver, such as Mesa's (libgl1-mesa-dri)",
             "cannot create an accelerated renderer");
    }
    loadassets();
}

// The folder of a file's path, ending in a separator.
static std::string folderof(const std::string &path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string figurefile(const std::string &folder) {
    if (options.figure) return options.figure;
    std::string path = folder + "figure.json";
    std::error_code failure;
    return std::filesystem::exists(std::filesystem::u8path(path), failure) ? path : "";
}

// The most of a figure file that is read: 64 parts take a few kilobytes.
static const long long FIGURELIMIT = 1024 * 1024;

bool readfigure(SDL_Renderer *renderer, const std::string &path, FigureSpec &spec,
                std::vector<std::string> &files, std::vector<Texture> &images, int index[],
                std::string &error) {
    std::string text, why;
    if (readfile(path.c_str(), FIGURELIMIT, text, why) != READ) {
        error = "cannot read the figure file " + quote(path.c_str()) + ": " + why;
        return false;
    }
    if (!parsefigure(text, path, spec, error)) return false;
    // Each image once, however many parts share it.
    std::string folder = folderof(path);
    files.clear();
    images.clear();
    bool read = true;
    for (size_t i = 0; i < spec.parts.size() && read; i++) {
        const std::string &name = spec.parts[i].image;
        size_t k = 0;
        while (k < files.size() && files[k] != name) k++;
        index[i] = (int)k;
        if (k < files.size()) continue;
        Texture image;
        read = readimage(renderer, (folder + name).c_str(), image, error);
        if (!read) {
            error = path + ": part '" + spec.parts[i].name + "': " + error;
            break;
        }
        files.push_back(name);
        images.push_back(image);
    }
    if (!read) {
        for (Texture &image : images)
            if (image.t) SDL_DestroyTexture(image.t);
        images.clear();
    }
    return read;
}

void useimagenames(const FigureSpec &spec, const std::vector<std::string> &files,
                   const int index[]) {
    figureimages = files;
    imageparts.assign(files.size(), {});
    for (size_t i = 0; i < spec.parts.size(); i++)
        imageparts[index[i]].push_back(spec.parts[i].name);
}

bool checkfigure(const std::string &folder, std::string &error) {
    std::string path = figurefile(folder);
    if (path.empty()) return true;
    // The images are read as the window will read them, but into no texture.
    FigureSpec spec;
    std::vector<std::string> files;
    std::vector<Texture> images;
    int index[MAXFIGUREPARTS];
    return readfigure(nullptr, path, spec, files, images, index, error);
}

// The figure file's images into window.texture and figureimages; ends the start if they cannot
// be read.
static void loadfigurefile() {
    std::vector<std::string> files;
    std::vector<Texture> images;
    std::string error;
    if (!readfigure(window.renderer, loaded.path, loaded.spec, files, images, loaded.index, error))
        failwith(error.c_str());
    for (size_t k = 0; k < images.size(); k++) window.texture[k] = new Texture{images[k]};
    useimagenames(loaded.spec, files, loaded.index);
}

const std::string &figurein() {
    return loaded.path;
}

void loadassets() {
    char *basepath = SDL_GetBasePath();
    resources = findresources(options.resources, basepath);
    SDL_free(basepath);
    loaded.path = figurefile(resources);
    loaded.folder = loaded.path.empty() ? resources : folderof(loaded.path);
    if (loaded.path.empty()) {
        const char *names[3] = {"body", "head", "arm"};
        figureimages.resize(3);
        imageparts.assign(3, {});
        for (int i = 0; i < 3; i++) {
            std::string path = partpath(resources, names[i]);
            window.texture[i] = loadtexture(window.renderer, path.c_str());
            figureimages[i] = filename(path);
        }
    } else {
        loadfigurefile();
    }
    std::string error;
    if (!readexpressions(window.renderer, loaded.folder, window.texture, error))
        failwith(error.c_str());
    if (options.expression) setexpression(findexpression(options.expression));
    if (!readmouths(window.renderer, loaded.folder, mouthimages, error) ||
        !readfaceimages(window.renderer, loaded.folder, faceimages, error))
        failwith(error.c_str());
    if (options.mic)
        openmic(); // the clip is neither loaded nor played
    else
        loadaudio();
}

bool convertclip(SDL_AudioSpec &spec, Uint8 *&audio, Uint32 &length) {
    if (spec.format == AUDIO_S16SYS && spec.channels == 1) return true;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, 1, spec.freq) <
        0)
        return false;
    if ((Uint64)length * cvt.len_mult > INT_MAX) {
        SDL_SetError("the clip is too long to convert");
        return false;
    }
    cvt.len = (int)length;
    cvt.buf = (Uint8 *)SDL_malloc((size_t)length * cvt.len_mult);
    if (!cvt.buf) {
        SDL_OutOfMemory();
        return false;
    }
    memcpy(cvt.buf, audio, length);
    if (SDL_ConvertAudio(&cvt) < 0) {
        SDL_free(cvt.buf);
        return false;
    }
    SDL_FreeWAV(audio);
    audio = cvt.buf;
    length = (Uint32)cvt.len_cvt;
    spec.format = AUDIO_S16SYS;
    spec.channels = 1;
    return true;
}

// The clip's rates that are played: a device at a rate far below would take minutes to close.
static const int LOWESTRATE = 8000, HIGHESTRATE = 192000;

// The WAV clip in `bytes` into `clip`, as readclip says; the reason without the path, if not.
static bool decodeclip(const std::string &bytes, Clip &clip, std::string &why) {
    if (bytes.empty()) {
        why = "the file is empty";
        return false;
    }
    Uint8 *audio = nullptr;
    Uint32 length = 0;
    SDL_ClearError();
    SDL_RWops *file = SDL_RWFromConstMem(bytes.data(), (int)bytes.size());
    if (!SDL_LoadWAV_RW(file, 1, &clip.spec, &audio, &length) || !audio) {
        why = *SDL_GetError() ? SDL_GetError() : "it holds no sound: its data chunk is empty";
        if (audio) SDL_FreeWAV(audio);
        return false;
    }
    if (length == 0 || clip.spec.freq < LOWESTRATE || clip.spec.freq > HIGHESTRATE) {
        why = length == 0 ? "it holds no sound: its data chunk is empty"
                          : "a rate of " + std::to_string(clip.spec.freq) + " Hz is outside " +
                                std::to_string(LOWESTRATE) + " to " + std::to_string(HIGHESTRATE);
        SDL_FreeWAV(audio);
        return false;
    }
    clip.audio = audio;
    clip.length = length;
    return true;
}

bool readclip(const char *path, Clip &clip, std::string &error) {
    clip = Clip{};
    std::string bytes, why;
    if (readfile(path, CLIPLIMIT, bytes, why) != READ || !decodeclip(bytes, clip, why)) {
        clip = Clip{};
        error = "cannot load the voice clip " + quote(path) + ": " + why;
        return false;
    }
    Uint8 *loaded = clip.audio;
    if (!convertclip(clip.spec, clip.audio, clip.length)) {
        SDL_FreeWAV(loaded);
        clip = Clip{};
        error =
            "cannot convert the voice clip " + quote(path) + " to 16-bit mono: " + SDL_GetError();
        return false;
    }
    clip.converted = clip.audio != loaded;
    return true;
}

void freeclip(Clip &clip) {
    if (!clip.audio) return;
    if (clip.converted)
        SDL_free(clip.audio);
    else
        SDL_FreeWAV(clip.audio);
    clip = Clip{};
}

// Makes `clip` the one the window's record holds; the old one is released.
static void holdclip(Clip &clip) {
    Clip old = {window.wavspec, window.audio, (Uint32)window.audiolength, clipconverted};
    freeclip(old);
    window.wavspec = clip.spec;
    window.audio = clip.audio;
    window.audiolength = clip.length > INT_MAX ? INT_MAX : (int)clip.length;
    clipconverted = clip.converted;
    clip = Clip{};
}

// With --mouth shapes, the held clip's shapes, from the sound.
static void analyseclip() {
    if (options.shapes)
        clipshapes((const Sint16 *)window.audio, window.audiolength / 2, window.wavspec.freq,
                   voiceshapes);
}

static void openoutput() {
    if (options.mute) return;
    window.audiodevice = SDL_OpenAudioDevice(nullptr, 0, &window.wavspec, nullptr, 0);
    if (window.audiodevice == 0) fail(DEVICEHINT, "cannot open an audio output device");
}

// The steps of 10 ms that speech lasts, the last one begun counting.
static int speechsteps(const Speech &speech) {
    return (int)(((long long)speech.values.size() * SHAPERATE + speech.rate - 1) / speech.rate);
}

bool speechclip(const char *text, const char *voice, Clip &clip, std::vector<Uint8> &shapes,
                std::string &error) {
    Speech speech;
    if (!speak(text, voice, speech, error)) return false;
    clip = Clip{};
    clip.length = (Uint32)(speech.values.size() * 2);
    clip.audio = (Uint8 *)SDL_malloc(clip.length ? clip.length : 1);
    if (!clip.audio) {
        error = "cannot hold the speech in memory";
        return false;
    }
    memcpy(clip.audio, speech.values.data(), clip.length);
    clip.converted = true;
    clip.spec.freq = speech.rate;
    clip.spec.format = AUDIO_S16SYS;
    clip.spec.channels = 1;
    clip.spec.samples = 4096;
    phonemeshapes(speech.ms, speech.shapes, speechsteps(speech), shapes);
    holdshapes(shapes); // each seen for a frame at least
    return true;
}

// The text of --say spoken into the clip, with the shapes of its phonemes.
static void loadspeech() {
    Clip clip;
    std::string error;
    if (!speechclip(options.say, options.sayvoice, clip, voiceshapes, error))
        fail("Pass --say-voice one of espeak-ng's voices", "cannot speak the text: %s",
             error.c_str());
    holdclip(clip);
}

void loadaudio() {
    window.audio = nullptr;
    if (options.say) {
        loadspeech();
        openoutput();
        return;
    }
    std::string path = options.voice ? options.voice : resources + "audio.wav";
    const char *hint = options.voice ? "Pass --voice a WAV clip" : ASSETHINT;
    Clip clip;
    std::string error;
    if (!readclip(path.c_str(), clip, error)) {
        if (error.rfind("cannot convert", 0) == 0)
            hint = "Convert it to 16-bit PCM, for example with sox";
        failwith((error + ". " + hint).c_str());
    }
    holdclip(clip);
    analyseclip();
    openoutput();
}

int printvoicecues(FILE *out, FILE *err) {
    std::vector<Uint8> shapes;
    double seconds;
    if (options.say) {
        Speech speech;
        std::string error;
        if (!speak(options.say, options.sayvoice, speech, error)) {
            fprintf(err, "figure: cannot speak the text: %s\n", error.c_str());
            return 1;
        }
        seconds = (double)speech.values.size() / speech.rate;
        phonemeshapes(speech.ms, speech.shapes, speechsteps(speech), shapes);
        holdshapes(shapes);
    } else {
        char *basepath = SDL_GetBasePath();
        std::string path = options.voice ? options.voice
                                         : findresources(options.resources, basepath) + "audio.wav";
        SDL_free(basepath);
        Clip clip;
        std::string error;
        if (!readclip(path.c_str(), clip, error)) {
            fprintf(err, "figure: %s\n", error.c_str());
            return 1;
        }
        int rate = clip.spec.freq;
        clipshapes((const Sint16 *)clip.audio, (int)(clip.length / 2), rate, shapes);
        seconds = (double)(clip.length / 2) / rate;
        freeclip(clip);
    }
    printcues(shapes, seconds, options.cuesjson, out);
    return 0;
}

// The output device for a clip of `spec`: the open one when it plays that rate, else one opened
// at that rate (a device plays one rate; many drivers open one device at a time, so the old one
// is closed first). False, with the reason, when none opens: the old device is opened again,
// the old voice going on from where it was.
static bool outputfor(const SDL_AudioSpec &spec, std::string &error) {
    if (options.mute || (window.audiodevice && spec.freq == window.wavspec.freq)) return true;
    bool had = window.audiodevice != 0;
    if (had) SDL_CloseAudioDevice(window.audiodevice);
    window.audiodevice = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
    if (window.audiodevice) return true;
    error = "cannot open an audio output device at " + std::to_string(spec.freq) +
            " Hz: " + SDL_GetError();
    if (had) window.audiodevice = SDL_OpenAudioDevice(nullptr, 0, &window.wavspec, nullptr, 0);
    if (window.audiodevice && !options.mic) {
        long long at = 2LL * window.audiocurrentpoint;
        at = at < 0 ? 0 : at > window.audiolength ? window.audiolength : at & ~1LL;
        SDL_QueueAudio(window.audiodevice, window.audio + at, (Uint32)(window.audiolength - at));
        SDL_PauseAudioDevice(window.audiodevice, 0);
    }
    return false;
}

bool usevoice(Clip &clip, Uint32 now, std::string &error) {
    std::vector<Uint8> shapes;
    if (options.shapes)
        clipshapes((const Sint16 *)clip.audio, (int)(clip.length / 2), clip.spec.freq, shapes);
    return shapedvoice(clip, shapes, now, error);
}

bool shapedvoice(Clip &clip, std::vector<Uint8> &shapes, Uint32 now, std::string &error) {
    if (!outputfor(clip.spec, error)) {
        freeclip(clip);
        return false;
    }
    if (options.mic) {
        closemic();
        options.mic = false;
    }
    holdclip(clip);
    if (options.shapes || !shapes.empty()) voiceshapes.swap(shapes);
    if (window.audiodevice) {
        SDL_ClearQueuedAudio(window.audiodevice);
        SDL_QueueAudio(window.audiodevice, window.audio, window.audiolength);
        SDL_PauseAudioDevice(window.audiodevice, 0);
    }
    window.audiocurrentpoint = 0;
    audiostart = now;
    return true;
}

bool setvoice(const char *path, Uint32 now, std::string &error) {
    Clip clip;
    return readclip(path, clip, error) && usevoice(clip, now, error);
}

// The WAV file the clip is read from: the chosen voice, else the figure folder's audio.wav.
std::string clippath() {
    return options.voice ? options.voice : resources + "audio.wav";
}

const std::string &resourcefolder() {
    return resources;
}

bool useclip(Uint32 now, std::string &error) {
    return setvoice(clippath().c_str(), now, error);
}

bool usemic(const char *device, Uint32 now, std::string &error) {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        error = std::string("cannot start SDL's audio: ") + SDL_GetError();
        return false;
    }
    std::string name = device ? device : ""; // `device` may be the text about to be replaced
    Mic opened;
    std::string hint;
    if (!trymic(device ? name.c_str() : nullptr, opened, error, hint)) {
        error = error + ": " + SDL_GetError();
        return false;
    }
    closemic();
    mic = opened;
    if (window.audiodevice) { // the clip stops where the microphone takes over
        SDL_PauseAudioDevice(window.audiodevice, 1);
        SDL_ClearQueuedAudio(window.audiodevice);
    }
    devicetext = name;
    options.micdevice = device ? devicetext.c_str() : nullptr;
    options.mic = true;
    startmic(now);
    return true;
}

static void releasetexture(Texture *&texture) {
    if (!texture) return;
    SDL_DestroyTexture(texture->t);
    delete texture;
    texture = nullptr;
}

bool loadfigure(const std::string &dir, const std::string &path, std::string &error) {
    error.clear();
    std::error_code failure;
    FigureSpec spec;
    std::vector<std::string> files;
    std::vector<Texture> parts;
    int index[MAXFIGUREPARTS];
    if (!path.empty()) {
        readfigure(window.renderer, path, spec, files, parts, index, error);
    } else {
        const char *names[3] = {"body", "head", "arm"};
        for (int i = 0; i < 3 && error.empty(); i++) {
            std::string file = partpath(dir, names[i]);
            Texture part = {};
            if (!std::filesystem::exists(std::filesystem::u8path(file), failure))
                error = "cannot use the figure in " + quote(dir.c_str()) + ": it has no " +
                        names[i] + ".png or " + names[i] + ".bmp";
            else if (readimage(window.renderer, file.c_str(), part, error))
                files.push_back(filename(file));
            if (part.t) parts.push_back(part);
        }
    }
    // Its mouths, face images and expressions come with it, these checked against its own parts.
    Texture *mouths[SHAPES] = {}, *faces[FACEIMAGES] = {};
    if (error.empty()) readmouths(window.renderer, dir, mouths, error);
    if (error.empty()) readfaceimages(window.renderer, dir, faces, error);
    std::vector<std::string> oldimages = figureimages;
    std::vector<std::vector<std::string>> oldparts = imageparts;
    if (error.empty()) {
        if (path.empty()) {
            figureimages = files;
            imageparts.assign(files.size(), {});
        } else {
            useimagenames(spec, files, index);
        }
        Texture *base[MAXFIGUREPARTS] = {};
        for (size_t k = 0; k < parts.size(); k++) base[k] = &parts[k];
        readexpressions(window.renderer, dir, base, error);
    }
    if (!error.empty()) {
        figureimages = oldimages;
        imageparts = oldparts;
        for (Texture &part : parts) SDL_DestroyTexture(part.t);
        for (Texture *&mouth : mouths) releasetexture(mouth);
        for (Texture *&face : faces) releasetexture(face);
        return false;
    }
    // A voice that came with the old figure stays the voice: the next start reads it by name.
    std::filesystem::path oldclip = std::filesystem::u8path(resources + "audio.wav");
    if (!options.voice && std::filesystem::exists(oldclip, failure)) {
        voicetext = std::filesystem::absolute(oldclip, failure).u8string();
        options.voice = voicetext.c_str();
    }
    for (int k = 0; k < MAXFIGUREPARTS; k++) { // in place where there was an image
        if (k >= (int)parts.size()) {
            releasetexture(window.texture[k]);
        } else if (window.texture[k]) {
            SDL_DestroyTexture(window.texture[k]->t);
            *window.texture[k] = parts[k];
        } else {
            window.texture[k] = new Texture{parts[k]};
        }
    }
    for (int s = 0; s < SHAPES; s++) {
        releasetexture(mouthimages[s]);
        mouthimages[s] = mouths[s];
    }
    for (int f = 0; f < FACEIMAGES; f++) {
        releasetexture(faceimages[f]);
        faceimages[f] = faces[f];
    }
    loaded.path = path;
    loaded.spec = spec;
    memcpy(loaded.index, index, sizeof index);
    loaded.folder = dir;
    loaded.changes++;
    return true;
}

void keepresources(const std::string &dir) {
    resources = dir;
    resourcestext = dir;
    options.resources = resourcestext.c_str();
    options.figure = nullptr;
}

void keepvoice(const std::string &path) {
    voicetext = path;
    options.voice = voicetext.c_str();
}

void cleanup() {
    printf("Performing cleanup!");
    releaseassets();
}

void releaseassets() {
    freeexpressions();
    for (Texture *&texture : mouthimages) releasetexture(texture);
    for (Texture *&texture : faceimages) releasetexture(texture);
    for (Texture *&texture : window.texture) releasetexture(texture);
    SDL_DestroyRenderer(window.renderer);
    SDL_DestroyWindow(window.window);
    SDL_CloseAudioDevice(window.audiodevice);
    closemic();
    Clip clip = {window.wavspec, window.audio, (Uint32)window.audiolength, clipconverted};
    freeclip(clip);
    window.renderer = nullptr;
    window.window = nullptr;
    window.audiodevice = 0;
    window.audio = nullptr;
}

Uint32 startaudio() {
    if (options.mic) {
        startmic(SDL_GetTicks());
    } else if (window.audiodevice) { // none when muted
        SDL_QueueAudio(window.audiodevice, window.audio, window.audiolength);
        // The device opens paused; start it now so the clip is heard while the mouth moves.
        SDL_PauseAudioDevice(window.audiodevice, 0);
    }
    fputs(SDL_GetError(), stdout);
    window.audiocurrentpoint = 500;
    audiostart = SDL_GetTicks();
    return audiostart;
}

int playposition(Uint32 start, Uint32 now, int freq) {
    Uint32 elapsed = now - start; // unsigned, so a wrap of the tick counter costs nothing
    double position = elapsed / 1000.0 * freq;
    if (position >= (double)INT_MAX) return INT_MAX;
    if (position <= (double)INT_MIN) return INT_MIN;
    return (int)position;
}

int clipbyte(const Uint8 *audio, int length, int offset) {
    if (offset < 0 || offset >= length) return 0;
    return audio[offset];
}

void advanceclip(Uint32 audiostart, Uint32 now) {
    if (2LL * window.audiocurrentpoint < window.audiolength)
        window.audiocurrentpoint = playposition(audiostart, now, window.wavspec.freq);
}

void clockstep(Uint32 audiostart, Uint32 now) {
    if (options.mic) {
        printf("%d\n", micpeak(mic) >> 7); // the loudness the mouth saw, 0 to 255
        return;
    }
    advanceclip(audiostart, now);
    printf("%d\n", clipbyte(window.audio, window.audiolength, window.audiocurrentpoint));
}
