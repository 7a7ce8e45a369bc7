// One frame of the figure's own work, without a window.
#include "framework.h"

#include "figure.h"
#include "rigfile.h"

#include "app.h"
#include "draw.h"
#include "figure.h"
#include "mic.h"
#include "mouth.h"
#include "options.h"
#include "parts.h"

#include <cmath>

static Texture images[3];

void setupframework(FrameWork &work, int imagesize) {
    const int rate = 22050;
    const int values = rate * 17;
    work.clip.resize(2 * values);
    for (int k = 0; k < values; k++) {
        double swell = 0.5 - 0.5 * cos(k * 6.283185307 / rate); // one swell a second
        Sint16 v = (Sint16)(9000 * swell * sin(k * 6.283185307 * 220 / rate));
        work.clip[2 * k] = (Uint8)(v & 0xFF);
        work.clip[2 * k + 1] = (Uint8)((v >> 8) & 0xFF);
    }
    for (int i = 0; i < 64; i++) {
        double a = i * 6.283185307 / 64;
        work.targets[i][0] = (int)(860 + 120 * cos(a));
        work.targets[i][1] = (int)(260 + 120 * sin(a));
    }
    for (int i = 0; i < 3; i++) {
        images[i].w = imagesize;
        images[i].h = imagesize;
        window.texture[i] = &images[i];
    }
    window.audio = work.clip.data();
    window.audiolength = (int)work.clip.size();
    window.wavspec.freq = rate;
    window.audiocurrentpoint = 500;
    window.mb[0] = 1;
    bodysetup();
}

bool setupmic() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) return false;
    options.mic = true;
    openmic();
    startmic(SDL_GetTicks());
    return true;
}

void stepframe(FrameWork &work) {
    const int *pointer = work.targets[work.frame % 64];
    window.mp[0] = pointer[0];
    window.mp[1] = pointer[1];

    calcbody();
    int origin[2];
    shoulder(origin);
    int dest[2] = {window.mp[0], SCREENHEIGHT - window.mp[1]};
    FABRIK(origin, dest);
    advanceblink(work.blinkfrq);
    float b = blinkfactor(work.blinkfrq);
    if (options.mic) {
        hear();
        // What a real device delivers in one frame; the dummy device gives only a little silence
        // now and then.
        int at = work.frame % 500 * 2 * FRAMEVALUES; // loud and quiet stretches of the clip
        micpush(mic, &work.clip[at], 2 * FRAMEVALUES);
    }
    float m = mouth(voicepeak());
    const Body &head = body[rig.face.part];
    facerects(head, *window.texture[head.texture], b, window.keys[1], window.keys[2], m,
              work.rects);

    work.frame++;
    // 32 ms of a 22050 Hz clip, wrapping so the mouth keeps reading sound.
    window.audiocurrentpoint = (window.audiocurrentpoint + FRAMEVALUES) % (window.audiolength / 2);
}

void manyparts() {
    // As bench/parts64/figure.json: a body and seven arms of nine segments, each arm's first
    // segment and the last arm's tip on springs, all of one 24 x 48 image.
    FigureSpec spec;
    PartSpec root;
    root.name = "body";
    root.image = "segment.png";
    root.at[0] = 640;
    root.at[1] = 600;
    spec.parts.push_back(root);
    for (int arm = 0; arm < 7; arm++) {
        for (int k = 0; k < 9; k++) {
            PartSpec p;
            p.name = "arm" + std::to_string(arm) + "-" + std::to_string(k);
            p.image = "segment.png";
            p.parent = k == 0 ? "body" : spec.parts.back().name;
            p.at[1] = -40;
            p.angle = k == 0 ? (arm - 3) * 25 : 8;
            p.spring = k == 0 || (arm == 6 && k == 8);
            p.stiffness = p.damping = 0.1;
            p.limit = 30;
            spec.parts.push_back(p);
        }
    }
    spec.reach[0][0] = "arm0-0";
    spec.reach[0][1] = "arm0-1";
    spec.reach[1][0] = "arm6-0";
    spec.reach[1][1] = "arm6-1";
    spec.face = "body";
    int sizes[1][2] = {{24, 48}};
    int images[MAXPARTS] = {};
    window.texture[0]->w = 24;
    window.texture[0]->h = 48;
    usefigure(spec, sizes, images);
}
