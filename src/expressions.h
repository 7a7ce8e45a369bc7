// Expressions: other images for some of the figure's parts, a folder each, switched at once.
#pragma once

#include "images.h"
#include "lipsync.h"

#include <SDL.h>

#include <string>
#include <vector>

// expressions/ in the resources folder holds at most this many; keys 1 to 9 reach the first nine.
const int MAXEXPRESSIONS = 10;
// The part images an expression may hold, in the order of window.texture: as many as the figure
// has images.
const int EXPRESSIONPARTS = 64;
// The face's own images, beside the mouths: eye.png, eye-closed.png, brow.png.
enum FaceImage { FACEEYE, FACECLOSED, FACEBROW, FACEIMAGES };
extern const char *const FACENAMES[FACEIMAGES];

extern int expressioncount; // expressions read, not counting the base figure
extern int expression;      // the one drawn: 0 the base figure, 1 to expressioncount

// The name of expression `index`: its folder's name (1 to expressioncount), "base" for 0, the
// base figure; null for any other index.
const char *expressionname(int index);
// The index of the expression of that name ("base": 0), or -1.
int findexpression(const char *name);
// Draws expression `index` from the next frame on; an index that is not there changes nothing.
void setexpression(int index);

// The names of the expression folders in `folder` (the resources folder, ending in a separator)
// in the order of the keys: every folder in expressions/ but hidden ones, sorted by name. None
// when there is no expressions/. False, with the reason, when it cannot be read.
bool listexpressions(const std::string &folder, std::vector<std::string> &names,
                     std::string &error);
// Reads every expression of `folder` (as listexpressions finds them, the first MAXEXPRESSIONS)
// into textures of `renderer`: for each of the figure's images (`base`, in the order of
// figureimages), NAME.png or NAME.bmp after the image's name or after a part drawn with it,
// which must have the base image's size; the face's images and the mouths. On success they replace the expressions read before and
// the base figure is drawn; on failure, one line naming the file in `error` and nothing changes.
// More folders than MAXEXPRESSIONS are named on stderr.
bool readexpressions(SDL_Renderer *renderer, const std::string &folder,
                     Texture *const base[EXPRESSIONPARTS], std::string &error);
// The image `part` (an index of window.texture) has in the expression drawn, or null where it
// has the base figure's.
Texture *expressionpart(int part);
// The face image `which` in the expression drawn, or null where it has the base figure's.
Texture *expressionface(int which);
// Reads the face images `folder` holds (FACENAMES, each .png) into `set`, null for each it does
// not hold; false, with one line naming the file, when one cannot be read, and nothing is kept.
bool readfaceimages(SDL_Renderer *renderer, const std::string &folder, Texture *set[FACEIMAGES],
                    std::string &error);
// Reads the mouth images `folder` holds, mouth-A.png to mouth-X.png (without --mouth shapes,
// only mouth-X.png and mouth-D.png, the shut and the open mouth), into `set` in the order of
// the shapes, null for each it does not hold; false, with one line naming the file, when one
// cannot be read, and nothing is kept.
bool readmouths(SDL_Renderer *renderer, const std::string &folder, Texture *set[SHAPES],
                std::string &error);
// The mouth image of `shape` in the expression drawn, or null where it has the base figure's.
// An expression's folder holds its own, as the base figure's does.
Texture *expressionmouth(int shape);
// Releases every expression's textures; the base figure is drawn.
void freeexpressions();
