#pragma once
// The tool's commands, one run function each, taking the line parsed from the
// command table (cli/command_table.cpp, which also holds every help text).
#include <cstdio>
#include <memory>

#include "cli/command_line.h"
#include "editor/path_layout.h"
#include "wav/wav_file.h"

namespace corv {

int runRender(const CommandLine& line);

// A clip's input opened up to its audio ("-" is standard input), refused with
// one line when it is not a clip the tool renders.
struct OpenedClip {
    std::FILE* file = nullptr;
    std::FILE* spooled = nullptr;
    std::unique_ptr<FileSource> source;
    WavHeader header;
    bool widen = false;  // mono, rendered as the two equal channels of a stereo clip
    int16_t flags = 0;   // of the clip the host renders
    // Through the float frames: the clip's frames counted as a 16-bit stereo
    // clip's, whatever their format (set through throughFloatFrames()).
    bool floatFrames = false;
    OpenedClip() = default;
    OpenedClip(OpenedClip&& o) noexcept
        : file(o.file), spooled(o.spooled), source(std::move(o.source)), header(o.header), widen(o.widen),
          flags(o.flags), floatFrames(o.floatFrames) {
        o.file = o.spooled = nullptr;
    }
    ~OpenedClip();
    // The length known (a stream of unknown length spooled) and within the host's limit.
    void needLength(const std::string& path);
    void checkLength(const std::string& path) const;
    ClipFormat clipFormat() const;
    void throughFloatFrames();
    // The host clip's bytes for `dataBytes` of input, and its frame size.
    uint64_t hostBytes(uint64_t dataBytes) const;
    int32_t hostFrameBytes() const;
};
OpenedClip openClip(const std::string& path, bool monoPassthrough);
// The one rule for a mono clip, in every command: it is rendered, its path laid
// out and walked, as the two equal channels of a stereo clip (the clip the
// host's flags then describe), unless --mono-passthrough keeps the host's
// pass-through. True when a clip of `channels` is widened so.
inline bool widenedToStereo(uint32_t channels, bool monoPassthrough) { return channels == 1 && !monoPassthrough; }
ClipFormat clipFormatOf(const std::string& path, bool monoPassthrough);

int runNew(const CommandLine& line);

int runShow(const CommandLine& line);

int runAnalyze(const CommandLine& line);

int runAutomation(const CommandLine& line);

int runDecode(const CommandLine& line);

int runFold(const CommandLine& line);

// Windows: the plug-in's own dialog; Linux: the editor page in the browser.
int runEdit(const CommandLine& line);

}  // namespace corv
