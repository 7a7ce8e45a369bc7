// The settings window: a second window beside the figure's (F1), drawn with Dear ImGui, that
// changes the same option fields the command line and the settings file set. The page has one
// canvas: there the panel is drawn over the figure, with the figure's renderer.
#include "settingswindow.h"

#include "app.h"
#include "expressions.h"
#include "figure.h"
#include "figures.h"
#include "hotkeypanel.h"
#include "mic.h"
#include "mouth.h"
#include "options.h"
#include "parts.h"
#include "rigedit.h"
#include "settings.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

static const int WIDTH = 460; // the panel's, in pixels

static SDL_Window *panel; // null while closed; on the page the figure's own window
static SDL_Renderer *renderer;
static ImGuiContext *context;
static std::string message;                // why the last drop, switch or save failed, or what it did
static std::vector<std::string> devices;   // the capture devices SDL lists
static bool devicesstale = true;           // a device came or went since they were listed
static int frames;                         // the figure's frames since the panel opened
static Uint32 shown;                       // checksum of what the panel shows, 0: to be drawn
static bool focused;                       // the panel had the keyboard's focus in its last frame
static SDL_Rect area;                      // where the panel stood in its last frame

bool settingsopen() {
    return panel != nullptr;
}

#ifdef __EMSCRIPTEN__
// On the page: nothing to create, the panel borrows the canvas and its renderer.
static bool openpanel() {
    panel = window.window;
    renderer = window.renderer;
    return true;
}

static void closepanel() {}
#else
static const int HEIGHT = 520; // the window's at the start

// Beside the figure's window: to its right where the display has room, else to its left.
static void besidefigure(int &x, int &y) {
    int fx, fy, fw, fh;
    SDL_GetWindowPosition(window.window, &fx, &fy);
    SDL_GetWindowSize(window.window, &fw, &fh);
    SDL_Rect bounds;
    x = SDL_WINDOWPOS_CENTERED;
    y = fy;
    if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window.window), &bounds) < 0) return;
    if (fx + fw + 8 + WIDTH <= bounds.x + bounds.w)
        x = fx + fw + 8;
    else if (fx - 8 - WIDTH >= bounds.x)
        x = fx - 8 - WIDTH;
}

static bool openpanel() {
    // Listing capture devices needs SDL's audio, which a muted start leaves off.
    if (!SDL_WasInit(SDL_INIT_AUDIO)) SDL_InitSubSystem(SDL_INIT_AUDIO);
    int x, y;
    besidefigure(x, y);
    panel = SDL_CreateWindow("figure settings", x, y, WIDTH, HEIGHT, SDL_WINDOW_RESIZABLE);
    if (!panel) {
        fprintf(stderr, "figure: cannot open the settings window: %s\n", SDL_GetError());
        return false;
    }
    // SDL's own rasteriser: a small panel of flat shapes and text draws faster so than through a
    // second OpenGL context, and the figure's frames keep their pace (bench/settingsratio.py).
    // Its pixels go to the window as they are: by default SDL would upload them through a
    // hidden OpenGL renderer of their own, which costs as much again in software.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(panel, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        fprintf(stderr, "figure: cannot draw the settings window: %s\n", SDL_GetError());
        SDL_DestroyWindow(panel);
        panel = nullptr;
        return false;
    }
    return true;
}

static void closepanel() {
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(panel);
}
#endif

static bool opensettings() {
    if (!openpanel()) return false;
    context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr; // no imgui.ini left in the working folder
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForSDLRenderer(panel);
    ImGui_ImplSDLRenderer_Init(renderer);
    devicesstale = true;
    rigedit.drag = RigEdit::NONE;
    frames = 0;
    shown = 0;
    focused = true; // ImGui gives a window that appears the focus
    return true;
}

void closesettings() {
    if (!panel) return;
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context);
    closepanel();
    context = nullptr;
    renderer = nullptr;
    panel = nullptr;
}

bool togglesettings() {
    if (panel) {
        closesettings();
        return true;
    }
    return opensettings();
}

