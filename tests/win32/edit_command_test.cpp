// `corvantine edit` as a person uses it: the tool opens the plug-in's editor on
// a block in its own process, the path is drawn on the dialog, OK saves the
// block, and `corvantine render` then renders the clip along it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editor/control_ids.h"
#include "render/render_buffer.h"
#include "tests/win32/plugin_fixture.h"

using namespace corv;
using namespace corv::test;

namespace {

constexpr int32_t kRateHz = 44100;
constexpr int32_t kClipBytes = 4 * kRateHz * 2;  // two seconds of 16-bit stereo
constexpr int32_t kWavHeaderBytes = 44;           // the tool writes canonical files
constexpr int32_t kToolBufferBytes = 16384;       // the tool's default host buffer

std::vector<uint8_t> testClip() {
    std::vector<uint8_t> data(kClipBytes);
    uint32_t seed = 0xC0FFEEu;
    for (uint8_t& byte : data) {
        seed = seed * 1664525u + 1013904223u;
        byte = uint8_t(seed >> 24);
    }
    return data;
}

std::vector<uint8_t> wavFile(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f(kWavHeaderBytes + data.size());
    std::memcpy(f.data(), "RIFF", 4);
    storeU32(f.data() + 4, uint32_t(36 + data.size()));
    std::memcpy(f.data() + 8, "WAVEfmt ", 8);
    storeU32(f.data() + 16, 16);
    storeU16(f.data() + 20, 1);  // PCM
    storeU16(f.data() + 22, 2);
    storeU32(f.data() + 24, uint32_t(kRateHz));
    storeU32(f.data() + 28, uint32_t(kRateHz * 4));
    storeU16(f.data() + 32, 4);
    storeU16(f.data() + 34, 16);
    std::memcpy(f.data() + 36, "data", 4);
    storeU32(f.data() + 40, uint32_t(data.size()));
    std::memcpy(f.data() + kWavHeaderBytes, data.data(), data.size());
    return f;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(f);
    return ok && written == bytes.size();
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return bytes;
    bytes.resize(GetFileSize(f, nullptr));
    DWORD read = 0;
    if (!bytes.empty()) ReadFile(f, bytes.data(), DWORD(bytes.size()), &read, nullptr);
    CloseHandle(f);
    bytes.resize(read);
    return bytes;
}

// A folder of its own for the files of one test.
struct ScratchFolder {
    std::string path;
    std::vector<std::string> files;
    ScratchFolder() {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        path = std::string(temp) + "corv-edit-" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(path.c_str(), nullptr);
    }
    std::string file(const char* name) {
        files.push_back(path + name);
        return files.back();
    }
    ~ScratchFolder() {
        for (const std::string& f : files) DeleteFileA(f.c_str());
        RemoveDirectoryA(path.c_str());
    }
};

// The tool, started with `arguments`; its output goes nowhere.
struct ToolRun {
    PROCESS_INFORMATION process = {};
    bool started = false;

