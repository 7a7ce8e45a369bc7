// Which figure the program wears: the built-in one or a figure file's, put in its rest pose at
// the start, switched to by a drop or a reload, edited, saved, and written out as a figure file.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <string>

struct FigureSpec;

// Puts the figure in its rest pose: the figure file's, else the built-in one. Once, after
// initSDL.
void posefigure();
// Makes the part images of `folder` the figure, read as --resources reads them: all three first,
// then swapped in, the parts' offsets following their sizes; a voice that came from the old
// folder stays the voice. False, with the reason, leaves the figure as it was.
bool setfigure(const std::string &folder, std::string &error);
// Reads the figure in use again from its files, as a drop of its folder would. False, with the
// reason, leaves it as it was.
bool reloadfigure(std::string &error);
// How many parts the figure in use has.
int figureparts();
// Counts the figures switched to (a drop, a reload): an editor of the figure starts again when
// it changes.
int figureversion();
// The figure in use as its figure file describes it; the built-in figure as --write-figure
// would write it.
void currentfigure(FigureSpec &spec);
// Makes `spec`, the figure in use edited (the same parts and images), the figure, each part
// keeping its motion. False, and nothing changes, for one that is not a tree of the figure's
// images.
bool editfigure(const FigureSpec &spec);
// Writes `spec` as the figure file in use, or as figure.json in the figure's folder for the
// built-in figure, which is from then on the file's; `path` is where. False, with the reason,
// and the file as it was, if it cannot be written.
bool savefigure(const FigureSpec &spec, std::string &path, std::string &error);
// Whether a file dropped on the window is a voice clip (a .wav that is not a folder).
bool clipdrop(const char *path);
// What a file dropped on the window does: a .wav becomes the voice (setvoice), a folder or one
// part image of a folder the figure (setfigure). False, with the reason, changes nothing.
bool dropfile(const char *path, Uint32 now, std::string &error);
// Writes the figure the start would use, built-in or from its figure file, as a figure file at
// `out`, and returns the status to exit with: 1, with one line on `err`, if it cannot.
int writefigure(const char *out, FILE *err);
