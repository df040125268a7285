// The editor half of the module (corv_api.h): one block, an editor session on
// it, and OK on a copy whenever the page asks, so the session stays open.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/clip_format.h"
#include "core/settings_block.h"
#include "editor/controls.h"
#include "editor/delay_entry.h"
#include "editor/path_editor.h"
#include "editor/editor_session.h"
#include "editor/field_mapping.h"
#include "editor/field_pointer.h"
#include "engine/level_gains.h"
#include "engine/limit_law.h"
#include "editor/paint_layout.h"
#include "editor/path_layout.h"
#include "authoring/path_keyframes.h"
#include "authoring/typed_path.h"
#include "editor/web/wasm/corv_api.h"
#include "editor/web/wasm/module_text.h"
#include "authoring/host_automation.h"
#include "render/block_setup.h"

using namespace corv;

struct CorvEditor {
    uint8_t opened[kSettingsBlockBytes];     // the block as the session opened on it
    uint8_t committed[kSettingsBlockBytes];  // what the last commit wrote
    bool haveCommit = false;
    EditorState state;
    std::vector<uint8_t> points = std::vector<uint8_t>(kPointBufferBytes, 0);
    EditorSession session{state};
    ClipFormat clip;
    int32_t startBox = 0, endBox = 0;  // what the delay boxes read
    std::vector<int16_t> pixels;
    std::string notes, text;
    std::vector<PositionStep> steps;  // of the committed block over the clip
    bool stepsStale = true;           // the block or the clip changed since the walk
    std::vector<Keyframe> keys;       // the page's keyframes; none: the drawing or the stored path
    bool storedKeysExact = false;     // the last corv_editor_stored_keyframes wrote the path again
};

namespace {

constexpr int32_t kHostBufferBytes = 16384;  // the tool's execute calls
// Without a clip the path is laid out over ten seconds of 16-bit stereo at
// 44100 Hz, as the tool's own editor lays it out.
constexpr int32_t kDefaultClipRateHz = 44100;
constexpr int32_t kDefaultClipFrames = 10 * kDefaultClipRateHz;

int32_t clipFrames(const ClipFormat& clip) { return clip.clipLengthBytes / frameBytes(clip.formatFlags); }

const uint8_t* currentBlock(const CorvEditor& e) { return e.haveCommit ? e.committed : e.opened; }

// Where the render puts every frame of the clip under the current block: a
// walk over the whole clip (60 ms for ten minutes in the browser), so it is
// made when the steps are asked for, once after each change, not on every
// commit a slider's drag makes.
void stepsChanged(CorvEditor& e) { e.stepsStale = true; }

const std::vector<PositionStep>& currentSteps(CorvEditor& e) {
    if (e.stepsStale) {
        const int32_t frame = frameBytes(e.clip.formatFlags);
        e.steps = walkPositionSteps(currentBlock(e), e.clip.sampleRateHz, e.clip.formatFlags,
                                    kHostBufferBytes / frame * frame, clipFrames(e.clip));
        e.stepsStale = false;
    }
    return e.steps;
}

void openSession(CorvEditor& e) {
    e.state = EditorState{};
    std::fill(e.points.begin(), e.points.end(), 0);
    e.session.open(e.opened, e.points.data());
    e.startBox = e.state.startDelayMs;
    e.endBox = e.state.endDelayMs;
    e.haveCommit = false;
    stepsChanged(e);
}

}  // namespace

namespace {

// Seconds in the fewest digits that read back as the same double.
std::string secondsText(double seconds) {
    char text[40];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, seconds);
        if (std::strtod(text, nullptr) == seconds) break;
    }
    return text;
}

}  // namespace