void settingsmessage(const std::string &text) {
    message = text;
    if (!panel) opensettings();
}

#ifdef __EMSCRIPTEN__
// A press or a move of the pointer is the panel's where the panel stood last, while ImGui holds
// the pointer (a slider dragged beyond it) or while a list of it is open (a click beside one
// closes it). ImGui reads the pointer only once a frame, so its own WantCaptureMouse, a frame
// old, would give the figure a press that comes with the pointer's arrival, and the panel one
// that comes with the pointer's leaving it for the figure.
static bool overpanel(int x, int y) {
    SDL_Point at = {x, y};
    return SDL_PointInRect(&at, &area) || ImGui::IsAnyItemActive() ||
           ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
}

// On the page the panel shares the canvas: ImGui sees every event, and takes those it wants
// (the pointer over the panel, a key while a field is edited, Escape while the panel has the
// focus); the rest go on to the figure.
static bool panelevent(const SDL_Event &event) {
    if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE && focused) {
        closesettings();
        return true;
    }
    ImGui_ImplSDL2_ProcessEvent(&event);
    const ImGuiIO &io = ImGui::GetIO();
    switch (event.type) {
    case SDL_MOUSEMOTION:
        return overpanel(event.motion.x, event.motion.y);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return overpanel(event.button.x, event.button.y);
    case SDL_MOUSEWHEEL:
        return io.WantCaptureMouse;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
        return io.WantCaptureKeyboard;
    default:
        return false;
    }
}
#else
// The window an event is aimed at, or 0 for one that has none (a device plugged in).
static Uint32 eventwindow(const SDL_Event &event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTEDITING:
        return event.edit.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    default:
        return 0;
    }
}

// The panel's own window takes what is aimed at it: Escape and its close button hide it.
static bool panelevent(const SDL_Event &event) {
    if (eventwindow(event) != SDL_GetWindowID(panel)) return false;
    if (hotkeycapture(event)) return true; // Set takes the keys, Escape too
    bool escape = event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE;
    bool close = event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE;
    if (escape || close)
        closesettings();
    else
        ImGui_ImplSDL2_ProcessEvent(&event);
    if (panel && event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
        shown = 0; // uncovered or resized: drawn again whatever it shows
    return true;
}
#endif

#ifndef __EMSCRIPTEN__
// A drag on the figure goes on aimed at the panel: ImGui's backend reads the button held as its
// own and captures the pointer to the panel, which has the keyboard. Its moves and its release
// in the figure window's pixels.
static SDL_Event onfigure(const SDL_Event &event) {
    SDL_Event moved = event;
    int px, py, fx, fy;
    SDL_GetWindowPosition(panel, &px, &py);
    SDL_GetWindowPosition(window.window, &fx, &fy);
    if (event.type == SDL_MOUSEMOTION) {
        moved.motion.windowID = SDL_GetWindowID(window.window);
        moved.motion.x += px - fx;
        moved.motion.y += py - fy;
    } else if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
        moved.button.windowID = SDL_GetWindowID(window.window);
        moved.button.x += px - fx;
        moved.button.y += py - fy;
    }
    return moved;
}
#endif

bool settingsevent(const SDL_Event &event) {
    if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_F1) {
        if (!event.key.repeat) togglesettings(); // a held key does not flicker it
        return true;
    }
    if (event.type == SDL_AUDIODEVICEADDED || event.type == SDL_AUDIODEVICEREMOVED)
        devicesstale = true; // and the pump goes on with it
    if (!panel) return false;
#ifndef __EMSCRIPTEN__
    if (rigedit.drag != RigEdit::NONE && eventwindow(event) == SDL_GetWindowID(panel))
        return editpointer(onfigure(event));
#endif
    // The figure's own pointer, short of the panel's: a press on a part selects and drags it.
    return panelevent(event) || editpointer(event);
}

#ifndef __EMSCRIPTEN__
static void listdevices() {
    devices.clear();
    int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; i++) {
        const char *name = SDL_GetAudioDeviceName(i, 1);
        if (name) devices.push_back(name);
    }
    devicesstale = false;
}
#endif

