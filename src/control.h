// The control server: a WebSocket endpoint on this machine only (127.0.0.1 and ::1) through
// which stream decks, chat bots and overlays drive the figure and follow what it does.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

struct Command;

// Listens on `port` (0: a free port the system chooses, for the tests) and starts the network's
// own thread. `token`, unless null, is what a client must send first; `origins` are the web
// pages that may connect. False when the port cannot be had: what failed in `error`, why in
// SDL's error text.
bool controlstart(int port, const char *token, const std::vector<const char *> &origins,
                  std::string &error);
// The port listened on.
int controlport();
// Stops the thread and closes every connection.
void controlstop();

// Once a frame, before the commands: this frame's clock, mouth opening (its mouth factor) and
// mouth shape (-1 where the mouth opens with the loudness).
// Publishes the state "get" answers, pushes the events subscribed to, and takes the messages
// that have come in since the last frame.
void controlpublish(Uint32 now, float mouth, int shape);
// The next command taken, in the order the clients sent them; questions and refusals among them
// are answered on the way. False when none is left for this frame.
bool controlnext(Command &command);
// Where the command controlnext gave last is answered, now or from a later frame: done when the
// error it is told is empty, else why not.
std::function<void(const std::string &)> controllater();
// Tells the clients subscribed to hotkeys that binding `binding` (its keys `keys`) was pressed
// or let go.
void controlhotkey(const std::string &keys, const std::string &binding, bool down);
// Answers that command as done, with `value` (JSON text) under `key`: what a question asked for.
void controlanswer(const std::string &key, const std::string &value);
