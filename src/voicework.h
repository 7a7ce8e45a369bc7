// The voice's heavy work off the frame: speech synthesis and clip loading, with their mouth
// shapes, on a worker thread of its own; the frame takes each result, in order, once it is ready.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>

// The longest text a say may ask for, in characters, and the longest voice a clip or speech may
// make: longer ones are refused, so that no request holds the worker or the memory for long.
const size_t MAXSAY = 1000;
const int MAXVOICESECONDS = 600;

// Told the outcome of a job on the frame thread: why it failed, or an empty text once the voice
// is in place.
typedef std::function<void(const std::string &error)> Done;

// Makes the voice now, on the calling thread: `text` spoken (`speech`) or the WAV file at path
// `text` read, with the mouth shapes the options ask for; as the worker does it.
bool voicenow(bool speech, const std::string &text, Uint32 now, std::string &error);
// Hands the same to the worker; a later voicetake makes it the voice and tells `done`.
void voicequeue(bool speech, const std::string &text, Done done);
// Whether a job asked is not yet told: only then does a frame read the clock for voicetake.
bool voicewaiting();
// Once a frame: makes each finished job the voice, in the order they were asked, at clock time
// `now`, and tells its `done`. Takes no lock and allocates nothing while no job is waiting.
void voicetake(Uint32 now);
// Ends the worker: the job under way is finished, the others dropped, their `done` untold.
void voicestop();