    explicit ToolRun(const std::string& arguments) {
        std::string commandLine = binFolder() + "corvantine.exe";
        commandLine = '"' + commandLine + "\" " + arguments;
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = startup.hStdError = nul;
        std::vector<char> line(commandLine.begin(), commandLine.end());
        line.push_back('\0');
        started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
        CloseHandle(nul);
    }
    ~ToolRun() {
        if (!started) return;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // The exit status, or -1 if the tool is still running at the deadline.
    int finish(DWORD timeoutMs = 30000) {
        if (!started || WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        return int(code);
    }
    // The visible dialog of the tool's process, waited for up to the deadline.
    struct Search {
        DWORD process;
        HWND found;
    };
    static BOOL CALLBACK findDialog(HWND w, LPARAM p) {
        auto* s = reinterpret_cast<Search*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        char name[16] = {};
        GetClassNameA(w, name, sizeof name);
        if (owner == s->process && std::strcmp(name, "#32770") == 0 && IsWindowVisible(w)) {
            s->found = w;
            return FALSE;
        }
        return TRUE;
    }
    HWND dialog(DWORD timeoutMs = 30000) {
        Search search = {process.dwProcessId, nullptr};
        const DWORD deadline = GetTickCount() + timeoutMs;
        while (!search.found && GetTickCount() < deadline) {
            EnumWindows(findDialog, LPARAM(&search));
            if (!search.found) Sleep(50);
        }
        return search.found;
    }
};

LPARAM clientAt(int x, int y) { return MAKELPARAM(WORD(x), WORD(y)); }

bool cursorIsFree() {
    RECT r;
    GetClipCursor(&r);
    return r.left <= 0 && r.top <= 0 && r.right >= GetSystemMetrics(SM_CXSCREEN) &&
           r.bottom >= GetSystemMetrics(SM_CYSCREEN);
}

// The clip rendered by the portable engine in the tool's buffers, on a copy of `block`.
std::vector<uint8_t> engineRender(std::vector<uint8_t> block, const std::vector<uint8_t>& clip) {
    std::vector<uint8_t> out(clip.size(), 0);
    for (int32_t offset = 0; offset < int32_t(clip.size()); offset += kToolBufferBytes) {
        renderBuffer(bufferCall(block.data(), clip.data() + offset, out.data() + offset, offset,
                                std::min(kToolBufferBytes, int32_t(clip.size()) - offset),
                                {int32_t(clip.size()), kFormatStereo | kFormat16Bit, kRateHz}));
    }
    return out;
}

}  // namespace

TEST(EditCommand, DrawnBlockIsSavedAfterOkAndRendersAlongThePath) {
    ScratchFolder folder;
    const std::string wav = folder.file("road.wav"), blk = folder.file("road.blk");
    const std::string outCore = folder.file("core.wav"), outPlugin = folder.file("plugin.wav");
    const std::vector<uint8_t> clip = testClip();
    ASSERT_TRUE(writeFile(wav, wavFile(clip)));

    ToolRun edit("edit \"" + blk + "\" --clip \"" + wav + "\"");
    ASSERT_TRUE(edit.started);
    HWND d = edit.dialog();
    ASSERT_NE(d, nullptr) << "the editor did not open";
    SendMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, clientAt(30, 280));
    for (int i = 1; i <= 120; ++i) SendMessageA(d, WM_MOUSEMOVE, MK_LBUTTON, clientAt(30 + 2 * i, 280 - 2 * i));
    SendMessageA(d, WM_LBUTTONUP, 0, clientAt(270, 40));
    // The paint the press asked for rewrites the delay boxes: let it happen
    // before the delay is typed.
    UpdateWindow(d);
    SendMessageA(GetDlgItem(d, IDC_INPUT_BOTH), BM_CLICK, 0, 0);
    SetDlgItemTextA(d, IDC_START_DELAY_BOX, "500");
    SendMessageA(d, WM_COMMAND, IDOK, 0);
    ASSERT_EQ(edit.finish(), 0);
    EXPECT_TRUE(cursorIsFree());

    const std::vector<uint8_t> saved = readFile(blk);
    ASSERT_EQ(saved.size(), size_t(kSettingsBlockBytes));
    EXPECT_EQ(get(saved.data(), block::layoutVersion), 11);  // setup made it new
    EXPECT_EQ(get(saved.data(), block::inputChannel), 2);
    EXPECT_EQ(get(saved.data(), block::startDelayMs), 500);
    // The press and 120 moves, and perhaps the move that the press's cursor
    // jump queued in the tool's process (at the press position).
    EXPECT_GE(get(saved.data(), block::pointCount), 121);
    EXPECT_LE(get(saved.data(), block::pointCount), 122);
    EXPECT_EQ(pathTime(saved.data(), 0), 500 * 44);
    EXPECT_EQ(pathX(saved.data(), 1), 14);
    EXPECT_EQ(pathY(saved.data(), 1), 253);

    const std::vector<uint8_t> expected = engineRender(saved, clip);
    ToolRun core("render \"" + wav + "\" \"" + outCore + "\" --settings \"" + blk + "\" --quiet");
    ASSERT_EQ(core.finish(), 0);
    ToolRun viaPlugin("render \"" + wav + "\" \"" + outPlugin + "\" --settings \"" + blk + "\" --plugin \"" +
                      binFolder() + "corvantine.dll\" --quiet");
    ASSERT_EQ(viaPlugin.finish(), 0);
    for (const std::string& out : {outCore, outPlugin}) {
        const std::vector<uint8_t> rendered = readFile(out);
        ASSERT_EQ(rendered.size(), size_t(kWavHeaderBytes + kClipBytes)) << out;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), rendered.begin() + kWavHeaderBytes)) << out;
    }
    EXPECT_NE(expected, clip);
}

TEST(EditCommand, CancelLeavesTheBlockFileAsItWas) {
    ScratchFolder folder;
    const std::string blk = folder.file("kept.blk");
    std::vector<uint8_t> before = defaultBlock();
    set(before.data(), block::bitsPerSample, int16_t(16));
    set(before.data(), block::gang, int16_t(1));
    ASSERT_TRUE(writeFile(blk, before));

    ToolRun edit("edit \"" + blk + "\"");
    HWND d = edit.dialog();
    ASSERT_NE(d, nullptr) << "the editor did not open";
    SendMessageA(d, WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), LPARAM(GetDlgItem(d, IDC_SLIDER_L)));
    SendMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, clientAt(100, 100));
    SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
    ASSERT_EQ(edit.finish(), 0);
    EXPECT_TRUE(cursorIsFree());
    EXPECT_EQ(readFile(blk), before);
}
