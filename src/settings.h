// The settings file: the options a user starts with every time, one a line.
#pragma once

#include "readfile.h"

#include <string>
#include <vector>

// One line of the file: an option's long name, then " = value" for an option that takes one.
struct Setting {
    std::string name;
    std::string value;
    bool hasvalue; // the line has an "="
    int line;      // counted from 1
    bool removed = false; // savesettings drops every line of this name instead
};

// The file read when --config names none: $XDG_CONFIG_HOME/figure/figure.conf, else
// ~/.config/figure/figure.conf (%APPDATA%\figure\figure.conf on Windows); empty where there is
// none (the page, or no home folder).
std::string settingspath();
// Where --help says the file is looked for.
extern const char SETTINGSPLACE[];
// Splits a line into a setting; false for a blank line or a comment (first non-blank is #).
bool parsesetting(const std::string &text, Setting &setting);
// Reads every setting of the file at `path`. A missing file has none and leaves `found` false.
// UNREADABLE, with the reason in `error`, for a file that exists but cannot be read (a folder, a
// device, a FIFO); TOOLARGE, with `error` saying so, for one larger than SETTINGSLIMIT.
Reading readsettings(const std::string &path, std::vector<Setting> &settings, bool &found,
                     std::string &error);
// Writes `given` into the file at `path` (made if missing, with its folder): the first line of
// each name is replaced (by every setting of that name `given` holds) and later ones dropped, names the file lacks are added at
// its end, and every other line stays as it was; a setting marked removed drops its lines.
// Through a temporary file of its own beside the file and a rename, so the file is whole before
// or after, also when two programs save at once. A symbolic link is written through to its
// target and stays a link; the file keeps its permissions (a new file holding control-token is
// readable by its owner only); anything but a regular file is refused. False, with the reason in
// `error`, if it cannot be written.
bool savesettings(const std::string &path, const std::vector<Setting> &given, std::string &error);
// Writes `text` to a temporary file beside `path` and renames it over `path`, so the file is
// whole before or after; its folder is made if missing. False, with the reason, if it cannot.
bool replacefile(const std::string &path, const std::string &text, std::string &error);
// The line a setting is written as.
std::string settingline(const Setting &setting);
