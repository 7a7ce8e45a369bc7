// The settings file: the options a user starts with every time, one a line.
#include "settings.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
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

// The lines of `text` without their line ends.
static std::vector<std::string> splitlines(const std::string &text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The file's lines without their line ends; otherwise `error` says why not.
static Reading readlines(const std::string &path, std::vector<std::string> &lines, bool &found,
                         std::string &error) {
    lines.clear();
    std::string text;
    Reading reading = readfile(path.c_str(), SETTINGSLIMIT, text, error);
    found = reading != NOFILE;
    if (reading == NOFILE) return READ;
    if (reading == READ) lines = splitlines(text);
    return reading;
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

// The file a path ends at once its symbolic links are followed (the path itself when it is not
// a link); a link's target may not exist yet. Empty after too many links (a loop).
static std::filesystem::path linktarget(const std::string &path) {
    namespace fs = std::filesystem;
    fs::path at = fs::u8path(path);
    std::error_code failure;
    for (int links = 0; links < 40; links++) {
        if (!fs::is_symlink(fs::symlink_status(at, failure))) return at;
        fs::path next = fs::read_symlink(at, failure);
        if (failure) return at;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return {};
}

#ifdef _WIN32

// Writes `text` to a file of its own beside `target` and moves it over `target`, flushed first.
static bool replacefile(const std::filesystem::path &target, const std::string &text, bool,
                        std::string &error) {
    std::wstring name = target.wstring(), temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned n = 0; n < 100 && file == INVALID_HANDLE_VALUE; n++) {
        temporary = name + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(GetTickCount() + n) + L".new";
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        error =
            "cannot make a temporary file beside it (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    DWORD wrote = 0;
    bool written = WriteFile(file, text.data(), (DWORD)text.size(), &wrote, nullptr) &&
                   wrote == text.size() && FlushFileBuffers(file);
    DWORD code = GetLastError();
    CloseHandle(file);
    // ReplaceFileW keeps the old file's attributes and permissions; a new file takes the folder's.
    if (written && GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES)
        written = ReplaceFileW(name.c_str(), temporary.c_str(), nullptr,
                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    else if (written)
        written = MoveFileExW(temporary.c_str(), name.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!written) {
        if (!code) code = GetLastError();
        error = "cannot write it (error " + std::to_string(code) + ")";
        DeleteFileW(temporary.c_str());
    }
    return written;
}

#else

// Writes `text` to a file of its own beside `target` and renames it over `target`, both on the
// disk before the call returns. The old file's permissions are kept; a new file's are the usual
// ones, or its owner's only when it holds a secret.
static bool replacefile(const std::filesystem::path &target, const std::string &text, bool secret,
                        std::string &error) {
    std::string name = target.string();
    struct stat old;
    mode_t mode;
    if (lstat(name.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) {
            error = "not a regular file";
            return false;
        }
        mode = old.st_mode & 07777;
    } else if (errno == ENOENT) {
        mode_t mask = umask(0);
        umask(mask);
        mode = secret ? 0600 : 0666 & ~mask; // a token is for its owner's eyes only
    } else {
        error = strerror(errno);
        return false;
    }
    // mkstemp opens with O_EXCL a name no other save has: a link planted there is not followed.
    std::string temporary = name + ".XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        error = strerror(errno);
        return false;
    }
    bool written = fchmod(fd, mode) == 0;
    for (size_t at = 0; written && at < text.size();) {
        ssize_t wrote = write(fd, text.data() + at, text.size() - at);
        if (wrote < 0 && errno == EINTR) continue;
        written = wrote > 0;
        if (written) at += (size_t)wrote;
    }
    written = written && fsync(fd) == 0; // on the disk before it takes the name
    if (!written) error = strerror(errno);
    if (close(fd) != 0 && written) {
        error = strerror(errno);
        written = false;
    }
    if (written && rename(temporary.c_str(), name.c_str()) != 0) {
        error = strerror(errno);
        written = false;
    }
    if (!written) {
        unlink(temporary.c_str());
        return false;
    }
    // The new name on the disk too.
    std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

#endif

// Makes the folder of `target` if it is missing.
static bool makefolder(const std::filesystem::path &target, std::string &error) {
    std::error_code failure;
    if (target.has_parent_path() &&
        !std::filesystem::create_directories(target.parent_path(), failure) && failure) {
        error = failure.message();
        return false;
    }
    return true;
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
    bool secret = false;
    Setting setting;
    for (const std::string &line : splitlines(text))
        secret = secret || (parsesetting(line, setting) && setting.name == "control-token");
    std::filesystem::path target = linktarget(path);
    if (target.empty()) {
        error = "too many levels of symbolic links";
        return false;
    }
    return makefolder(target, error) && replacefile(target, text, secret, error);
}

bool replacefile(const std::string &path, const std::string &text, std::string &error) {
    std::filesystem::path target = linktarget(path);
    if (target.empty()) {
        error = "too many levels of symbolic links";
        return false;
    }
    return makefolder(target, error) && replacefile(target, text, false, error);
}
