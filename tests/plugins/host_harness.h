#pragma once
// What the test hosts of the DAW formats (clap_host, vst3_host) share: the
// command line, the clip read as float frames and the output written as a
// 32-bit float WAV, the port table's symbols, an ffmpeg asendcmd script
// (`corvantine automation`) read as timed changes, and the block loop that
// hands each block its changes with their offsets.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <dlfcn.h>
#endif

#include "plugins/ports/port_table.h"
#include "wav/wav_file.h"
#include "wav/wav_mix.h"

namespace corv::test {

[[noreturn]] inline void die(const char* tool, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", tool, why.c_str());
    std::exit(1);
}

// A module loaded as a host loads it, and one of its symbols (null when either is missing).
struct LoadedModule {
    void* handle = nullptr;
    std::string error;
};
inline LoadedModule loadModule(const std::string& path) {
    LoadedModule m;
#if defined(_WIN32)
    m.handle = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    if (!m.handle) m.error = "LoadLibrary error " + std::to_string(GetLastError());
#else
    m.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m.handle) m.error = dlerror();
#endif
    return m;
}
inline void* moduleSymbol(void* handle, const char* name) {
#if defined(_WIN32)
    return handle ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name)) : nullptr;
#else
    return handle ? dlsym(handle, name) : nullptr;
#endif
}

// The host's window the plug-in's window goes into: "corvantine test host",
// undecorated at the screen's corner (an X11 window, or a Windows pop-up),
// and its events handled. id() is what the formats take as the parent.
class TestFrame {
public:
    TestFrame(const char* tool, uint32_t width, uint32_t height) {
#if defined(_WIN32)
        WNDCLASSA c{};
        c.lpfnWndProc = DefWindowProcA;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "CorvantineTestHost";
        RegisterClassA(&c);
        window_ = CreateWindowExA(0, c.lpszClassName, "corvantine test host", WS_POPUP | WS_VISIBLE, 0, 0, int(width),
                                  int(height), nullptr, nullptr, c.hInstance, nullptr);
        if (!window_) die(tool, "cannot make a window");
#else
        display_ = XOpenDisplay(nullptr);
        if (!display_) die(tool, "no X display");
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, width, height, 0, 0, 0);
        XStoreName(display_, window_, "corvantine test host");
        XMapWindow(display_, window_);
        XFlush(display_);
#endif
    }
    ~TestFrame() {
#if defined(_WIN32)
        DestroyWindow(window_);
#else
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
#endif
    }
    TestFrame(const TestFrame&) = delete;
    TestFrame& operator=(const TestFrame&) = delete;
    uintptr_t id() const { return uintptr_t(window_); }
    // What came for the host's own window (on Windows, for the plug-in's too: one message loop).
    void pump() {
#if defined(_WIN32)
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
#else
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
        }
#endif
    }

private:
#if defined(_WIN32)
    HWND window_ = nullptr;
#else
    Display* display_ = nullptr;
    Window window_ = 0;
#endif
};

// One change of a control, in the port table's terms (the enabled control is 1 when enabled).
struct Change {
    uint64_t frame;
    uint32_t port;
    double value;
};

// The control input of the symbol, or ~0u.
inline uint32_t portOf(const ports::PluginInfo& info, const std::string& symbol) {
    for (uint32_t i = 0; i < info.portCount; ++i)
        if (symbol == info.ports[i].symbol && info.ports[i].kind == ports::PortKind::controlIn) return i;
    return ~0u;
}

inline bool isEnabledPort(const ports::PluginInfo& info, uint32_t port) {
    return port < info.portCount && info.ports[port].designation == ports::Designation::enabled;
}

// "T lv2 SYMBOL VALUE, lv2 SYMBOL VALUE;" lines; symbols the plug-in lacks are left out.
inline std::vector<Change> readSendcmd(const char* tool, const char* path, const ports::PluginInfo& info,
                                       double rateHz) {
    std::ifstream in(path);
    if (!in) die(tool, std::string("cannot read ") + path);
    std::vector<Change> changes;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        double seconds;
        if (!(words >> seconds)) continue;
        const uint64_t frame = uint64_t(std::llround(seconds * rateHz));
        std::string target, symbol, value;
        while (words >> target >> symbol >> value) {
            value.erase(std::remove(value.begin(), value.end(), ','), value.end());
            value.erase(std::remove(value.begin(), value.end(), ';'), value.end());
            const uint32_t port = portOf(info, symbol);
            if (port != ~0u) changes.push_back({frame, port, std::strtod(value.c_str(), nullptr)});
        }
    }
    return changes;
}

