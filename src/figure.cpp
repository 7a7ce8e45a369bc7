// The figure: eight body parts, their rest pose, the per-frame animation step and the
// two-link reaching solver that drives the arms.
#include "figure.h"

#include "app.h"
#include "images.h"
#include "parts.h"
#include "rigfile.h"

#include <cmath>
#include <cstdio>
#include <cstring>

Body body[MAXPARTS];
int points[3][2];

// The built-in figure: eight parts drawn in their order, each turning about the pixel (64, 128)
// of its image, the face on the head.
static const Rig BUILTIN = {
    8,
    {0, 1, 2, 3, 4, 5, 6, 7},
    {"lower-torso", "middle-torso", "upper-torso", "upper-arm-a", "upper-arm-b", "forearm-a",
     "forearm-b", "head"},
    {{64, 128}, {64, 128}, {64, 128}, {64, 128}, {64, 128}, {64, 128}, {64, 128}, {64, 128}},
    {0, 0, 0, 3.0f, -3.0f, 0, 0, 0},
    {},
    {{3, 5}, {4, 6}},
    {7, {-1, -1}, {{-30, 100}, {30, 100}}, {0, 65}},
};
Rig rig = BUILTIN;

static const double TURN = 6.283185307;
static const double HALFTURN = 3.1415926535;

float sinrand(int seed) {
    float f = sin(seed * 1254.5123) * 69.65;
    return f - floor((double)f);
}

// The rest pose, one row a part; the offsets along the parts follow the images' sizes.
struct Row {
    int x, y;
    float a;
    int parent;
    Sint8 texture;
    float ainterp;
};

static void restpose(Row rows[8]) {
    int W0 = window.texture[0]->w, H0 = window.texture[0]->h;
    int H1 = window.texture[1]->h, H2 = window.texture[2]->h;
    const Row table[8] = {
        {SCREENWIDTH / 2 - W0 / 2, H0, 0, 0, 0, 0.1}, // lower torso, the root
        {0, H0 - 28, 0, 0, 0, 0.1},                   // middle torso
        {0, H0 - 28, 0, 1, 0, 0.1},                   // upper torso
        {25, H0 - 28, 3.0, 2, 0, 0.3},                // upper arm A
        {-25, H0 - 28, -3.0, 2, 0, 0.3},              // upper arm B
        {0, H2 - 28, 0, 3, 2, 0.3},                   // forearm A
        {0, H2 - 28, 0, 4, 2, 0.3},                   // forearm B
        {0, H1 - 28, 0, 2, 1, 0.1},                   // head
    };
    for (int i = 0; i < 8; i++) rows[i] = table[i];
}

void bodysetup() {
    rig = BUILTIN;
    Row rows[8];
    restpose(rows);
    for (int i = 0; i < 8; i++) {
        body[i].a = rows[i].a;
        body[i].ta = body[i].a;
        body[i].parent = rows[i].parent;
        body[i].texture = rows[i].texture;
        body[i].ainterp = rows[i].ainterp;
    }
    placeparts();
}

void placeparts() {
    Row rows[8];
    restpose(rows);
    for (int i = 0; i < 8; i++) {
        body[i].pos[0] = rows[i].x;
        body[i].pos[1] = rows[i].y;
    }
}

float sway(Sway &s) {
    s.v += s.vv;
    if (s.v > 1) {
        s.v = 0;
        s.c++;
        s.vv = sinrand(s.c) * 0.07 + 0.01;
    }
    float vl = sinrand(s.c) * (1 - s.v) + sinrand(s.c + 1) * s.v;
    vl = (vl * 3 * vl) - (2 * vl * vl * vl) - 0.5; // smooth-step, centred
    return fmod(vl * 0.5, TURN);
}

bool builtinfigure() {
    return memcmp(rig.names, BUILTIN.names, sizeof rig.names) == 0 && rig.count == 8;
}

