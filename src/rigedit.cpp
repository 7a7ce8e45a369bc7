// Setting the rig by eye: the figure edited as its file describes it, applied to the running
// figure at once, undone, picked and dragged on the window, or changed by name.
#include "rigedit.h"

#include "app.h"
#include "draw.h"
#include "figure.h"
#include "figures.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

using json = nlohmann::ordered_json; // the keys in the figure file's order

RigEdit rigedit;

static const size_t UNDOS = 100; // the most changes kept for undo
static const int CROSS = 8;      // the pivot's cross: half its width
static const int GRAB = 12;      // how near the pivot a press takes the cross: the figure sways
// A face point's cross, diagonal: its arms from FACEGAP to FACEARM pixels right or left and
// up or down of the point, clear of the 15-pixel eye drawn about it.
static const float FACEGAP = 9, FACEARM = 13;

void editbegin() {
    if (rigedit.version == figureversion() && !rigedit.spec.parts.empty()) return;
    currentfigure(rigedit.spec);
    rigedit.undo.clear();
    rigedit.drag = RigEdit::NONE;
    rigedit.version = figureversion();
    rigedit.selected = -1; // another figure: nothing picked
}

void editkeep() {
    rigedit.undo.push_back(rigedit.spec);
    if (rigedit.undo.size() > UNDOS) rigedit.undo.erase(rigedit.undo.begin());
}

bool editapply() {
    return editfigure(rigedit.spec);
}

bool editundo() {
    if (rigedit.undo.empty()) return false;
    rigedit.spec = rigedit.undo.back();
    rigedit.undo.pop_back();
    rigedit.drag = RigEdit::NONE;
    return editapply();
}

static int findpart(const FigureSpec &spec, const std::string &name) {
    for (size_t i = 0; i < spec.parts.size(); i++)
        if (spec.parts[i].name == name) return (int)i;
    return -1;
}

bool parentallowed(const FigureSpec &spec, int part, int candidate) {
    // Up from the candidate: meeting the part means the candidate hangs from it.
    int at = candidate;
    for (size_t steps = 0; at >= 0 && steps <= spec.parts.size(); steps++) {
        if (at == part) return false;
        at = findpart(spec, spec.parts[at].parent);
    }
    return at < 0; // a circle already there is no place to hang from either
}

// (x, y) turned by `angle` radians, clockwise on the window (y down).
static void turn(float angle, float x, float y, float out[2]) {
    float c = cosf(angle), s = sinf(angle);
    out[0] = x * c - y * s;
    out[1] = x * s + y * c;
}

// The window pixel part k's image pixel (x, y) is drawn at.
static void drawnat(int k, float x, float y, float out[2]) {
    const Body &b = body[k];
    float cx = b.gpos[0] + rig.pivot[k][0];
    float cy = SCREENHEIGHT - b.gpos[1] - figurelift() + rig.pivot[k][1];
    turn(b.ga, x - rig.pivot[k][0], y - rig.pivot[k][1], out);
    out[0] += cx;
    out[1] += cy;
}

// Window pixel (x, y) in part k's image pixels.
static void inimage(int k, float x, float y, float out[2]) {
    const Body &b = body[k];
    float cx = b.gpos[0] + rig.pivot[k][0];
    float cy = SCREENHEIGHT - b.gpos[1] - figurelift() + rig.pivot[k][1];
    turn(-b.ga, x - cx, y - cy, out);
    out[0] += rig.pivot[k][0];
    out[1] += rig.pivot[k][1];
}

static bool inside(int k, int x, int y) {
    const Texture &image = *window.texture[body[k].texture];
    float at[2];
    inimage(k, (float)x, (float)y, at);
    return at[0] >= 0 && at[1] >= 0 && at[0] < image.w && at[1] < image.h;
}

int partat(int x, int y) {
    for (int d = rig.count - 1; d >= 0; d--)
        if (inside(rig.order[d], x, y)) return d;
    return -1;
}

int *facexy(FigureSpec &spec, int point) {
    return point < 2 ? spec.eyes[point] : spec.mouth;
}

// Where part `part`'s pivot stands at rest, in the root's frame (the root's angle is its sway's,
// about 0), and its angle there, radians clockwise.
static void restpivot(const FigureSpec &spec, int part, double xy[2], double &angle) {
    xy[0] = xy[1] = angle = 0;
    int chain[MAXFIGUREPARTS], count = 0;
    for (int at = part; at >= 0 && count < MAXFIGUREPARTS; at = findpart(spec, spec.parts[at].parent))
        chain[count++] = at;
    for (int c = count - 1; c >= 0; c--) { // from the root down
        const PartSpec &p = spec.parts[chain[c]];
        if (c == count - 1) { // the root: its place is the window's, its angle the sway's
            xy[0] = p.at[0];
            xy[1] = p.at[1];
            continue;
        }
        float by[2];
        turn((float)angle, (float)p.at[0], (float)p.at[1], by);
        xy[0] += by[0];
        xy[1] += by[1];
        angle += p.angle * DEGREE;
    }
}

