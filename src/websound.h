// The browser's hold on sound: a page makes no sound before the visitor's first click or key.
#pragma once

#include <SDL.h>

// Called at the top of every frame in the browser. While the browser holds the sound back, the
// clip waits in its queue and the mouth would run ahead of it; on the first frame at which the
// sound is let out, the clip is queued afresh and its clock restarts with it. Returns the tick
// count the clock counts from. With the microphone, its check for a device that delivers only
// zeros starts over when the browser first lets its sound through.
Uint32 soundstart(Uint32 audiostart);