extern "C" {

CORV_EXPORT CorvEditor* corv_editor_new(int32_t clipLengthBytes, int32_t formatFlags, int32_t sampleRateHz) {
    CorvEditor* e = new CorvEditor;
    e->clip = ClipFormat{clipLengthBytes, int16_t(formatFlags), sampleRateHz};
    const std::vector<uint8_t> fresh = newSettingsBlock(int16_t(formatFlags));
    std::memcpy(e->opened, fresh.data(), kSettingsBlockBytes);
    openSession(*e);
    return e;
}

CORV_EXPORT void corv_editor_free(CorvEditor* e) { delete e; }
CORV_EXPORT int32_t corv_default_clip_rate(void) { return kDefaultClipRateHz; }
CORV_EXPORT int32_t corv_default_clip_frames(void) { return kDefaultClipFrames; }
CORV_EXPORT int32_t corv_press_area_max(void) { return kPressAreaMaxPx; }

CORV_EXPORT const int32_t* corv_field_layout(void) {
    static const int32_t layout[] = {kFieldLeftPx,          kFieldTopPx,           kFieldRightPx, kFieldBottomPx,
                                     kFieldBitmapCorner.x, kFieldBitmapCorner.y, kMarkerHalfPx, kPressAreaMaxPx};
    return layout;
}

CORV_EXPORT const char* corv_field_labels(void) {
    // The channel labels are the painted texts after the level scale's.
    static const std::string labels = [] {
        std::string out;
        for (const PaintedText& t : kPaintedTexts) {
            if (t.corner.x > kPressAreaMaxPx) continue;  // the level scale, right of the field
            out += std::to_string(t.corner.x) + " " + std::to_string(t.corner.y) + " " + t.text + "\n";
        }
        return out;
    }();
    return labels.c_str();
}
CORV_EXPORT int32_t corv_level_zero_db_position(void) { return kSliderZeroDb; }
CORV_EXPORT int32_t corv_level_position_max(void) { return kSliderMax; }

CORV_EXPORT const char* corv_editor_open(CorvEditor* e, const uint8_t* bytes, int32_t length) {
    if (length != kSettingsBlockBytes)
        return moduleText(e->text, "not a settings block (a block is 16384 bytes, this file has " +
                                       std::to_string(length) + ")");
    const int16_t version = loadI16(bytes + block::layoutVersion.offsetBytes);
    if (version != 10 && version != kLayoutVersion)
        return moduleText(e->text, "not a settings block (its layout version is " + std::to_string(version) +
                                       ", a block has 10 or 11)");
    std::memcpy(e->opened, bytes, kSettingsBlockBytes);
    runSetup(e->opened, e->clip.formatFlags);  // the editor opens through setup
    openSession(*e);
    return moduleText(e->text, "");
}

CORV_EXPORT void corv_editor_set_clip(CorvEditor* e, int32_t clipLengthBytes, int32_t formatFlags,
                                      int32_t sampleRateHz) {
    e->clip = ClipFormat{clipLengthBytes, int16_t(formatFlags), sampleRateHz};
    set(e->opened, block::bitsPerSample, int16_t((formatFlags & kFormat16Bit) ? 16 : 8));
    stepsChanged(*e);
}

CORV_EXPORT const uint8_t* corv_editor_opened_block(CorvEditor* e) { return e->opened; }

// ---- The pan field ----

CORV_EXPORT int32_t corv_editor_press(CorvEditor* e, int32_t px, int32_t py) {
    if (!pressField(e->state, px, py).begun) return 0;
    e->keys.clear();  // a new drawing replaces the keyframes
    return 1;
}

CORV_EXPORT int32_t corv_editor_move(CorvEditor* e, int32_t px, int32_t py) {
    return moveOnField(e->state, px, py).draw ? 1 : 0;
}

CORV_EXPORT int32_t corv_editor_release(CorvEditor* e) { return releaseField(e->state).drawEndMarker ? 1 : 0; }

CORV_EXPORT int32_t corv_editor_dragging(CorvEditor* e) { return e->state.dragActive ? 1 : 0; }

CORV_EXPORT int32_t corv_field_position(int32_t px, int32_t py) {
    const PanPosition p = toPathPosition(px, py);
    return int32_t(p.x) | (int32_t(p.y) << 16);
}

CORV_EXPORT int32_t corv_editor_path_pixels(CorvEditor* e) {
    e->pixels.clear();
    if (e->state.pathEdited) {
        const int32_t n = e->state.recordCursor;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* entry = e->points.data() + size_t(i) * block::kPathEntryBytes;
            const PixelPoint p = toFieldPixel(loadI16(entry), loadI16(entry + 2));
            e->pixels.push_back(p.x);
            e->pixels.push_back(p.y);
        }
        return n;
    }
    PixelPoint points[kStoredPathPointsMax];
    const int32_t n = storedPathPixels(currentBlock(*e), points);
    for (int32_t i = 0; i < n; ++i) {
        e->pixels.push_back(points[i].x);
        e->pixels.push_back(points[i].y);
    }
    return n;
}

CORV_EXPORT const int16_t* corv_editor_path_pixel_data(CorvEditor* e) { return e->pixels.data(); }

// ---- The controls ----

CORV_EXPORT int32_t corv_editor_set_level(CorvEditor* e, int32_t level, int32_t position) {
    if (level < 0 || level >= kLevelCount) return 0;
    return int32_t(moveLevelSlider(e->state, level, kScrollThumbPosition, position));
}

CORV_EXPORT int32_t corv_editor_level(CorvEditor* e, int32_t level) {
    return level >= 0 && level < kLevelCount ? e->state.slider[level] : 0;
}

