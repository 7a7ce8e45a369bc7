// The settings file: the options a user starts with every time, one a line.
#include "settings.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#ifndef _WIN32
#include <unistd.h>
#endif

#ifdef _WIN32
const char SETTINGSPLACE[] = "%APPDATA%\\figure\\figure.conf";
#else
const char SETTINGSPLACE[] =
    "$XDG_CONFIG_HOME/figure/figure.conf (~/.config/figure/figure.conf when it is unset)";
#endif

std::string settingspath() {
#if defined(__EMSCRIPTEN__)
    return ""; // the page starts as it always does
#elif defined(_WIN32)
    const char *appdata = SDL_getenv("APPDATA");
    if (!appdata || !*appdata) return "";
    return std::string(appdata) + "\\figure\\figure.conf";
#else
    // XDG ignores a relative XDG_CONFIG_HOME.
    const char *xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/figure/figure.conf";
    const char *home = getenv("HOME");
    if (!home || !*home) return "";
    return std::string(home) + "/.config/figure/figure.conf";
#endif
}

static std::string trim(const std::string &text) {
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) return "";
    return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

bool parsesetting(const std::string &text, Setting &setting) {
    std::string line = trim(text);
    if (line.empty() || line[0] == '#') return false;
    size_t equals = line.find('=');
    setting.hasvalue = equals != std::string::npos;
    setting.name = trim(line.substr(0, equals));
    setting.value = setting.hasvalue ? trim(line.substr(equals + 1)) : "";
    return true;
}

// The file's lines without their line ends; otherwise `error` says why not.
static Reading readlines(const std::string &path, std::vector<std::string> &lines, bool &found,
                         std::string &error) {
    lines.clear();
    found = false;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) {
        if (errno == ENOENT || errno == ENOTDIR) return READ; // no such file
        error = strerror(errno);
        return UNREADABLE;
    }
    found = true;
    std::string line;
    int c;
    for (long size = 0; (c = fgetc(file)) != EOF; size++) {
        if (size == SETTINGSLIMIT) {
            fclose(file);
            lines.clear();
            error = "larger than " + std::to_string(SETTINGSLIMIT / 1024) + " KiB";
            return TOOLARGE;
        }
        if (c != '\n') {
            line += (char)c;
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    bool failed = ferror(file);
    if (failed) error = strerror(errno);
    fclose(file);
    return failed ? UNREADABLE : READ;
}

Reading readsettings(const std::string &path, std::vector<Setting> &settings, bool &found,
                     std::string &error) {
    settings.clear();
    std::vector<std::string> lines;
    Reading reading = readlines(path, lines, found, error);
    if (reading != READ) return reading;
    for (size_t i = 0; i < lines.size(); i++) {
        Setting setting{};
        if (!parsesetting(lines[i], setting)) continue;
        setting.line = (int)i + 1;
        settings.push_back(setting);
    }
    return READ;
}

std::string settingline(const Setting &setting) {
    return setting.hasvalue ? setting.name + " = " + setting.value : setting.name;
}

// Writes the text to a temporary file beside `path` and renames it over `path`.
static bool replacefile(const std::string &path, const std::string &text, std::string &error) {
    std::filesystem::path target(path);
    std::error_code failure;
    if (target.has_parent_path() &&
        !std::filesystem::create_directories(target.parent_path(), failure) && failure) {
        error = failure.message();
        return false;
    }
    std::string temporary = path + ".new";
    FILE *file = fopen(temporary.c_str(), "wb");
    if (!file) {
        error = strerror(errno);
        return false;
    }
    bool written = fwrite(text.data(), 1, text.size(), file) == text.size() && fflush(file) == 0;
#ifndef _WIN32
    written = written && fsync(fileno(file)) == 0; // on the disk before it takes the name
#endif
    if (!written) error = strerror(errno);
    if (fclose(file) != 0 && written) {
        error = strerror(errno);
        written = false;
    }
    if (written) std::filesystem::rename(temporary, target, failure);
    if (written && failure) {
        error = failure.message();
        written = false;
    }
    if (!written) remove(temporary.c_str());
    return written;
}

bool savesettings(const std::string &path, const std::vector<Setting> &given, std::string &error) {
    std::vector<std::string> lines;
    bool found;
    if (readlines(path, lines, found, error) != READ) return false;
    // The lines written end as the file's do: a file from Windows' Notepad keeps its CRLF.
    const char *end =
        !lines.empty() && !lines[0].empty() && lines[0].back() == '\r' ? "\r\n" : "\n";
    std::vector<bool> written(given.size());
    std::string text;
    for (const std::string &line : lines) {
        Setting old;
        size_t i = 0;
        if (parsesetting(line, old))
            while (i < given.size() && given[i].name != old.name) i++;
        else
            i = given.size();
        if (i == given.size()) {
            text += line + "\n";
        } else if (!written[i]) { // with every later one of that name, in place
            for (size_t j = i; j < given.size(); j++)
                if (given[j].name == old.name && !written[j]) {
                    if (!given[j].removed) text += settingline(given[j]) + end;
                    written[j] = true;
                }
        }
    }
    for (size_t i = 0; i < given.size(); i++)
        if (!written[i] && !given[i].removed) text += settingline(given[i]) + end;
    return replacefile(path, text, error);
}