static void report(bool done, const std::string &error) {
    if (done) {
        message.clear();
        return;
    }
    message = error;
    fprintf(stderr, "figure: %s\n", error.c_str());
}

// The peak the mouth reads, on a bar from 0 to 32767, with the gate drawn where it shuts.
static void meter() {
    int peak = voicepeak();
    char label[64];
    snprintf(label, sizeof label, "peak %d   mouth %.2f", peak, (double)mouth(peak));
    ImVec2 at = ImGui::GetCursorScreenPos();
    float width = ImGui::GetContentRegionAvail().x;
    ImGui::ProgressBar(peak / 32767.0f, ImVec2(width, 0), label);
    float height = ImGui::GetItemRectSize().y;
    float gate = at.x + width * (options.threshold / 32767.0f);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(gate, at.y - 2), ImVec2(gate, at.y + height + 2),
                                        IM_COL32(255, 60, 60, 255), 3);
}

// A section's title in the window.
static void heading(const char *text) {
    ImGui::Spacing();
    ImGui::TextColored(ImVec4(1, 0.8f, 0.4f, 1), "%s", text);
    ImGui::Separator();
}

static void voicepanel() {
    heading("Voice");
    if (options.mic) {
        ImGui::TextWrapped("Microphone: %s", mic.device ? mic.name : "removed");
    } else {
        std::string name = std::filesystem::u8path(clippath()).filename().u8string();
        double seconds = window.wavspec.freq ? window.audiolength / 2.0 / window.wavspec.freq : 0;
        ImGui::TextWrapped("Clip: %s (%.1f s)", name.c_str(), seconds);
    }
    std::string error;
    if (ImGui::RadioButton("Voice clip", !options.mic) && options.mic)
        report(useclip(SDL_GetTicks(), error), error);
    ImGui::SameLine();
    if (ImGui::RadioButton("Microphone", options.mic) && !options.mic)
        report(usemic(options.micdevice, SDL_GetTicks(), error), error);
#ifndef __EMSCRIPTEN__ // a browser names its devices only once the page may listen, and picks one
    if (devicesstale) listdevices();
    ImGui::Text("Capture devices (a click listens to one):");
    if (ImGui::BeginListBox("##devices", ImVec2(-1, 4.5f * ImGui::GetTextLineHeightWithSpacing()))) {
        if (ImGui::Selectable("(the default device)", options.mic && !options.micdevice))
            report(usemic(nullptr, SDL_GetTicks(), error), error);
        for (const std::string &name : devices) {
            bool chosen = options.mic && options.micdevice && name == options.micdevice;
            if (ImGui::Selectable(name.c_str(), chosen))
                report(usemic(name.c_str(), SDL_GetTicks(), error), error);
        }
        if (devices.empty()) ImGui::TextDisabled("none listed");
        ImGui::EndListBox();
    }
#endif
    meter();
    ImGui::SliderInt("Threshold", &options.threshold, 0, 32767, "%d",
                     ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp);
    ImGui::SliderFloat("Sensitivity", &options.sensitivity, 0.1f, 10.0f, "%.2f",
                       ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp);
    if (options.mic && mic.warned) {
        char line[600];
        zeroline(mic, line, sizeof line);
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 200, 80, 255));
        ImGui::TextWrapped("%s", line);
        ImGui::PopStyleColor();
    }
}

