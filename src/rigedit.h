// Setting the rig by eye: the figure being edited as its file describes it, the changes applied
// to the running figure as they are made, undo, picking a part on the window and dragging its
// pivot or its place, and the same changes asked for by name (the control API).
#pragma once

#include "rigfile.h"

#include <SDL.h>

#include <string>
#include <vector>

struct RigEdit {
    FigureSpec spec;               // the figure as edited, parts in drawing order
    std::vector<FigureSpec> undo;  // earlier states, the last change last
    int selected = -1;             // index in spec.parts; -1: none yet
    int version = -1;              // figureversion() the spec was taken at
    // A drag on the figure's window: what it started from.
    enum { NONE, PIVOT, PLACE, FACE } drag = NONE;
    int point = 0;                 // FACE: the face point dragged, 0 and 1 the eyes, 2 the mouth
    int from[2] = {0, 0};          // the pointer, window pixels
    FigureSpec start;              // the figure before the drag
    bool kept = false;             // the drag's start is kept for undo
    float angle = 0, parentangle = 0; // the part's and its parent's angles as drawn, radians
};

extern RigEdit rigedit;

// Takes the figure in use as the one edited, unless it is already.
void editbegin();
// Keeps the figure as it is for undo: before a change.
void editkeep();
// Makes rigedit.spec, changed, the running figure. False if the figure refuses it.
bool editapply();
// Takes back the last change. False if there is none.
bool editundo();
// Whether part `candidate` may be the parent of part `part` of `spec`: not the part itself, nor
// one of its descendants (a circle).
bool parentallowed(const FigureSpec &spec, int part, int candidate);
// The topmost part of the running figure drawn at window pixel (x, y), as an index in drawing
// order (spec.parts), or -1.
int partat(int x, int y);
// The selected part's pivot moved by (dx, dy) pixels of its image: its place and its children's
// places change so that they stay where they are drawn with the part at `angle` and its parent
// at `parentangle` (radians, as drawn).
void movepivot(FigureSpec &spec, int part, float angle, float parentangle, int dx, int dy);
// Hangs part `part` from the part named `parent`, its place and rest angle changed so that it
// stays where it is drawn at rest (a parent's place and angle are in its own parent's frame).
void reparent(FigureSpec &spec, int part, const std::string &parent);
// Face point `point` of `spec` (0 and 1: the eyes, 2: the mouth), in the face part's image pixels.
int *facexy(FigureSpec &spec, int point);
// The part's place moved by (dx, dy) window pixels, its parent at `parentangle`.
void moveplace(FigureSpec &spec, int part, float parentangle, int dx, int dy);
// Where the top-left corner of part `part`'s image is drawn with every angle 0, in window
// pixels, for the sizes of its images as `sizes` gives them per part.
void restcorner(const FigureSpec &spec, const int sizes[][2], int part, int xy[2]);
// The figure window's pointer while the settings are open: a press on a part selects it and
// starts a drag of its pivot (on the cross), of a face point (on its cross, the face's part
// selected) or of its place. True if the event is the editor's:
// the figure then does not see it.
bool editpointer(const SDL_Event &event);
// The selected part's outline and its pivot's cross, over the frame; on the face's part, its
// eyes' and mouth's crosses too.
void drawedit(SDL_Renderer *renderer);
// Changes the part named `name` by the keys of `change` (a JSON object of a figure file's part's
// keys: pivot, at, angle, follow, spring, parent; on the face's part, face with its eyes and
// mouth), with the figure file's checks. A new parent without a place keeps the part where it is
// drawn, as reparent does. False with one line in `error` naming the part and the key.
bool editpart(const std::string &name, const std::string &change, std::string &error);
// A request {"part": name, key: value...}: the part changed by the keys other than "part" (none:
// nothing changes), as editpart does. False with one line in `error`.
bool editrequest(const std::string &request, std::string &error);
// The part a request {"part": name, ...} names as the figure file writes it, a JSON object's
// text, with the face's eyes and mouth on the face's part; empty if there is none.
std::string partjson(const std::string &request);
