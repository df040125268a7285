#pragma once
// One output of the tool, written so that nothing is ever destroyed:
// - a regular file (or a new one) is written to a temporary beside it and
//   renamed over it on commit, keeping the old file's mode and, where allowed,
//   its owner; a hard link to the old file keeps the old contents;
// - a symbolic link has its target replaced, never the link itself;
// - "-", /dev/stdout, /dev/null, a FIFO or another device is written directly;
// - a terminal is refused for audio.
// A program that wants its temporaries gone when a signal ends it installs
// installOutputSignalHandlers() once, at its start (a process-wide choice,
// which the library leaves to the program).
#include <cstdint>
#include <string>

namespace corv {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // discards what was not committed

    // `audio`: refuse a terminal (audio, or a block's bytes). False with the reason on failure.
    bool open(const std::string& path, bool audio, std::string& error);
    bool write(const uint8_t* p, size_t n, std::string& error);
    // Rewrites bytes already written (a header whose sizes are known only at
    // the end); false where the output cannot seek, which is then left as it is.
    bool rewriteAt(uint64_t offset, const uint8_t* p, size_t n);
    // Closes and, for a temporary, renames it into place.
    bool commit(std::string& error);
    void discard();

    bool direct() const { return temporary_.empty(); }
    uint64_t bytesWritten() const { return written_; }

private:
    int fd_ = -1;
    bool ownsFd_ = false;
    int slot_ = -1;           // in the table the signal handler cleans up
    std::string target_;      // what the temporary is renamed to
    std::string temporary_;   // empty for a direct output
    uint64_t written_ = 0;
};

// Every signal that ends the process from outside (SIGHUP when the terminal
// or the ssh session closes, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ, the
// alarms, the user and real-time signals, SIGABRT) removes every temporary
// still open, then ends the process with that signal. The faults of the
// program itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS) keep their
// default action, so a core dump or a sanitizer's report is not lost. A signal
// ignored when the program started (nohup, a background job) stays ignored.
void installOutputSignalHandlers();

}  // namespace corv
