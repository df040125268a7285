// The editor driven as a user drives it: real mouse, scroll and command
// messages sent to the dialog on the host's thread, then OK or Cancel, and the
// block read back. Runs under Wine with an X server.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editor/field_mapping.h"
#include "editor/path_layout.h"
#include "editor/control_ids.h"
#include "render/render_buffer.h"
#include "tests/win32/plugin_fixture.h"
#include "tests/support/float_bits.h"
#include "tests/support/path_entries.h"

using namespace corv;
using namespace corv::test;

namespace {

constexpr int16_t kStereo16 = kFormatStereo | kFormat16Bit;

LPARAM clientAt(int x, int y) { return MAKELPARAM(WORD(int16_t(x)), WORD(int16_t(y))); }
void press(HWND d, int x, int y) { SendMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, clientAt(x, y)); }
void moveTo(HWND d, int x, int y) { SendMessageA(d, WM_MOUSEMOVE, MK_LBUTTON, clientAt(x, y)); }
void release(HWND d, int x, int y) { SendMessageA(d, WM_LBUTTONUP, 0, clientAt(x, y)); }

void scroll(HWND d, UINT message, int barId, int code, int thumb = 0) {
    SendMessageA(d, message, MAKEWPARAM(code, thumb), LPARAM(GetDlgItem(d, barId)));
}
void level(HWND d, int barId, int code, int thumb = 0) { scroll(d, WM_VSCROLL, barId, code, thumb); }
void limitBar(HWND d, int code, int thumb = 0) { scroll(d, WM_HSCROLL, IDC_LIMIT_BAR, code, thumb); }
int barPosition(HWND d, int barId) { return GetScrollPos(GetDlgItem(d, barId), SB_CTL); }

// A click on a button: an automatic box or radio button changes its own check
// mark and tells the dialog with WM_COMMAND, as a mouse click does.
void click(HWND d, int buttonId) { SendMessageA(GetDlgItem(d, buttonId), BM_CLICK, 0, 0); }
void typeInto(HWND d, int boxId, const char* text) { SetDlgItemTextA(d, boxId, text); }
int boxNumber(HWND d, int boxId) { return int(GetDlgItemInt(d, boxId, nullptr, TRUE)); }
std::string boxText(HWND d, int boxId) {
    char text[64] = {};
    GetDlgItemTextA(d, boxId, text, sizeof text);
    return text;
}

RECT clipCursorRect() {
    RECT r;
    GetClipCursor(&r);
    return r;
}
// No confinement in place: the cursor may go anywhere on the screen.
bool cursorIsFree() {
    const RECT r = clipCursorRect();
    return r.left <= GetSystemMetrics(SM_XVIRTUALSCREEN) && r.top <= GetSystemMetrics(SM_YVIRTUALSCREEN) &&
           r.right >= GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN) &&
           r.bottom >= GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN);
}

// The pan field of the dialog as it sits on the screen now.
RECT fieldOnScreen(HWND d) {
    POINT topLeft = {kFieldLeftPx, kFieldTopPx}, bottomRight = {kFieldRightPx, kFieldBottomPx};
    ClientToScreen(d, &topLeft);
    ClientToScreen(d, &bottomRight);
    return RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

POINT cursorInClient(HWND d) {
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(d, &p);
    return p;
}

// Runs setup with `steps` driving the open dialog and closes it with `closeId`.
DrivenSetup runEditor(HostRecord& record, const std::function<void(HWND)>& steps, int closeId = IDOK) {
    const DrivenSetup outcome = runSetupDriven(plugin(), record, [&](HWND d) {
        steps(d);
        SendMessageA(d, WM_COMMAND, WPARAM(closeId), 0);
    });
    EXPECT_TRUE(outcome.dialogSeen);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_TRUE(cursorIsFree()) << "the cursor confinement outlived the dialog";
    return outcome;
}

using test::expectPath;

// A default block whose bitsPerSample already says 16, so that setup on a
// 16-bit record changes none of its bytes.
std::vector<uint8_t> settledBlock() {
    std::vector<uint8_t> b = defaultBlock();
    set(b.data(), block::bitsPerSample, int16_t(16));
    return b;
}

// A block holding a laid-out path of three points, with both delays.
std::vector<uint8_t> blockWithStoredPath(int16_t startMs = 100, int16_t endMs = 50) {
    std::vector<uint8_t> b = settledBlock();
    std::vector<uint8_t> points(kPointBufferBytes, 0);
    setPointEntry(points.data(), 0, 10, 20);
    setPointEntry(points.data(), 1, 300, 40);
    setPointEntry(points.data(), 2, 511, 255);
    layoutPath(b.data(), points.data(), 3, {400000, kStereo16, 44100}, startMs, endMs);
    return b;
}

}  // namespace