void reparent(FigureSpec &spec, int part, const std::string &parent) {
    int j = findpart(spec, parent);
    PartSpec &p = spec.parts[part];
    if (j < 0 || p.parent.empty()) { // the file's checks name it
        p.parent = parent;
        return;
    }
    double was[2], wasangle, under[2], underangle;
    restpivot(spec, part, was, wasangle);
    restpivot(spec, j, under, underangle);
    float at[2];
    turn((float)-underangle, (float)(was[0] - under[0]), (float)(was[1] - under[1]), at);
    p.parent = parent;
    p.at[0] = (int)lroundf(at[0]);
    p.at[1] = (int)lroundf(at[1]);
    p.angle = std::remainder(wasangle - underangle, 360 * DEGREE) / DEGREE; // the file takes +-360
    if (fabs(p.angle - round(p.angle)) < 1e-9) p.angle = round(p.angle); // 10, not 10.000000001
}

void moveplace(FigureSpec &spec, int part, float parentangle, int dx, int dy) {
    PartSpec &p = spec.parts[part];
    float by[2];
    turn(p.parent.empty() ? 0 : -parentangle, (float)dx, (float)dy, by); // the root's is the window's
    p.at[0] += (int)lroundf(by[0]);
    p.at[1] += (int)lroundf(by[1]);
}

void movepivot(FigureSpec &spec, int part, float angle, float parentangle, int dx, int dy) {
    PartSpec &p = spec.parts[part];
    // The pivot stands where the part's pixel (pivot + d) was drawn: the part's place moves by d
    // turned as the part is drawn, and its children's places, in its frame, back by d.
    float by[2];
    turn(angle, (float)dx, (float)dy, by);
    p.pivot[0] += dx;
    p.pivot[1] += dy;
    p.haspivot = true;
    float back[2];
    turn(p.parent.empty() ? 0 : -parentangle, by[0], by[1], back);
    p.at[0] += (int)lroundf(back[0]);
    p.at[1] += (int)lroundf(back[1]);
    for (PartSpec &child : spec.parts)
        if (child.parent == p.name) {
            child.at[0] -= dx;
            child.at[1] -= dy;
        }
}

void restcorner(const FigureSpec &spec, const int sizes[][2], int part, int xy[2]) {
    // Every angle 0: each pivot stands at its parent's pivot plus its place.
    int pivot[2] = {0, 0};
    for (int at = part; at >= 0; at = findpart(spec, spec.parts[at].parent)) {
        pivot[0] += spec.parts[at].at[0];
        pivot[1] += spec.parts[at].at[1];
    }
    const PartSpec &p = spec.parts[part];
    xy[0] = pivot[0] - (p.haspivot ? p.pivot[0] : sizes[part][0] / 2);
    xy[1] = pivot[1] - (p.haspivot ? p.pivot[1] : sizes[part][1]);
}

// The pivot of part k as drawn, in window pixels.
static void pivotdrawn(int k, float xy[2]) {
    drawnat(k, (float)rig.pivot[k][0], (float)rig.pivot[k][1], xy);
}

// Whether part `selected` (in drawing order) is the face's.
static bool onface(int selected) {
    const FigureSpec &spec = rigedit.spec;
    return selected >= 0 && !spec.face.empty() && spec.parts[selected].name == spec.face;
}

// The face point whose cross is nearest window pixel (x, y), within reach of a press, on part
// `selected`; -1 if none.
static int facepointat(int selected, int x, int y) {
    if (!onface(selected)) return -1;
    int k = rig.order[selected], nearest = -1;
    float best = GRAB + 0.5f;
    for (int p = 0; p < 3; p++) {
        const int *at = facexy(rigedit.spec, p);
        float xy[2];
        drawnat(k, (float)at[0], (float)at[1], xy);
        float far = std::max(fabsf(x - xy[0]), fabsf(y - xy[1]));
        if (far < best) {
            best = far;
            nearest = p;
        }
    }
    return nearest;
}

