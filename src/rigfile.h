// The figure file: a rig described as JSON, read with every refusal naming the part and the key,
// and written back so that reading it again gives the same figure.
#pragma once

#include <string>
#include <vector>

// One part as the file gives it: pixels with y down, degrees clockwise.
struct PartSpec {
    std::string name, image, parent; // parent empty: the root
    bool haspivot = false;           // else the image's bottom centre
    int pivot[2] = {0, 0};
    int at[2] = {0, 0};
    double angle = 0;
    double follow = 0.1;
    bool spring = false;
    double stiffness = 0, damping = 0, limit = 0;
};

struct FigureSpec {
    std::vector<PartSpec> parts; // in drawing order
    std::string reach[2][2];     // chain A, chain B: upper part, lower part; empty: none
    std::string face;            // the face's part; empty: no face
    int eyes[2][2] = {};         // centres of the eyes in the face part's image pixels
    int mouth[2] = {};           // centre of the mouth
};

// A figure has at most this many parts.
const int MAXFIGUREPARTS = 64;

// Parses a figure file's text into `spec`. False with one line in `error` for text that does not
// parse (naming `name`:LINE:COLUMN), an unknown key, a bad value, a name that is not unique or a
// rig that is not one tree; the images are not looked at.
bool parsefigure(const std::string &text, const std::string &name, FigureSpec &spec,
                 std::string &error);
// The figure file's text for `spec`, keys in a fixed order, one part a line.
std::string figuretext(const FigureSpec &spec);
