#include "files/output_file.h"

#include "files/file_io.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <climits>
#include <cstdlib>
#include <unistd.h>
#endif

namespace corv {

namespace {

// Temporaries the signal handler removes: fixed storage, so the handler only
// reads memory that is always there and calls unlink.
constexpr int kSlots = 8;
constexpr size_t kPathBytes = 4096;
char slotPath[kSlots][kPathBytes];
std::atomic<bool> slotUsed[kSlots];

int claimSlot(const std::string& path) {
    if (path.size() >= kPathBytes) return -1;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (slotUsed[i].load() || !slotUsed[i].compare_exchange_strong(expected, true)) continue;
        std::memcpy(slotPath[i], path.c_str(), path.size() + 1);
        return i;
    }
    return -1;
}

void releaseSlot(int& slot) {
    if (slot >= 0) slotUsed[slot].store(false);
    slot = -1;
}

extern "C" void removeTemporariesAndDie(int sig) {
    for (int i = 0; i < kSlots; ++i)
        if (slotUsed[i].load()) {
#ifdef _WIN32
            _unlink(slotPath[i]);
#else
            unlink(slotPath[i]);
#endif
        }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
#ifdef _WIN32
    _exit(128 + sig);
#endif
}

#ifdef _WIN32
int isatty(int fd) { return _isatty(fd); }
#else
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
#endif

#ifndef _WIN32
// Where a symbolic link finally points, also when that file does not exist yet.
std::string resolveLinks(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        char buf[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), buf, sizeof buf - 1);
        if (n < 0) return at;
        buf[n] = '\0';
        at = buf[0] == '/' ? std::string(buf) : folderOf(at) + buf;
    }
    return at;
}
#endif

}  // namespace

void installOutputSignalHandlers() {
    auto catchSignal = [](int sig) {
        if (std::signal(sig, removeTemporariesAndDie) == SIG_IGN) std::signal(sig, SIG_IGN);
    };
    for (int sig : {SIGINT, SIGTERM, SIGABRT}) catchSignal(sig);
#ifdef _WIN32
    catchSignal(SIGBREAK);  // Ctrl+Break
#else
    for (int sig : {SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGIO,
                    SIGPWR, SIGSTKFLT})
        catchSignal(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) catchSignal(sig);
#endif
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, bool audio, std::string& error) {
    written_ = 0;
    auto refuseTerminal = [&]() {
        if (!audio || !isatty(fd_)) return true;
        error = "is a terminal; audio and blocks are written to a file or a pipe (redirect the output)";
        discard();
        return false;
    };
    if (path == "-" || path == "/dev/stdout") {
        fd_ = 1;
        ownsFd_ = false;
        return refuseTerminal();
    }
#ifndef _WIN32
    target_ = resolveLinks(path);
    struct stat old;
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    const bool passedOn = startsWith(path, "/dev/fd/") || startsWith(path, "/proc/self/fd/");
    if (passedOn || (exists && !S_ISREG(old.st_mode))) {
        if (exists && S_ISDIR(old.st_mode)) {
            error = "is a directory";
            return false;
        }
        fd_ = ::open(path.c_str(), O_WRONLY);
        if (fd_ < 0) {
            error = std::strerror(errno);
            return false;
        }
        ownsFd_ = true;
        return refuseTerminal();
    }
#else
    target_ = path;
    const bool exists = false;
#endif
    static int serial = 0;
    std::string temporary;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary = folderOf(target_) + "." + leafOf(target_) + ".tmp-" + std::to_string(processId()) + "-" +
                    std::to_string(serial++);
        slot_ = claimSlot(temporary);  // claimed before the file exists, so a signal never misses it
        fd_ = openExclusive(temporary);
        if (fd_ < 0) {
            const int e = errno;
            releaseSlot(slot_);
            errno = e;
            if (errno != EEXIST) break;
        }
    }
    if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    ownsFd_ = true;
    temporary_ = temporary;
#ifndef _WIN32
    if (exists) {
        // The new file takes the old one's owner (where allowed) and mode;
        // the owner first, since changing it can clear set-id bits.
        if (fchown(fd_, old.st_uid, old.st_gid) != 0) (void)fchown(fd_, uid_t(-1), old.st_gid);
        (void)fchmod(fd_, old.st_mode & 07777);
    }
#else
    (void)exists;
#endif
    return true;
}

bool OutputFile::write(const uint8_t* p, size_t n, std::string& error) {
    size_t done = 0;
    while (done < n) {
        const int wrote = writeSome(fd_, p + done, n - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            error = wrote < 0 ? std::strerror(errno) : "short write";
            return false;
        }
        done += size_t(wrote);
    }
    written_ += n;
    return true;
}

bool OutputFile::rewriteAt(uint64_t offset, const uint8_t* p, size_t n) {
#ifdef _WIN32
    if (_lseeki64(fd_, int64_t(offset), SEEK_SET) < 0) return false;
#else
    if (lseek(fd_, off_t(offset), SEEK_SET) < 0) return false;
#endif
    std::string ignored;
    const uint64_t before = written_;
    const bool ok = write(p, n, ignored);
    written_ = before;
    return ok;
}

bool OutputFile::commit(std::string& error) {
    if (fd_ < 0) {
        error = "not open";
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    const bool closed = !ownsFd_ || closeFile(fd) == 0;
    if (!closed) error = std::strerror(errno);
    if (temporary_.empty()) return closed;
    bool ok = closed;
    if (ok) {
#ifdef _WIN32
        ok = MoveFileExA(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        if (!ok) error = "cannot rename the temporary file into place (error " + std::to_string(GetLastError()) + ")";
#else
        ok = std::rename(temporary_.c_str(), target_.c_str()) == 0;
        if (!ok) error = std::strerror(errno);
#endif
    }
    if (!ok) std::remove(temporary_.c_str());
    temporary_.clear();
    releaseSlot(slot_);
    return ok;
}

void OutputFile::discard() {
    if (fd_ >= 0 && ownsFd_) closeFile(fd_);
    fd_ = -1;
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    temporary_.clear();
    releaseSlot(slot_);
}

}  // namespace corv