void calcpart(Body &b, const Body &p, bool freeze, int dx, int dy) {
    float s = sin((double)-p.ga);
    float c = cos((double)p.ga);
    if (!freeze) {
        // Move the rest angle by a turn when it lies more than half a turn away, so the
        // easing heads the shorter way.
        if (b.a - b.ta > HALFTURN)
            b.ta = b.ta + TURN;
        else if (b.ta - b.a > HALFTURN)
            b.ta = b.ta - TURN;
        b.a = b.a * 0.95f + b.ta * 0.05f;
    }
    float ang = fmod((double)(b.a + p.ga), TURN);
    if (b.ga - ang > HALFTURN)
        ang = ang + TURN;
    else if (ang - b.ga > HALFTURN)
        ang = ang - TURN;
    b.ga = fmod((double)(b.ga * (1 - b.ainterp) + b.ainterp * ang), TURN);

    int xy[2];
    xy[0] = (p.gpos[0] + dx) + b.pos[0] * c - b.pos[1] * s;
    b.gpos[0] = b.gpos[0] * 0.5 + xy[0] * 0.5;
    xy[1] = (p.gpos[1] + dy) + b.pos[0] * s + b.pos[1] * c;
    b.gpos[1] = b.gpos[1] * 0.5 + xy[1] * 0.5;
}

void armposes() {
    float A1 = atan2(points[1][0] - points[2][0], points[1][1] - points[2][1]); // shoulder to elbow
    float A2 = atan2(points[0][0] - points[1][0], points[0][1] - points[1][1]); // elbow to hand
    const int *a = rig.reach[0], *b = rig.reach[1];
    if (a[0] < 0) return; // a figure without arms to reach with
    if (window.mb[0]) {
        body[a[0]].a = A1 - body[body[a[0]].parent].ga;
        body[a[1]].a = A2 - body[body[a[1]].parent].ga;
    }
    if (b[0] < 0) return;
    if (window.mb[1]) { // arm B mirrors the chain
        body[b[0]].a = TURN - A1 - body[body[b[0]].parent].ga;
        body[b[1]].a = TURN - A2 - body[body[b[1]].parent].ga;
    } else if (window.mb[2]) {
        body[b[0]].a = A1 - body[body[b[0]].parent].ga;
        body[b[1]].a = A2 - body[body[b[1]].parent].ga;
    }
}

void springstep(Body &b, const Body &p, const Spring &s, bool freeze) {
    // The parent's turn since the last frame, the shorter way round.
    float turn = fmod((double)(p.ga - b.parentga), TURN);
    if (turn > HALFTURN)
        turn -= TURN;
    else if (turn < -HALFTURN)
        turn += TURN;
    b.parentga = p.ga;
    if (freeze) return;
    // Semi-implicit Euler: stable for every stiffness and damping from 0 to 1. A swing loses 2 %
    // a frame even undamped, so every spring comes to rest.
    float loss = 0.02f + 0.98f * s.damping;
    b.swing = b.swing * (1 - loss) - s.stiffness * (b.a - b.ta) - turn;
    b.a = b.a + b.swing;
    if (b.a - b.ta > s.limit) {
        b.a = b.ta + s.limit;
        b.swing = 0;
    } else if (b.ta - b.a > s.limit) {
        b.a = b.ta - s.limit;
        b.swing = 0;
    }
}

void calcbody() {
    static Sway root = {0, 0, 0.05f};
    body[0].a = sway(root);
    body[0].ga = body[0].a;
    body[0].gpos[0] = body[0].pos[0];
    body[0].gpos[1] = body[0].pos[1];
    for (int i = 1; i < rig.count; i++) {
        Body &b = body[i];
        const Body &p = body[b.parent];
        // Where the parent's pivot lies from the part's own, before turning.
        int dx = rig.pivot[b.parent][0] - rig.pivot[i][0];
        int dy = rig.pivot[i][1] - rig.pivot[b.parent][1];
        if (rig.spring[i].on) {
            springstep(b, p, rig.spring[i], window.keys[0]);
            calcpart(b, p, true, dx, dy);
        } else {
            calcpart(b, p, window.keys[0], dx, dy);
        }
    }
    armposes();
}

void animate() {
    calcbody();
    if (rig.reach[0][0] < 0) return; // nothing reaches
    // The solve is read by the next frame's animation step: the arm lags the pointer.
    int origin[2];
    shoulder(origin);
    int dest[2] = {window.mp[0], SCREENHEIGHT - window.mp[1]};
    FABRIK(origin, dest);
}

