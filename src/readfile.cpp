// Reading a file whole: a regular file only, under a size cap, opened so that it never waits.
#include "readfile.h"

#include <cerrno>
#include <cstring>
#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

std::string sizetext(long long bytes) {
    if (bytes >= 1LL << 20 && bytes % (1LL << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

static Reading toolarge(long long limit, std::string &bytes, std::string &error) {
    bytes.clear();
    error = "larger than " + sizetext(limit);
    return TOOLARGE;
}

#ifdef _WIN32

static Reading refusewindows(std::string &bytes, std::string &error) {
    DWORD code = GetLastError();
    bytes.clear();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
        error = "No such file or directory";
        return NOFILE;
    }
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    error = text;
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r' || error.back() == '.'))
        error.pop_back();
    return UNREADABLE;
}

Reading readfile(const char *path, long long limit, std::string &bytes, std::string &error) {
    bytes.clear();
    std::wstring wide = std::filesystem::u8path(path).wstring();
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "a folder, not a file";
        return UNREADABLE;
    }
    // A pipe's client end opens at once or fails; a console or NUL is a character device.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return refusewindows(bytes, error);
    Reading reading = READ;
    LARGE_INTEGER size;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        error = "a device or a pipe, not a file";
        reading = UNREADABLE;
    } else if (!GetFileSizeEx(file, &size)) {
        reading = refusewindows(bytes, error);
    } else if (size.QuadPart > limit) {
        reading = toolarge(limit, bytes, error);
    } else {
        bytes.resize((size_t)size.QuadPart);
        size_t at = 0;
        DWORD got = 1;
        while (at < bytes.size() && got) {
            if (!ReadFile(file, &bytes[at], (DWORD)(bytes.size() - at), &got, nullptr)) {
                reading = refusewindows(bytes, error);
                break;
            }
            at += got;
        }
        if (reading == READ) bytes.resize(at); // a file cut while it was read
    }
    CloseHandle(file);
    if (reading != READ) bytes.clear();
    return reading;
}

#else

// What a file of this type is, for the refusal.
static const char *notfile(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder, not a file";
    if (S_ISFIFO(mode)) return "a named pipe (FIFO), not a file";
    if (S_ISSOCK(mode)) return "a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a file";
    return "not a regular file";
}

static Reading failed(int code, std::string &bytes, std::string &error) {
    bytes.clear();
    error = strerror(code);
    return code == ENOENT || code == ENOTDIR ? NOFILE : UNREADABLE;
}

Reading readfile(const char *path, long long limit, std::string &bytes, std::string &error) {
    bytes.clear();
    // Opened without waiting: a FIFO's open would wait for a writer. O_NOCTTY: a terminal named
    // here never becomes the program's.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info;
    if (fd < 0) {
        int code = errno;
        // A socket, or a device without its driver, cannot be opened at all: said as what it is.
        if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
            error = notfile(info.st_mode);
            return UNREADABLE;
        }
        return failed(code, bytes, error);
    }
    Reading reading = READ;
    if (fstat(fd, &info) != 0) {
        reading = failed(errno, bytes, error);
    } else if (!S_ISREG(info.st_mode)) {
        error = notfile(info.st_mode);
        reading = UNREADABLE;
    } else if (info.st_size > limit) {
        reading = toolarge(limit, bytes, error);
    } else {
        // A regular file: reads no longer need to be non-blocking (some filesystems refuse them).
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // One byte more than the size: a file that grew meanwhile is still held to the cap.
        bytes.resize((size_t)info.st_size + 1);
        size_t at = 0;
        for (;;) {
            if (at == bytes.size()) {
                if ((long long)at > limit) {
                    reading = toolarge(limit, bytes, error);
                    break;
                }
                bytes.resize(at + 65536 > (size_t)limit + 1 ? (size_t)limit + 1 : at + 65536);
            }
            ssize_t got = read(fd, &bytes[at], bytes.size() - at);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                reading = failed(errno, bytes, error);
                break;
            }
            if (got == 0) break;
            at += (size_t)got;
        }
        if (reading == READ) bytes.resize(at);
    }
    close(fd);
    if (reading != READ) bytes.clear();
    return reading;
}

#endif