static void lookpanel() {
    heading("Look");
    float rgb[3] = {(options.background >> 16 & 0xFF) / 255.0f,
                    (options.background >> 8 & 0xFF) / 255.0f, (options.background & 0xFF) / 255.0f};
    if (ImGui::ColorEdit3("Background", rgb, ImGuiColorEditFlags_DisplayHex)) {
        Uint32 colour = 0;
        for (float c : rgb) colour = colour << 8 | (Uint32)(c * 255 + 0.5f);
        options.background = colour;
    }
    static const struct {
        const char *name;
        Uint32 colour;
    } PRESETS[] = {{"Grey", 0x7D7D7D}, {"Green", 0x00FF00}, {"Blue", 0x0000FF}, {"Magenta", 0xFF00FF}};
    for (const auto &preset : PRESETS) {
        if (&preset != PRESETS) ImGui::SameLine();
        if (ImGui::Button(preset.name)) options.background = preset.colour;
    }
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
#ifdef __EMSCRIPTEN__ // the page's figure is the one it was built with
    ImGui::TextWrapped("Drop a .wav on the figure to change the voice.");
#else
    // In the system's own separators: on Windows the folder found beside the program ends in '/'.
    std::string folder = std::filesystem::u8path(resourcefolder()).make_preferred().u8string();
    ImGui::TextWrapped("Figure: %s", folder.c_str());
    ImGui::TextWrapped("Drop a folder, or one of its part images, on the figure to change it; "
                       "drop a .wav on it to change the voice.");
#endif
    ImGui::PopStyleColor();
}

#ifndef __EMSCRIPTEN__
// The figure file in use, read again on a click: edited in another program, it shows at once.
static void figurefileline() {
    std::string file = figurein().empty()
                           ? "built in"
                           : std::filesystem::u8path(figurein()).make_preferred().u8string();
    ImGui::Text("%d parts in %s", figureparts(), file.c_str()); // one line, whatever the path
    if (ImGui::Button("Reload the figure")) {
        std::string error;
        message = reloadfigure(error) ? "Reloaded the figure" : error;
        if (!error.empty()) fprintf(stderr, "figure: %s\n", error.c_str());
    }
}
#endif

// The figure's expressions, a row each, switched as their keys switch them.
static void expressionpanel() {
    if (expressioncount == 0) return;
    heading("Expression (keys 0 to 9)");
    for (int i = 0; i <= expressioncount; i++)
        if (ImGui::Selectable(expressionname(i), expression == i)) setexpression(i);
}

// After a field of the figure is drawn: true if it changed the value, the figure as it was kept
// for undo once a gesture (a slider's whole drag is one change).
static bool edited(bool changed) {
    static bool kept; // for the field held now
    if (ImGui::IsItemActivated()) kept = false;
    if (changed && (!kept || !ImGui::IsItemActive())) {
        editkeep();
        kept = ImGui::IsItemActive();
    }
    return changed;
}

// The selected part's parent, from the parts it may hang from.
static bool parentfield(FigureSpec &spec, PartSpec &part) {
    if (part.parent.empty()) {
        ImGui::TextDisabled("Parent: none, the root");
        return false;
    }
    bool changed = false;
    if (ImGui::BeginCombo("Parent", part.parent.c_str())) {
        for (int j = 0; j < (int)spec.parts.size(); j++) {
            if (!parentallowed(spec, rigedit.selected, j)) continue;
            const std::string &name = spec.parts[j].name;
            if (ImGui::Selectable(name.c_str(), name == part.parent) && name != part.parent &&
                edited(true)) {
                reparent(spec, rigedit.selected, name); // drawn where it was
                changed = true;
            }
        }
        ImGui::EndCombo();
    }
    return changed;
}

// The selected part's rest angle, follow and spring.
static bool motionfields(PartSpec &part) {
    bool changed = false;
    float angle = (float)part.angle, follow = (float)part.follow;
    if (edited(ImGui::SliderFloat("Rest angle", &angle, -180, 180, "%.1f deg"))) {
        part.angle = angle;
        changed = true;
    }
    if (edited(ImGui::SliderFloat("Follow", &follow, 0.001f, 1, "%.3f",
                                  ImGuiSliderFlags_AlwaysClamp))) {
        part.follow = follow;
        changed = true;
    }
    bool spring = part.spring;
    if (edited(ImGui::Checkbox("Spring", &spring))) {
        part.spring = spring;
        if (spring && part.limit == 0) { // the figure file's own defaults
            part.stiffness = part.damping = 0.1;
            part.limit = 45;
        }
        changed = true;
    }
    if (!part.spring) return changed;
    float values[3] = {(float)part.stiffness, (float)part.damping, (float)part.limit};
    const char *names[3] = {"Stiffness", "Damping", "Limit"};
    double *fields[3] = {&part.stiffness, &part.damping, &part.limit};
    for (int f = 0; f < 3; f++)
        if (edited(ImGui::SliderFloat(names[f], &values[f], 0, f == 2 ? 180 : 1,
                                      f == 2 ? "%.1f deg" : "%.3f", ImGuiSliderFlags_AlwaysClamp))) {
            *fields[f] = values[f];
            changed = true;
        }
    return changed;
}