void shoulder(int xy[2]) {
    int upper = rig.reach[0][0] < 0 ? 0 : rig.reach[0][0];
    xy[0] = body[upper].gpos[0] + rig.pivot[upper][0];
    xy[1] = body[upper].gpos[1] - rig.pivot[upper][1];
}

void pull(int i, int j) {
    float x = (float)(points[i][0] - points[j][0]);
    float y = (float)(points[i][1] - points[j][1]);
    if (x == 0 && y == 0) return; // no direction to keep: leave the point where it is
    float invdist = 1 / sqrt((double)(x * x + y * y));
    x = x * invdist * 150.0f;
    y = y * invdist * 150.0f;
    points[i][0] = points[j][0] + (int)x;
    points[i][1] = (int)y + points[j][1];
}

void FABRIK(const int origin[2], const int dest[2]) {
    for (int iter = 0; iter < 5; iter++) {
        points[0][0] = dest[0];
        points[0][1] = dest[1];
        pull(1, 0);
        pull(2, 1);
        points[2][0] = origin[0];
        points[2][1] = origin[1];
        pull(1, 2);
        pull(0, 1);
    }
}

// The rig and the parts in their rest pose that `spec` describes, into `made` and `parts`.
static bool buildfigure(const FigureSpec &spec, const int sizes[][2], const int images[],
                        Rig &made, Body parts[]) {
    int count = (int)spec.parts.size();
    if (count < 1 || count > MAXPARTS) return false;
    // Parents before children, in the file's order otherwise: the root first.
    int order[MAXPARTS], placed = 0;
    int index[MAXPARTS]; // body index of each file part
    bool done[MAXPARTS] = {};
    while (placed < count) {
        int before = placed;
        for (int i = 0; i < count; i++) {
            if (done[i]) continue;
            const std::string &parent = spec.parts[i].parent;
            int p = -1;
            for (int j = 0; j < count; j++)
                if (done[j] && spec.parts[j].name == parent) p = j;
            if (!parent.empty() && p < 0) continue;
            if (parent.empty() && placed > 0) return false; // a second root
            done[i] = true;
            index[i] = placed;
            order[placed++] = i;
        }
        if (placed == before) return false; // a circle
    }
    made = Rig{};
    made.count = count;
    for (int k = 0; k < MAXPARTS; k++) parts[k] = Body{};
    for (int k = 0; k < count; k++) {
        int i = order[k];
        const PartSpec &s = spec.parts[i];
        Body &b = parts[k];
        const int *size = sizes[images[i]];
        made.pivot[k][0] = s.haspivot ? s.pivot[0] : size[0] / 2;
        made.pivot[k][1] = s.haspivot ? s.pivot[1] : size[1];
        snprintf(made.names[k], sizeof made.names[k], "%s", s.name.c_str());
        made.order[i] = k;
        b.texture = (Sint8)images[i];
        b.a = (float)(s.angle * DEGREE);
        b.ta = b.a;
        made.rest[k] = b.a;
        b.ainterp = (float)s.follow;
        b.parent = 0;
        for (int j = 0; j < count; j++)
            if (!s.parent.empty() && spec.parts[j].name == s.parent) b.parent = index[j];
        if (s.parent.empty()) { // where its top-left corner stands, in world pixels
            b.pos[0] = s.at[0] - made.pivot[k][0];
            b.pos[1] = (SCREENHEIGHT - s.at[1]) + made.pivot[k][1];
        } else { // y up, in the parent's frame
            b.pos[0] = s.at[0];
            b.pos[1] = -s.at[1];
        }
        made.spring[k] = {s.spring, (float)s.stiffness, (float)s.damping,
                          (float)(s.limit * DEGREE)};
    }
    auto find = [&](const std::string &name) {
        for (int k = 0; k < count; k++)
            if (name == made.names[k]) return k;
        return -1;
    };
    for (int c = 0; c < 2; c++)
        for (int j = 0; j < 2; j++) made.reach[c][j] = find(spec.reach[c][j]);
    made.face.part = spec.face.empty() ? -1 : find(spec.face);
    if (made.face.part >= 0) {
        // The file names the eyes' and the mouth's centres; the face draws from the rectangles'
        // corners, the eyes 15 pixels square, the mouth 40 wide and 15 high from 15 left of its
        // point.
        const int *anchor = made.pivot[made.face.part];
        made.face.anchor[0] = anchor[0];
        made.face.anchor[1] = anchor[1];
        for (int e = 0; e < 2; e++) {
            made.face.eyes[e][0] = spec.eyes[e][0] - 7 - anchor[0];
            made.face.eyes[e][1] = anchor[1] - (spec.eyes[e][1] - 7);
        }
        made.face.mouth[0] = spec.mouth[0] - 5 - anchor[0];
        made.face.mouth[1] = anchor[1] - (spec.mouth[1] - 7);
    }
    return true;
}