bool editpointer(const SDL_Event &event) {
    if (rigedit.spec.parts.empty() || rigedit.version != figureversion()) return false;
    if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
        int x = event.button.x, y = event.button.y;
        int selected = rigedit.selected;
        int k = selected < 0 ? 0 : rig.order[selected];
        float pivot[2];
        pivotdrawn(k, pivot);
        bool oncross = selected >= 0 && fabsf(x - pivot[0]) <= GRAB && fabsf(y - pivot[1]) <= GRAB;
        int point = facepointat(selected, x, y);
        if (point >= 0) oncross = false;
        if (!oncross && point < 0) {
            int d = partat(x, y);
            if (d < 0) return false; // beside the figure: the figure's own press
            rigedit.selected = selected = d;
            k = rig.order[selected];
        }
        rigedit.drag = point >= 0 ? RigEdit::FACE : oncross ? RigEdit::PIVOT : RigEdit::PLACE;
        rigedit.point = point;
        rigedit.from[0] = x;
        rigedit.from[1] = y;
        rigedit.start = rigedit.spec;
        PartSpec &part = rigedit.start.parts[selected];
        if (!part.haspivot) { // the image's bottom centre, as the figure has it
            part.pivot[0] = rig.pivot[k][0];
            part.pivot[1] = rig.pivot[k][1];
        }
        rigedit.kept = false;
        rigedit.angle = body[k].ga;
        rigedit.parentangle = k ? body[body[k].parent].ga : 0;
        return true;
    }
    if (rigedit.drag == RigEdit::NONE) return false;
    if (event.type == SDL_MOUSEMOTION) {
        int dx = event.motion.x - rigedit.from[0], dy = event.motion.y - rigedit.from[1];
        FigureSpec moved = rigedit.start;
        if (rigedit.drag == RigEdit::PIVOT) {
            // The window's pixels into the image's: the part turned back.
            float d[2];
            turn(-rigedit.angle, (float)dx, (float)dy, d);
            movepivot(moved, rigedit.selected, rigedit.angle, rigedit.parentangle,
                      (int)lroundf(d[0]), (int)lroundf(d[1]));
        } else if (rigedit.drag == RigEdit::FACE) { // the point follows the pointer on the part
            float d[2];
            turn(-rigedit.angle, (float)dx, (float)dy, d);
            int *xy = facexy(moved, rigedit.point);
            xy[0] += (int)lroundf(d[0]);
            xy[1] += (int)lroundf(d[1]);
        } else {
            moveplace(moved, rigedit.selected, rigedit.parentangle, dx, dy);
        }
        if (!rigedit.kept && figuretext(moved) != figuretext(rigedit.start)) {
            std::swap(rigedit.spec, rigedit.start); // the drag's first move: one undo for it
            editkeep();
            std::swap(rigedit.spec, rigedit.start);
            rigedit.kept = true;
        }
        rigedit.spec = moved;
        editapply();
        return true;
    }
    if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
        rigedit.drag = RigEdit::NONE;
        return true;
    }
    return false;
}

void drawedit(SDL_Renderer *renderer) {
    if (rigedit.spec.parts.empty() || rigedit.selected < 0 || rigedit.selected >= rig.count)
        return; // nothing picked yet
    int k = rig.order[rigedit.selected];
    const Texture &image = *window.texture[body[k].texture];
    float corners[5][2];
    const float at[4][2] = {{0, 0}, {(float)image.w, 0}, {(float)image.w, (float)image.h},
                            {0, (float)image.h}};
    for (int c = 0; c < 4; c++) drawnat(k, at[c][0], at[c][1], corners[c]);
    corners[4][0] = corners[0][0];
    corners[4][1] = corners[0][1];
    SDL_FPoint outline[5];
    for (int c = 0; c < 5; c++) outline[c] = {corners[c][0], corners[c][1]};
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, 255, 220, 0, 255);
    SDL_RenderDrawLinesF(renderer, outline, 5);
    float pivot[2];
    pivotdrawn(k, pivot);
    SDL_SetRenderDrawColor(renderer, 255, 40, 40, 255);
    for (int w = -1; w <= 1; w++) { // three pixels thick
        SDL_RenderDrawLineF(renderer, pivot[0] - CROSS, pivot[1] + w, pivot[0] + CROSS, pivot[1] + w);
        SDL_RenderDrawLineF(renderer, pivot[0] + w, pivot[1] - CROSS, pivot[0] + w, pivot[1] + CROSS);
    }
    if (!onface(rigedit.selected)) return;
    // The face's points: diagonal crosses in another colour, told apart from the pivot's, open
    // in the middle so that the eye or the mouth under each shows whole.
    SDL_SetRenderDrawColor(renderer, 0, 200, 255, 255);
    for (int p = 0; p < 3; p++) {
        const int *at = facexy(rigedit.spec, p);
        float xy[2];
        drawnat(k, (float)at[0], (float)at[1], xy);
        for (int arm = 0; arm < 4; arm++) {
            float sx = arm & 1 ? 1 : -1, sy = arm & 2 ? 1 : -1;
            for (int w = -1; w <= 1; w++) // about two pixels thick
                SDL_RenderDrawLineF(renderer, xy[0] + sx * FACEGAP + w, xy[1] + sy * FACEGAP,
                                    xy[0] + sx * FACEARM + w, xy[1] + sy * FACEARM);
        }
    }
}

