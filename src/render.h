// Rendering the figure speaking its clip into a video file, faster than real time.
#pragma once

#include "script.h"

// Draws options.seconds (else the clip's length) of frames at 30 a second into the video file
// options.render, with the clip as its sound, and returns the status to exit with: 0 when the
// file is whole, 1 when it could not be written (then no file is left), 130 when SIGINT ended it
// early (the file is whole and shorter). Needs no display and no audio device. The lines of
// --script happen at their frames, done by `apply` (the entry's docommand); without --seconds a
// render with one lasts until its sound ends or a second past its last line, whichever is later.
int render(Apply apply);