CORV_EXPORT int32_t corv_level_position_for_db(double decibels) { return nearestSliderPosition(decibels); }

CORV_EXPORT double corv_level_db(int32_t position) { return levelDecibels(position); }

CORV_EXPORT void corv_editor_set_gang(CorvEditor* e, int32_t on) { applyCommand(e->state, IDC_GANG, on != 0); }

CORV_EXPORT int32_t corv_editor_gang(CorvEditor* e) { return e->state.gang == 1 ? 1 : 0; }

CORV_EXPORT void corv_editor_reset_levels(CorvEditor* e) { applyCommand(e->state, IDC_RESET_LEVELS, false); }

CORV_EXPORT int32_t corv_editor_set_limit_position(CorvEditor* e, int32_t position) {
    return moveLimit(e->state, kScrollThumbPosition, position);
}

CORV_EXPORT int32_t corv_editor_set_limit_percent(CorvEditor* e, int32_t percent) {
    return moveLimit(e->state, kScrollThumbPosition, limitPositionForPercent(percent));
}

CORV_EXPORT int32_t corv_editor_limit_position(CorvEditor* e) { return e->state.limitPosition; }

CORV_EXPORT int32_t corv_editor_limit_percent(CorvEditor* e) { return limitPercent(e->state.limitPosition); }

CORV_EXPORT void corv_editor_set_delays(CorvEditor* e, int32_t startMs, int32_t endMs) {
    // The boxes show what OK takes from them.
    e->startBox = clampDelayMs(startMs);
    e->endBox = clampDelayMs(endMs);
}
CORV_EXPORT int32_t corv_delay_text_value(const char* text) { return delayTextValue(text ? text : ""); }
CORV_EXPORT int32_t corv_delay_ms_max(void) { return kDelayMsMax; }

CORV_EXPORT int32_t corv_editor_start_delay(CorvEditor* e) { return e->startBox; }

CORV_EXPORT int32_t corv_editor_end_delay(CorvEditor* e) { return e->endBox; }

CORV_EXPORT void corv_editor_set_encoder(CorvEditor* e, int32_t mode) {
    e->state.encoderMode = int16_t(mode == 1 ? 1 : 0);  // no control of the dialog shows it
}

CORV_EXPORT int32_t corv_editor_encoder(CorvEditor* e) { return e->state.encoderMode == 1 ? 1 : 0; }

CORV_EXPORT void corv_editor_set_input(CorvEditor* e, int32_t channel) {
    if (channel >= 0 && channel <= 2) applyCommand(e->state, kInputLeftId + channel, false);
}

CORV_EXPORT int32_t corv_editor_input(CorvEditor* e) {
    const int16_t c = e->state.inputChannel;
    return c == 0 || c == 1 ? c : 2;
}

CORV_EXPORT void corv_editor_set_bypass(CorvEditor* e, int32_t on) { applyCommand(e->state, IDC_BYPASS, on != 0); }

CORV_EXPORT int32_t corv_editor_bypass(CorvEditor* e) { return e->state.bypass == 1 ? 1 : 0; }

// ---- Commit ----

CORV_EXPORT const uint8_t* corv_editor_commit(CorvEditor* e) {
    // OK on copies: the session goes on with its own state and recording.
    std::memcpy(e->committed, e->opened, kSettingsBlockBytes);
    EditorState state = e->state;
    std::vector<uint8_t> points = e->points;
    state.pointBuffer = points.data();
    if (!e->keys.empty()) {
        // Keyframes replace a drawing: OK takes the stored path back, then the
        // keyframes are written over it, as `corvantine new --keyframes` does.
        state.pathEdited = false;
        state.pointCount = get(e->opened, block::pointCount);
    }
    const bool drawn = state.pathEdited;
    // A stored path with the tool's own times keeps them through OK, as the
    // tool keeps them, unless a drawing or keyframes replace it.
    const bool keepTimed = !drawn && e->keys.empty() && hasTimedPath(e->opened);
    EditorSession session(state);
    const CommitResult result = session.commit(e->committed, e->startBox, e->endBox, e->clip);
    // A drawing's times are OK's own: the mark of a path with keyframe times goes.
    if (drawn && result.layout.laidOut)
        std::memset(e->committed + pathEntryOffset(0) + pathEntry::kSpareOffset, 0, pathEntry::kSpareBytes);
    if (keepTimed) restoreTimedPath(e->committed, e->opened);
    if (!e->keys.empty()) writeTimedPath(e->committed, e->keys, e->clip.sampleRateHz);
    e->notes.clear();
    if (result.layout.stereoRequired) e->notes += std::string(kStereoRequiredMessage) + "\n";
    if (result.layout.delaysTooLarge) e->notes += std::string(kDelaysTooLargeMessage) + "\n";
    e->haveCommit = true;
    stepsChanged(*e);
    return e->committed;
}