// The figure's text as JSON, or a null value.
static json figurejson(const FigureSpec &spec) {
    return json::parse(figuretext(spec), nullptr, false);
}

std::string partjson(const std::string &request) {
    editbegin();
    json asked = json::parse(request, nullptr, false);
    int i = asked.is_object() && asked.value("part", json()).is_string()
                ? findpart(rigedit.spec, asked["part"].get<std::string>())
                : -1;
    if (i < 0) return {};
    json root = figurejson(rigedit.spec);
    json part = root["parts"][i];
    if (onface(i)) { // its points, where the figure file keeps them
        root["face"].erase("part");
        part["face"] = root["face"];
    }
    return part.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool editrequest(const std::string &request, std::string &error) {
    json asked = json::parse(request, nullptr, false);
    if (!asked.is_object() || !asked.value("part", json()).is_string()) {
        error = "part takes a part's name";
        return false;
    }
    std::string name = asked["part"].get<std::string>();
    asked.erase("part");
    if (asked.empty()) { // a question: the part must be there
        editbegin();
        if (findpart(rigedit.spec, name) >= 0) return true;
        error = "no part named '" + name + "'";
        return false;
    }
    return editpart(name, asked.dump(), error);
}

bool editpart(const std::string &name, const std::string &change, std::string &error) {
    editbegin();
    int i = findpart(rigedit.spec, name);
    if (i < 0) {
        error = "no part named '" + name + "'";
        return false;
    }
    json asked = json::parse(change, nullptr, false);
    if (!asked.is_object()) {
        error = "part '" + name + "': the change is not a JSON object";
        return false;
    }
    if (asked.contains("parent") && asked["parent"].is_string()) {
        int j = findpart(rigedit.spec, asked["parent"].get<std::string>());
        if (j >= 0 && !parentallowed(rigedit.spec, i, j)) { // else the file's checks name it
            error = "part '" + name + "': \"parent\" '" + rigedit.spec.parts[j].name + "' " +
                    (i == j ? "is the part itself" : "hangs from it") +
                    ": its parents would run in a circle";
            return false;
        }
    }
    // A new parent and no place: the part stays where it is drawn, its angle given or kept.
    FigureSpec base = rigedit.spec;
    if (asked.contains("parent") && asked["parent"].is_string() && !asked.contains("at") &&
        asked["parent"] != base.parts[i].parent && !asked["parent"].get<std::string>().empty())
        reparent(base, i, asked["parent"].get<std::string>());
    json root = figurejson(base);
    json &part = root["parts"][i];
    for (auto &[key, value] : asked.items()) {
        if (key == "spring" && value.is_object() && part.contains("spring")) {
            part["spring"].update(value); // the settings not named stay as they are
        } else if (key == "spring" && value == false) {
            part.erase("spring");
        } else if (key == "parent" && value == "") {
            part.erase("parent"); // the root: the file's checks refuse a second one
        } else if (key == "face") {
            if (!onface(i)) {
                error = "part '" + name + "': \"face\" is set on the face's part" +
                        (base.face.empty() ? std::string(", and the figure has none")
                                           : " '" + base.face + "'");
                return false;
            }
            if (!value.is_object() || value.contains("part")) {
                error = "part '" + name + "': \"face\" takes {\"eyes\": [[x, y], [x, y]], "
                        "\"mouth\": [x, y]}, either or both";
                return false;
            }
            root["face"].update(value); // the file's checks look at the values
        } else if (key == "name" || key == "image") {
            error = "part '" + name + "': \"" + key + "\" is not changed while the figure runs";
            return false;
        } else {
            part[key] = value;
        }
    }
    FigureSpec changed;
    if (!parsefigure(root.dump(), "", changed, error)) {
        if (error.compare(0, 2, ": ") == 0) error.erase(0, 2);
        if (error.compare(0, 6, "part '") != 0)
            error = "part '" + name + "': " + error; // the face's own refusals name no part
        return false;
    }
    editkeep();
    FigureSpec before = rigedit.spec;
    rigedit.spec = changed;
    if (!editapply()) {
        rigedit.spec = before;
        rigedit.undo.pop_back();
        error = "part '" + name + "': the figure cannot take the change";
        return false;
    }
    return true;
}