// What `render` is asked: MODULE NAME IN.wav OUT.wav [--block N] [--sendcmd FILE]
// [--set SYMBOL=VALUE]... [--reload-state]; the plug-in named by its port table
// entry's LV2 symbol.
struct RenderArgs {
    const char* module = nullptr;
    const ports::PluginInfo* info = nullptr;
    const char* in = nullptr;
    const char* out = nullptr;
    uint32_t block = 4096;
    const char* sendcmd = nullptr;
    bool reload = false;
    std::vector<std::pair<uint32_t, double>> sets;  // port, value
};

inline RenderArgs renderArgs(const char* tool, int argc, char** argv) {
    if (argc < 6) die(tool, "usage: render MODULE SYMBOL IN.wav OUT.wav [options]");
    RenderArgs a;
    a.module = argv[2];
    for (ports::Variant v : ports::kVariants)
        if (std::string(argv[3]) == ports::pluginInfo(v).lv2Symbol) a.info = &ports::pluginInfo(v);
    if (!a.info) die(tool, std::string("no plug-in ") + argv[3]);
    a.in = argv[4];
    a.out = argv[5];
    for (int i = 6; i < argc; ++i) {
        const std::string o = argv[i];
        if (o == "--block" && i + 1 < argc) a.block = uint32_t(std::max(1, std::atoi(argv[++i])));
        else if (o == "--sendcmd" && i + 1 < argc) a.sendcmd = argv[++i];
        else if (o == "--reload-state") a.reload = true;
        else if (o == "--set" && i + 1 < argc) {
            const std::string s = argv[++i];
            const size_t eq = s.find('=');
            const uint32_t port = eq == std::string::npos ? ~0u : portOf(*a.info, s.substr(0, eq));
            if (port == ~0u) die(tool, "--set SYMBOL=VALUE with a control of the plug-in: " + s);
            a.sets.emplace_back(port, std::atof(s.c_str() + eq + 1));
        } else die(tool, "unknown option " + o);
    }
    return a;
}

struct FloatClip {
    uint32_t channels = 0;
    double rateHz = 0;
    std::vector<float> frames;  // interleaved
};

inline FloatClip readClip(const char* tool, const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die(tool, std::string("cannot read ") + path);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    MixClip clip;
    const std::string problem = parseMixWav(file, clip);
    if (!problem.empty()) die(tool, std::string(path) + ": " + problem);
    FloatClip c;
    c.channels = uint32_t(clip.channels);
    c.rateHz = clip.sampleRateHz;
    c.frames.resize(clip.frames * c.channels);
    samplesToFloats(clip.kind, clip.data, c.frames.size(), c.frames.data());
    return c;
}

inline void writeClip(const char* tool, const char* path, const FloatClip& c) {
    WavFormat format;
    format.kind = WavSampleType::floating;
    format.channels = uint16_t(c.channels);
    format.bitsPerSample = 32;
    format.sampleRateHz = uint32_t(c.rateHz);
    const std::vector<uint8_t> header = wavHeaderBytes(format, c.frames.size() * sizeof(float));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    out.write(reinterpret_cast<const char*>(c.frames.data()), std::streamsize(c.frames.size() * sizeof(float)));
    if (!out) die(tool, std::string("cannot write ") + path);
}

// The clip in blocks of `block` frames through `process(in, out, frames,
// changes of this block with offsets from its start)`, channel buffers apart.
using BlockChanges = std::vector<std::pair<uint32_t, Change>>;
inline FloatClip renderBlocks(const FloatClip& in, uint32_t outChannels, uint32_t block, const std::vector<Change>& changes,
                              const std::function<void(float**, float**, uint32_t, const BlockChanges&)>& process) {
    const uint64_t frames = in.frames.size() / in.channels;
    std::vector<std::vector<float>> inBuf(in.channels, std::vector<float>(block)), outBuf(outChannels, std::vector<float>(block));
    std::vector<float*> inPtr, outPtr;
    for (auto& b : inBuf) inPtr.push_back(b.data());
    for (auto& b : outBuf) outPtr.push_back(b.data());
    FloatClip out{outChannels, in.rateHz, std::vector<float>(frames * outChannels)};
    size_t next = 0;
    for (uint64_t at = 0; at < frames; at += block) {
        const uint32_t n = uint32_t(std::min<uint64_t>(block, frames - at));
        for (uint32_t f = 0; f < n; ++f)
            for (uint32_t c = 0; c < in.channels; ++c) inBuf[c][f] = in.frames[(at + f) * in.channels + c];
        BlockChanges now;
        for (; next < changes.size() && changes[next].frame < at + n; ++next)
            now.emplace_back(uint32_t(changes[next].frame > at ? changes[next].frame - at : 0), changes[next]);
        process(inPtr.data(), outPtr.data(), n, now);
        for (uint32_t f = 0; f < n; ++f)
            for (uint32_t c = 0; c < outChannels; ++c) out.frames[(at + f) * outChannels + c] = outBuf[c][f];
    }
    return out;
}

}  // namespace corv::test