// The selected part's fields; a change shows at once.
static void partfields(FigureSpec &spec, PartSpec &part) {
    bool changed = parentfield(spec, part);
    const int *drawn = part.haspivot ? part.pivot : rig.pivot[rig.order[rigedit.selected]];
    int pivot[2] = {drawn[0], drawn[1]};
    if (edited(ImGui::DragInt2("Pivot", pivot, 0.5f, -10000, 10000, "%d",
                               ImGuiSliderFlags_AlwaysClamp))) {
        part.pivot[0] = pivot[0];
        part.pivot[1] = pivot[1];
        part.haspivot = true;
        changed = true;
    }
    int at[2] = {part.at[0], part.at[1]}; // the part itself changed after it is kept for undo
    if (edited(ImGui::DragInt2("At", at, 0.5f, -10000, 10000, "%d",
                               ImGuiSliderFlags_AlwaysClamp))) {
        part.at[0] = at[0];
        part.at[1] = at[1];
        changed = true;
    }
    changed = motionfields(part) || changed;
    if (part.name == spec.face) { // the face's points, as their crosses are dragged
        const char *names[3] = {"Eye 1", "Eye 2", "Mouth"};
        for (int p = 0; p < 3; p++) {
            int *at = facexy(spec, p), xy[2] = {at[0], at[1]};
            if (edited(ImGui::DragInt2(names[p], xy, 0.5f, -10000, 10000, "%d",
                                       ImGuiSliderFlags_AlwaysClamp))) {
                at[0] = xy[0];
                at[1] = xy[1];
                changed = true;
            }
        }
    }
    if (changed && !editapply()) message = "The figure cannot take that change";
}

// The figure's parts: pick one here or on the figure, and set its rig.
static void figurepanel() {
    editbegin();
    FigureSpec &spec = rigedit.spec;
    // Folded until opened: the panel's other sections keep their places.
    if (spec.parts.empty() || !ImGui::CollapsingHeader("Figure")) return;
#ifndef __EMSCRIPTEN__ // the page's figure is the one it was built with
    figurefileline();
#endif
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("Click a part, here or on the figure. On the figure, drag its cross to "
                       "move its pivot, the part to move it, the face's blue crosses to move "
                       "its eyes and mouth.");
    ImGui::PopStyleColor();
    float rows = std::min(8.5f, spec.parts.size() + 0.5f);
    if (ImGui::BeginListBox("##parts", ImVec2(-1, rows * ImGui::GetTextLineHeightWithSpacing()))) {
        for (int i = 0; i < (int)spec.parts.size(); i++)
            if (ImGui::Selectable(spec.parts[i].name.c_str(), rigedit.selected == i))
                rigedit.selected = i;
        ImGui::EndListBox();
    }
    if (rigedit.selected >= 0) partfields(spec, spec.parts[rigedit.selected]);
    ImGui::BeginDisabled(rigedit.undo.empty());
    if (ImGui::Button("Undo")) editundo();
    ImGui::EndDisabled();
#ifndef __EMSCRIPTEN__ // the page's figure is the one it was built with
    ImGui::SameLine();
    if (ImGui::Button("Save figure")) {
        std::string path, error;
        if (savefigure(spec, path, error)) {
            message = "Saved the figure to " + path;
        } else {
            message = "Cannot write " + path + ": " + error;
            fprintf(stderr, "figure: cannot write the figure file %s: %s\n", path.c_str(),
                    error.c_str());
        }
    }
#endif
}