// ---- The pan field -----------------------------------------------------------

TEST(EditorInputPath, PressStartsAPathAtTheClampedPointWithTheCursorConfinedToTheField) {
    struct Case { int px, py; int16_t x, y; };
    const Case cases[] = {{5, 300, 0, 255}, {280, 284, 511, 255}, {151, 155, 256, 128}};
    for (const Case c : cases) {
        HostRecord record = clipRecord();
        attachBlock(record, settledBlock());
        runEditor(record, [&](HWND d) {
            press(d, c.px, c.py);
            const RECT field = fieldOnScreen(d), clip = clipCursorRect();
            EXPECT_EQ(clip.left, field.left) << c.px << "," << c.py;
            EXPECT_EQ(clip.top, field.top);
            EXPECT_EQ(clip.right, field.right);
            EXPECT_EQ(clip.bottom, field.bottom);
            // The cursor went to the clamped press; the confinement keeps it
            // off the rectangle's right and bottom edges.
            const POINT cursor = cursorInClient(d);
            const int wantX = c.px < 23 ? 23 : (c.px > 279 ? 279 : c.px);
            const int wantY = c.py > 283 ? 283 : c.py;
            EXPECT_EQ(cursor.x, wantX) << c.px << "," << c.py;
            EXPECT_EQ(cursor.y, wantY) << c.px << "," << c.py;
            release(d, c.px, c.py);
            EXPECT_TRUE(cursorIsFree());
        });
        const uint8_t* b = record.block();
        EXPECT_EQ(get(b, block::pointCount), 1) << c.px << "," << c.py;
        expectPath(b, {{c.x, c.y, 1}, {c.x, c.y, 0}, {c.x, c.y, 0}});
    }
}

TEST(EditorInputPath, PressesOutsideThePressAreaAreIgnored) {
    HostRecord record = clipRecord();
    const std::vector<uint8_t> before = blockWithStoredPath();
    attachBlock(record, before);
    runEditor(record, [&](HWND d) {
        for (const POINT p : {POINT{305, 10}, POINT{-1, 100}, POINT{100, 305}}) {
            press(d, p.x, p.y);
            EXPECT_TRUE(cursorIsFree()) << p.x << "," << p.y;
            moveTo(d, 100, 100);
            release(d, p.x, p.y);
        }
    });
    // OK without a drawing lays the stored path out again, unchanged.
    EXPECT_EQ(blockBytes(record), before);
}

TEST(EditorInputPath, MovesDrawThePathAndTheReleaseTheEndMarkerOnTheWindow) {
    HostRecord record = clipRecord();
    attachBlock(record, settledBlock());
    runEditor(record, [&](HWND d) {
        press(d, 60, 100);
        moveTo(d, 160, 100);
        moveTo(d, 160, 200);
        HDC screen = GetDC(d);
        EXPECT_EQ(GetPixel(screen, 110, 100), RGB(0, 0, 255));  // on the first segment
        EXPECT_EQ(GetPixel(screen, 160, 150), RGB(0, 0, 255));  // on the second
        release(d, 160, 200);
        // ENDPOINT, copied unchanged and centred on the last point.
        HBITMAP marker = LoadBitmapA(plugin().module, "ENDPOINT");
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ previous = SelectObject(memory, marker);
        int differing = 0;
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 15; ++x)
                if (GetPixel(screen, 153 + x, 193 + y) != GetPixel(memory, x, y)) ++differing;
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(GetPixel(memory, 1, 7), RGB(240, 0, 0));  // the red disc, so the copy was compared
        SelectObject(memory, previous);
        DeleteDC(memory);
        DeleteObject(marker);
        ReleaseDC(d, screen);
    });
}

