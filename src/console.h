// The console on Windows: the standard streams of a program of the GUI subsystem.
#pragma once

// A program of the GUI subsystem started from a console, with nothing redirected, has no
// standard output or error: they are joined to the console of the program that started it.
void attachconsole();
// True when standard error leads nowhere (double-clicked: no console, nothing redirected).
bool stderrnowhere();