bool usefigure(const FigureSpec &spec, const int sizes[][2], const int images[]) {
    static Rig made;
    static Body parts[MAXPARTS];
    if (!buildfigure(spec, sizes, images, made, parts)) return false;
    rig = made;
    memcpy(body, parts, sizeof body);
    return true;
}

bool refigure(const FigureSpec &spec, const int sizes[][2], const int images[]) {
    static Rig made;
    static Body parts[MAXPARTS];
    if (!buildfigure(spec, sizes, images, made, parts)) return false;
    // Each part found by its name keeps its motion: where it is drawn, its angle and its swing.
    // Its local angle eases from where it is to the new rest angle.
    for (int k = 0; k < made.count; k++)
        for (int old = 0; old < rig.count; old++) {
            if (strcmp(made.names[k], rig.names[old]) != 0) continue;
            Body &b = parts[k];
            const Body &was = body[old];
            memcpy(b.gpos, was.gpos, sizeof b.gpos);
            b.a = was.a;
            b.ga = was.ga;
            b.swing = was.swing;
            b.parentga = was.parentga;
        }
    rig = made;
    memcpy(body, parts, sizeof body);
    return true;
}

void describefigure(FigureSpec &spec, const int headsize[2]) {
    spec = FigureSpec{};
    for (int d = 0; d < rig.count; d++) {
        int k = rig.order[d];
        const Body &b = body[k];
        PartSpec s;
        s.name = rig.names[k];
        s.image = figureimages[b.texture];
        s.haspivot = true;
        s.pivot[0] = rig.pivot[k][0];
        s.pivot[1] = rig.pivot[k][1];
        if (k == 0) {
            s.at[0] = b.pos[0] + rig.pivot[k][0];
            s.at[1] = SCREENHEIGHT - (b.pos[1] - rig.pivot[k][1]);
        } else {
            s.parent = rig.names[b.parent];
            s.at[0] = b.pos[0];
            s.at[1] = -b.pos[1];
        }
        s.angle = rig.rest[k] / DEGREE;
        s.follow = b.ainterp;
        const Spring &sp = rig.spring[k];
        s.spring = sp.on;
        s.stiffness = sp.stiffness;
        s.damping = sp.damping;
        s.limit = sp.limit / DEGREE;
        spec.parts.push_back(s);
    }
    for (int c = 0; c < 2; c++)
        for (int j = 0; j < 2; j++)
            if (rig.reach[c][j] >= 0) spec.reach[c][j] = rig.names[rig.reach[c][j]];
    const Face &face = rig.face;
    if (face.part < 0) return;
    spec.face = rig.names[face.part];
    int anchor[2] = {face.anchor[0], face.anchor[1]};
    if (anchor[0] < 0) { // the bottom centre of the image
        anchor[0] = headsize[0] / 2;
        anchor[1] = headsize[1];
    }
    for (int e = 0; e < 2; e++) {
        spec.eyes[e][0] = anchor[0] + face.eyes[e][0] + 7;
        spec.eyes[e][1] = anchor[1] - face.eyes[e][1] + 7;
    }
    spec.mouth[0] = anchor[0] + face.mouth[0] + 5;
    spec.mouth[1] = anchor[1] - face.mouth[1] + 7;
}