#ifndef __EMSCRIPTEN__ // the page keeps no settings file and opens no folder
static void savepanel() {
    heading("Keep");
    std::string path = options.config ? options.config : settingspath();
    if (ImGui::Button("Save as my settings")) {
        std::string error;
        if (savechanges(path, error)) {
            message = "Saved to " + path;
        } else {
            message = "Cannot write " + path + ": " + error;
            fprintf(stderr, "figure: cannot write the settings file %s: %s\n", path.c_str(),
                    error.c_str());
        }
    }
    ImGui::SameLine();
    std::filesystem::path folder = std::filesystem::u8path(path).parent_path();
    if (ImGui::Button("Open folder")) {
        std::error_code failure;
        if (!std::filesystem::is_directory(folder, failure))
            message = "The folder " + folder.u8string() + " is made when the settings are saved";
        else if (SDL_OpenURL(folder.u8string().c_str()) < 0)
            message = std::string("Cannot open the folder: ") + SDL_GetError();
    }
    // One line, cut at the window's edge: what lies below keeps its place whatever the path.
    ImGui::Text("Settings file: %s", path.empty() ? "none (no home folder)" : path.c_str());
}
#endif

// The panel's one ImGui frame, ready to be drawn.
static void panelframe() {
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
#ifdef __EMSCRIPTEN__
    // The canvas's top right: the figure stands at the bottom centre, the page's own lines sit
    // at the top left. As wide as the desktop's window, as high as its contents but no higher
    // than the canvas: a taller one (the Figure section open on a figure of many parts) scrolls,
    // where its foot would be cut off out of reach.
    ImVec2 canvas = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(canvas.x - WIDTH - 8, 8));
    ImGui::SetNextWindowSize(ImVec2(WIDTH, 0));
    ImGui::SetNextWindowSizeConstraints(ImVec2(WIDTH, 0), ImVec2(WIDTH, canvas.y - 16));
#else
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
#endif
    ImGui::Begin("settings", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings);
    focused = ImGui::IsWindowFocused();
    ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    area = {(int)at.x, (int)at.y, (int)size.x, (int)size.y};
    voicepanel();
    lookpanel();
#ifndef __EMSCRIPTEN__
    savepanel();
#endif
    expressionpanel();
#ifndef __EMSCRIPTEN__ // a page gets no keys while another window has the focus
    heading("Hotkeys (work while another window has the focus)");
    hotkeypanel();
#endif
    figurepanel();
    if (!message.empty()) {
        ImGui::Separator();
        ImGui::TextWrapped("%s", message.c_str());
    }
    ImGui::TextDisabled("F1 or Escape: close");
    ImGui::End();
    ImGui::Render();
}

#ifdef __EMSCRIPTEN__
void drawsettings() {
    // Every frame, as the figure's frame under it is drawn anew; the figure's present shows it.
    panelframe();
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}
#else
// A checksum of the panel's vertices, indices and clip rectangles: the same, it looks the same.
static Uint32 checksum(const ImDrawData &data) {
    Uint32 sum = 1;
    for (int i = 0; i < data.CmdListsCount; i++) {
        const ImDrawList &list = *data.CmdLists[i];
        sum = SDL_crc32(sum, list.VtxBuffer.Data, list.VtxBuffer.size_in_bytes());
        sum = SDL_crc32(sum, list.IdxBuffer.Data, list.IdxBuffer.size_in_bytes());
        for (const ImDrawCmd &cmd : list.CmdBuffer)
            sum = SDL_crc32(sum, &cmd.ClipRect, sizeof cmd.ClipRect);
    }
    return sum ? sum : 1;
}

void drawsettings() {
    // Every third frame of the figure's (about ten a second, as a meter needs), and presented
    // only when it changed: a present costs milliseconds on a software display, and the figure's
    // pace comes first (bench/settingsratio.py).
    if (frames++ % 3) return;
    panelframe();
    Uint32 sum = checksum(*ImGui::GetDrawData());
    if (sum == shown) return;
    shown = sum;
    SDL_SetRenderDrawColor(renderer, 30, 30, 30, 255);
    SDL_RenderClear(renderer);
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    SDL_RenderPresent(renderer);
}
#endif