TEST(EditorInputPath, AfterTheDialogMovesTheConfinementFollowsTheField) {
    HostRecord record = clipRecord();
    attachBlock(record, settledBlock());
    runEditor(record, [&](HWND d) {
        RECT window;
        GetWindowRect(d, &window);
        SetWindowPos(d, nullptr, window.left + 100, window.top + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        press(d, 100, 100);
        const RECT field = fieldOnScreen(d), clip = clipCursorRect();
        EXPECT_EQ(clip.left, field.left);
        EXPECT_EQ(clip.top, field.top);
        EXPECT_EQ(clip.right, field.right);
        EXPECT_EQ(clip.bottom, field.bottom);
        release(d, 100, 100);
    });
}

// OK from the keyboard while the button is still down: the commit ends the
// drawing, and no confinement is left behind.
TEST(EditorInputPath, EnterDuringADrawingCommitsAndFreesTheCursor) {
    HostRecord record = clipRecord();
    attachBlock(record, settledBlock());
    const DrivenSetup outcome = runSetupDriven(plugin(), record, [](HWND d) {
        press(d, 151, 155);
        moveTo(d, 200, 155);
        EXPECT_FALSE(cursorIsFree());
        // The dialog manager turns Enter into OK (the default button) once the
        // modal loop reads the key.
        PostMessageA(GetDlgItem(d, IDOK), WM_KEYDOWN, VK_RETURN, 0x001C0001);
        PostMessageA(GetDlgItem(d, IDOK), WM_KEYUP, VK_RETURN, 0xC01C0001);
    });
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(cursorIsFree());
    const uint8_t* b = record.block();
    // The press, the move, and whatever moves the queue delivered before the key.
    EXPECT_GE(get(b, block::pointCount), 2);
    EXPECT_EQ(pathX(b, 0), 256);
    EXPECT_EQ(pathY(b, 0), 128);
    bool moveRecorded = false;
    for (int i = 1; i < get(b, block::pointCount); ++i) moveRecorded |= pathX(b, i) == 354 && pathY(b, i) == 128;
    EXPECT_TRUE(moveRecorded);
}

// ---- The controls ---------------------------------------------------------------

TEST(EditorInputControls, LevelSlidersStepClampAndGang) {
    HostRecord record = clipRecord();
    attachBlock(record, settledBlock());
    runEditor(record, [](HWND d) {
        level(d, IDC_SLIDER_L, SB_THUMBTRACK, 950);
        level(d, IDC_SLIDER_L, SB_PAGEDOWN);
        EXPECT_EQ(barPosition(d, IDC_SLIDER_L), 1000);
        level(d, IDC_SLIDER_R, SB_THUMBPOSITION, 50);
        level(d, IDC_SLIDER_R, SB_PAGEUP);
        EXPECT_EQ(barPosition(d, IDC_SLIDER_R), 0);
        level(d, IDC_SLIDER_C, SB_LINEDOWN);  // ungang: only C moves
        EXPECT_EQ(barPosition(d, IDC_SLIDER_C), 173);
        EXPECT_EQ(barPosition(d, IDC_SLIDER_S), 172);

        click(d, IDC_GANG);
        level(d, IDC_SLIDER_S, SB_THUMBTRACK, 0);  // the four channels together
        for (int id : {IDC_SLIDER_L, IDC_SLIDER_C, IDC_SLIDER_R, IDC_SLIDER_S}) EXPECT_EQ(barPosition(d, id), 0) << id;
        for (int id : {IDC_SLIDER_LT, IDC_SLIDER_RT}) EXPECT_EQ(barPosition(d, id), 172) << id;
        level(d, IDC_SLIDER_RT, SB_THUMBPOSITION, 300);  // the two outputs together
        EXPECT_EQ(barPosition(d, IDC_SLIDER_LT), 300);
        EXPECT_EQ(barPosition(d, IDC_SLIDER_L), 0);
        level(d, IDC_SLIDER_LT, SB_LINEUP);
        EXPECT_EQ(barPosition(d, IDC_SLIDER_RT), 299);
    });
    const uint8_t* b = record.block();
    const int16_t sliders[kLevelCount] = {0, 0, 0, 0, 299, 299};
    for (int i = 0; i < kLevelCount; ++i) EXPECT_EQ(get(b, block::slider[i]), sliders[i]) << i;
    EXPECT_EQ(floatBits(get(b, block::gain[kLevelL])), floatBits(1.4164068f));
    EXPECT_EQ(floatBits(get(b, block::gain[kLevelS])), floatBits(1.4164068f));
    EXPECT_EQ(floatBits(get(b, block::gain[kLevelRt])), floatBits(get(b, block::gain[kLevelLt])));
    EXPECT_EQ(get(b, block::gang), 1);
}

TEST(EditorInputControls, ResetPutsEveryLevelBackAndChoosesTheFullEncoder) {
    HostRecord record = clipRecord();
    std::vector<uint8_t> start = settledBlock();
    set(start.data(), block::encoderMode, int16_t(1));
    attachBlock(record, start);
    runEditor(record, [](HWND d) {
        level(d, IDC_SLIDER_L, SB_THUMBTRACK, 1000);
        level(d, IDC_SLIDER_RT, SB_THUMBTRACK, 3);
        limitBar(d, SB_THUMBTRACK, 40);
        click(d, IDC_RESET_LEVELS);
        for (int id = IDC_SLIDER_L; id <= IDC_SLIDER_RT; ++id) EXPECT_EQ(barPosition(d, id), 172) << id;
    });
    const uint8_t* b = record.block();
    for (int i = 0; i < kLevelCount; ++i) {
        EXPECT_EQ(get(b, block::slider[i]), 172) << i;
        EXPECT_EQ(floatBits(get(b, block::gain[i])), 0x3F800000u) << i;
    }
    EXPECT_EQ(get(b, block::encoderMode), 0);
    EXPECT_EQ(get(b, block::surroundLimit), 255 - 40);  // the reset leaves the limit
}

TEST(EditorInputControls, LimitBarStepsIntoItsPercentBox) {
    HostRecord record = clipRecord();
    attachBlock(record, settledBlock());
    runEditor(record, [](HWND d) {
        struct Step { int code, thumb, position, percent; };
        const Step steps[] = {
            {SB_THUMBTRACK, 250, 250, 98}, {SB_PAGERIGHT, 0, 255, 100}, {SB_LINERIGHT, 0, 255, 100},
            {SB_THUMBPOSITION, 51, 51, 20}, {SB_PAGELEFT, 0, 41, 16},  {SB_THUMBTRACK, 2, 2, 0},
            {SB_LINELEFT, 0, 1, 0},        {SB_PAGELEFT, 0, 0, 0},     {SB_PAGERIGHT, 0, 10, 3},
        };
        for (const Step& s : steps) {
            limitBar(d, s.code, s.thumb);
            EXPECT_EQ(barPosition(d, IDC_LIMIT_BAR), s.position) << s.code << " " << s.thumb;
            EXPECT_EQ(boxText(d, IDC_LIMIT_PERCENT_BOX), std::to_string(s.percent)) << s.code << " " << s.thumb;
        }
        limitBar(d, SB_THUMBTRACK, 250);
        limitBar(d, SB_PAGERIGHT);
    });
    EXPECT_EQ(get(record.block(), block::surroundLimit), 0);
}

TEST(EditorInputControls, SpinArrowsStepTheKeptDelaysNotTheTypedText) {
    HostRecord record = clipRecord(kStereo16, 44100, 4000000);  // long enough for 9999 ms
    std::vector<uint8_t> start = settledBlock();
    set(start.data(), block::startDelayMs, int16_t(200));
    set(start.data(), block::endDelayMs, int16_t(9999));
    attachBlock(record, start);
    runEditor(record, [](HWND d) {
        EXPECT_EQ(boxNumber(d, IDC_START_DELAY_BOX), 200);  // the first paint wrote the kept values
        typeInto(d, IDC_START_DELAY_BOX, "4000");
        level(d, IDC_START_DELAY_SPIN, SB_LINEUP);
        EXPECT_EQ(boxText(d, IDC_START_DELAY_BOX), "201");
        EXPECT_EQ(barPosition(d, IDC_START_DELAY_SPIN), 201);
        level(d, IDC_END_DELAY_SPIN, SB_LINEUP);  // at most 9999
        EXPECT_EQ(boxText(d, IDC_END_DELAY_BOX), "9999");
        level(d, IDC_END_DELAY_SPIN, SB_LINEDOWN);
        level(d, IDC_END_DELAY_SPIN, SB_THUMBTRACK, 17);  // no thumb on the spins
        EXPECT_EQ(boxText(d, IDC_END_DELAY_BOX), "9998");
        press(d, 100, 100);
        release(d, 100, 100);
    });
    const uint8_t* b = record.block();
    EXPECT_EQ(get(b, block::startDelayMs), 201);
    EXPECT_EQ(get(b, block::endDelayMs), 9998);
    EXPECT_EQ(pathTime(b, 0), 201 * 44);
}

TEST(EditorInputControls, SpinArrowsStopAtZero) {
    HostRecord record = clipRecord();
    attachBlock(record, settledBlock());
    runEditor(record, [](HWND d) {
        level(d, IDC_START_DELAY_SPIN, SB_LINEDOWN);
        EXPECT_EQ(boxText(d, IDC_START_DELAY_BOX), "0");
        level(d, IDC_END_DELAY_SPIN, SB_LINEUP);
        level(d, IDC_END_DELAY_SPIN, SB_LINEDOWN);
        level(d, IDC_END_DELAY_SPIN, SB_LINEDOWN);
        EXPECT_EQ(boxText(d, IDC_END_DELAY_BOX), "0");
    });
    EXPECT_EQ(get(record.block(), block::startDelayMs), 0);
    EXPECT_EQ(get(record.block(), block::endDelayMs), 0);
}

TEST(EditorInputControls, TypedDelaysAreClampedAtOk) {
    struct Case { const char* text; int16_t stored; };
    for (const Case c : {Case{"70000", 9999}, Case{"-5", 0}, Case{"abc", 0}, Case{"", 0}, Case{"1234", 1234}}) {
        HostRecord record = clipRecord();
        attachBlock(record, settledBlock());
        runEditor(record, [&](HWND d) {
            typeInto(d, IDC_START_DELAY_BOX, c.text);
            typeInto(d, IDC_END_DELAY_BOX, c.text);
        });
        EXPECT_EQ(get(record.block(), block::startDelayMs), c.stored) << c.text;
        EXPECT_EQ(get(record.block(), block::endDelayMs), c.stored) << c.text;
    }
}

TEST(EditorInputControls, ChannelBypassAndGangFollowTheirButtons) {
    struct Case { std::vector<int> clicks; int16_t channel, bypass, gang; };
    const Case cases[] = {
        {{IDC_INPUT_RIGHT}, 1, 0, 0},
        {{IDC_INPUT_BOTH, IDC_BYPASS}, 2, 1, 0},
        {{IDC_INPUT_RIGHT, IDC_INPUT_LEFT, IDC_GANG, IDC_BYPASS, IDC_BYPASS}, 0, 0, 1},
        {{IDC_GANG, IDC_GANG}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        HostRecord record = clipRecord();
        attachBlock(record, settledBlock());
        runEditor(record, [&](HWND d) {
            for (int id : c.clicks) click(d, id);
        });
        const uint8_t* b = record.block();
        EXPECT_EQ(get(b, block::inputChannel), c.channel) << c.clicks.size();
        EXPECT_EQ(get(b, block::bypass), c.bypass) << c.clicks.size();
        EXPECT_EQ(get(b, block::gang), c.gang) << c.clicks.size();
    }
}

// ---- OK and Cancel ----------------------------------------------------------------

TEST(EditorInputCommit, StoredPathComesBackUnchangedAndALargerCountUsesOnlyTheStoredPoints) {
    HostRecord record = clipRecord();
    std::vector<uint8_t> start = blockWithStoredPath(100, 50);
    const std::vector<uint8_t> laidOut = start;
    set(start.data(), block::pointCount, int16_t(1000));
    attachBlock(record, start);
    runEditor(record, [](HWND) {});
    EXPECT_EQ(blockBytes(record), laidOut);  // the same path and a count of 3 again
}

TEST(EditorInputCommit, MonoAndOversizedDelaysAreReportedInBoxesOwnedByTheDialog) {
    struct Case { int16_t flags; int32_t rate, clipBytes; const char* startDelay;
                  std::vector<std::string> texts; };
    const Case cases[] = {
        {kFormat16Bit, 44100, 400000, "0", {kStereoRequiredMessage}},
        {kFormatStereo, 22050, 2000, "50", {kDelaysTooLargeMessage}},
        {0, 22050, 2000, "50", {kStereoRequiredMessage, kDelaysTooLargeMessage}},
    };
    for (const Case& c : cases) {
        HostRecord record = clipRecord(c.flags, c.rate, c.clipBytes);
        std::vector<uint8_t> start = settledBlock();
        set(start.data(), block::bitsPerSample, int16_t((c.flags & kFormat16Bit) ? 16 : 8));
        attachBlock(record, start);
        HWND dialog = nullptr;
        const DrivenSetup outcome = runEditor(record, [&](HWND d) {
            dialog = d;
            press(d, 23, 27);
            moveTo(d, 279, 27);
            release(d, 279, 27);
            typeInto(d, IDC_START_DELAY_BOX, c.startDelay);
        });
        EXPECT_EQ(outcome.result, 0);
        ASSERT_EQ(outcome.messageBoxes.size(), c.texts.size()) << c.flags;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(outcome.messageBoxes[i].caption, kCommitMessageTitle);
            EXPECT_EQ(outcome.messageBoxes[i].text, c.texts[i]);
            EXPECT_EQ(outcome.messageBoxes[i].owner, dialog);
        }
        // The commit completes: the path is written in any case.
        const uint8_t* b = record.block();
        EXPECT_EQ(get(b, block::pointCount), 2);
        const int32_t frames = c.clipBytes / frameBytes(c.flags);
        expectPath(b, {{0, 0, 1}, {511, 0, 1 + frames / 2}, {511, 0, 0}});
        EXPECT_EQ(get(b, block::startDelayMs), 0);  // a too-long delay falls back to the path's
    }
}

TEST(EditorInputCommit, CancelAfterChangingEverythingLeavesTheBlockAsItWas) {
    HostRecord record = clipRecord();
    const std::vector<uint8_t> before = blockWithStoredPath();
    attachBlock(record, before);
    const DrivenSetup outcome = runEditor(
        record,
        [](HWND d) {
            for (int id = IDC_SLIDER_L; id <= IDC_SLIDER_RT; ++id) level(d, id, SB_PAGEDOWN);
            click(d, IDC_GANG);
            level(d, IDC_SLIDER_C, SB_THUMBTRACK, 900);
            click(d, IDC_RESET_LEVELS);
            level(d, IDC_SLIDER_RT, SB_THUMBTRACK, 20);
            limitBar(d, SB_PAGERIGHT);
            level(d, IDC_START_DELAY_SPIN, SB_LINEUP);
            level(d, IDC_END_DELAY_SPIN, SB_LINEDOWN);
            typeInto(d, IDC_START_DELAY_BOX, "777");
            click(d, IDC_INPUT_BOTH);
            click(d, IDC_BYPASS);
            press(d, 40, 40);
            for (int i = 0; i < 50; ++i) moveTo(d, 40 + i * 4, 40 + i * 3);
            release(d, 240, 190);
            press(d, 200, 200);  // and a drawing still under way
            moveTo(d, 210, 200);
        },
        IDCANCEL);
    EXPECT_EQ(outcome.result, 2);
    EXPECT_EQ(blockBytes(record), before);
}

// ---- Help -------------------------------------------------------------------------

namespace {

// Answers the help viewer's own message boxes (another process's windows) and
// notes their texts; the editor's thread is held inside WinHelpA meanwhile.
struct HelpViewerWatch {
    HANDLE thread = nullptr;
    volatile LONG stop = 0;
    std::vector<std::string> texts;

    static BOOL CALLBACK answer(HWND window, LPARAM self) {
        auto* watch = reinterpret_cast<HelpViewerWatch*>(self);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        char name[16] = {};
        GetClassNameA(window, name, sizeof name);
        if (process != GetCurrentProcessId() && std::strcmp(name, "#32770") == 0 && IsWindowVisible(window)) {
            char text[512] = {};
            GetDlgItemTextA(window, 0xFFFF, text, sizeof text);
            watch->texts.push_back(text);
            // "Do you want to find this file yourself?" is answered No.
            PostMessageA(window, WM_COMMAND, GetDlgItem(window, IDNO) ? IDNO : IDOK, 0);
        }
        return TRUE;
    }
    static DWORD WINAPI run(void* self) {
        auto* watch = static_cast<HelpViewerWatch*>(self);
        const DWORD deadline = GetTickCount() + 20000;
        while (!watch->stop && GetTickCount() < deadline) {
            EnumWindows(answer, LPARAM(watch));
            Sleep(50);
        }
        return 0;
    }
    void start() { thread = CreateThread(nullptr, 0, run, this, 0, nullptr); }
    void finish() {
        InterlockedExchange(&stop, 1);
        WaitForSingleObject(thread, 25000);
        CloseHandle(thread);
    }
};

}  // namespace

TEST(EditorInputControls, HelpWithoutAHelpFileLeavesTheDialogOpenAndUnchanged) {
    HostRecord record = clipRecord();
    const std::vector<uint8_t> before = blockWithStoredPath();
    attachBlock(record, before);
    HelpViewerWatch watch;
    bool stillOpen = false;
    const DrivenSetup outcome = runEditor(
        record,
        [&](HWND d) {
            watch.start();
            click(d, IDC_HELP_BUTTON);
            stillOpen = IsWindow(d) && IsWindowVisible(d);
            WinHelpA(d, "corvant.hlp", HELP_QUIT, 0);
        },
        IDCANCEL);
    watch.finish();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(outcome.result, 2);
    EXPECT_TRUE(outcome.messageBoxes.empty());  // the editor itself reports nothing
    EXPECT_EQ(blockBytes(record), before);
    // The viewer itself reported the missing file by its name.
    ASSERT_FALSE(watch.texts.empty());
    EXPECT_NE(watch.texts[0].find("corvant.hlp"), std::string::npos) << watch.texts[0];
}

// ---- The whole road ---------------------------------------------------------------

// Setup on a new clip, a path drawn, a start delay of 500 ms, OK; then the host
// renders the clip buffer by buffer through the plug-in. The output is what the
// portable engine gives for the same block.
TEST(EditorInputRoad, DrawnPathRendersLikeTheEngineOnTheSameBlock) {
    constexpr int32_t kClipBytes = 400000;
    HostRecord record = clipRecord(kStereo16, 44100, kClipBytes);
    const DrivenSetup outcome = runEditor(record, [](HWND d) {
        press(d, 30, 40);
        for (int i = 1; i <= 200; ++i) moveTo(d, 30 + i, 40 + (i * 3) / 4);
        release(d, 230, 190);
        typeInto(d, IDC_START_DELAY_BOX, "500");
    });
    ASSERT_EQ(outcome.result, 0);
    ASSERT_NE(record.block(), nullptr);
    const uint8_t* b = record.block();
    EXPECT_EQ(get(b, block::startDelayMs), 500);
    EXPECT_EQ(get(b, block::pointCount), 201);
    EXPECT_EQ(pathTime(b, 0), 22000);
    EXPECT_EQ(pathTime(b, 1), 22001);

    std::vector<uint8_t> engineBlock = blockBytes(record);
    std::vector<uint8_t> source(kClipBytes);
    uint32_t seed = 0x1234567u;
    for (uint8_t& byte : source) {
        seed = seed * 1664525u + 1013904223u;
        byte = uint8_t(seed >> 24);
    }
    std::vector<uint8_t> viaPlugin(kClipBytes, 0), viaEngine(kClipBytes, 0);
    constexpr int32_t kBufferBytes = 4410 * 4;  // a tenth of a second per call
    for (int32_t offset = 0; offset < kClipBytes; offset += kBufferBytes) {
        const int32_t length = std::min(kBufferBytes, kClipBytes - offset);
        record.setBuffers(source.data() + offset, viaPlugin.data() + offset, offset, length);
        ASSERT_EQ(plugin().xFilter(kSelectorExecute, record.handle()), 0);

        renderBuffer(bufferCall(engineBlock.data(), source.data() + offset, viaEngine.data() + offset, offset, length,
                                {kClipBytes, kStereo16, 44100}));
    }
    EXPECT_TRUE(viaPlugin == viaEngine) << "the plug-in's render differs from the engine's";
    EXPECT_NE(viaPlugin, source);
    EXPECT_EQ(blockBytes(record), engineBlock);
}