CORV_EXPORT const char* corv_editor_set_keyframes(CorvEditor* e, const char* text) {
    std::vector<Keyframe> keys;
    const std::string typed = text ? text : "";
    if (typed.find_first_not_of(" \t\r\n;") == std::string::npos) {
        e->keys.clear();  // the last keyframe deleted: the drawing or the stored path again
        return moduleText(e->text, "");
    }
    const std::string problem = parseKeyframes(typed, keys);
    if (!problem.empty()) return moduleText(e->text, problem);
    e->keys = std::move(keys);
    // Keyframes replace a drawing: the field then shows the keyframes' path.
    e->state.pathEdited = false;
    e->state.recordCursor = 0;
    return moduleText(e->text, "");
}
CORV_EXPORT int32_t corv_editor_has_keyframes(CorvEditor* e) { return e->keys.empty() ? 0 : 1; }

CORV_EXPORT const char* corv_editor_stored_keyframes(CorvEditor* e) {
    const uint8_t* b = currentBlock(*e);
    if (!hasTimedPath(b)) return moduleText(e->text, "");
    const PathKeyframes read = readKeyframes(b);
    e->storedKeysExact = read.exact;
    return moduleText(e->text, keyframeLines(read));
}
CORV_EXPORT int32_t corv_editor_stored_keyframes_exact(CorvEditor* e) { return e->storedKeysExact ? 1 : 0; }
CORV_EXPORT const char* corv_editor_commit_notes(CorvEditor* e) { return e->notes.c_str(); }

CORV_EXPORT int32_t corv_editor_position_at(CorvEditor* e, double frame) {
    const std::vector<PositionStep>& steps = currentSteps(*e);
    if (steps.empty()) return 0;  // a clip of no frames
    // The last step at or before the frame.
    size_t lo = 0, hi = steps.size();
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (double(steps[mid].frame) <= frame) lo = mid;
        else hi = mid;
    }
    const PositionStep& s = steps[lo];
    return int32_t(s.x) | (int32_t(s.y) << 16);
}

// ---- Exports ----

CORV_EXPORT const char* corv_editor_export_keyframes(CorvEditor* e) {
    if (!e->haveCommit) corv_editor_commit(e);
    std::string out = "# corvantine keyframes: TIME x,y, one a line (corvantine new --keyframes-file)\n";
    auto line = [&](double seconds, int32_t x, int32_t y) {
        out += secondsText(seconds) + "s " + std::to_string(x) + "," + std::to_string(y) + "\n";
    };
    if (!e->keys.empty()) {
        for (const Keyframe& k : e->keys) line(k.seconds, k.at.x, k.at.y);
    } else {
        // The positions as the render walks them, each change a keyframe.
        const double rate = e->clip.sampleRateHz > 0 ? e->clip.sampleRateHz : 1;
        for (const PositionStep& step : currentSteps(*e)) line(double(step.frame) / rate, step.x, step.y);
    }
    return moduleText(e->text, out);
}

CORV_EXPORT const char* corv_editor_export_sendcmd(CorvEditor* e, int32_t target, const char* filter,
                                                  int32_t clipChannels) {
    if (!e->haveCommit) corv_editor_commit(e);
    float controls[ports::kControlPortCount];
    std::vector<std::string> notes;
    controlsFromBlock(e->committed, controls, notes);
    const CommandTarget t = target == 1 ? CommandTarget::ladspa : CommandTarget::lv2;
    std::string name = filter ? filter : "";
    if (name.empty()) name = t == CommandTarget::lv2 ? "lv2" : "ladspa";
    const ports::Variant driven = clipChannels == 1 ? ports::Variant::mono : ports::Variant::stereo;
    return moduleText(e->text, ffmpegSendCommands(currentSteps(*e), controls, e->clip.sampleRateHz, t, name, 1, driven));
}

CORV_EXPORT const char* corv_editor_export_mlt(CorvEditor* e, int32_t fpsNum, int32_t fpsDen) {
    if (!e->haveCommit) corv_editor_commit(e);
    if (fpsNum < 1) fpsNum = 25;
    if (fpsDen < 1) fpsDen = 1;
    return moduleText(e->text, "0=" + mltKeyframes(currentSteps(*e), e->clip.sampleRateHz, fpsNum, fpsDen, false) + "\n1=" +
                                   mltKeyframes(currentSteps(*e), e->clip.sampleRateHz, fpsNum, fpsDen, true) + "\n");
}

}  // extern "C"
