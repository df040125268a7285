/* The browser editor's module: the portable editor, the engine and the path
 * text compiled to WebAssembly, called from JavaScript as plain C functions.
 * This header is the one list of what the module exports; the page, the
 * worklet and the tests call nothing else.
 *
 * Conventions:
 * - Pointers are offsets into the module's memory (numbers in JavaScript).
 *   Memory grows: read Module.HEAPU8 (HEAP16, HEAPF32...) afresh after any
 *   call, never keep an old view.
 * - Bytes going in are copied by the callee; the caller frees what it
 *   allocated with corv_alloc. Pointers coming out (blocks, texts, buffers)
 *   belong to their object and hold until its next call that changes them.
 * - Texts are NUL-terminated UTF-8 (Module.UTF8ToString). An empty text means
 *   success where a function returns a problem.
 * - Pixels are the dialog's client pixels: the pan field is the square
 *   x 23..280, y 27..284 (one pixel per two x steps, one per y step), with
 *   front left at the top left; the page maps its canvas onto them.
 * - Levels are numbered L 0, C 1, R 2, S 3, Lt 4, Rt 5.
 * - Format flags are the host record's: 0x0100 stereo, 0x0200 16-bit.
 */
#ifndef CORV_API_H
#define CORV_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CorvEditor CorvEditor;
typedef struct CorvClip CorvClip;
typedef struct CorvRender CorvRender;

/* ---- Memory ---- */

/* `bytes` of module memory (zeroed), or 0. */
uint8_t* corv_alloc(int32_t bytes);
void corv_free(void* p);
/* The settings block's size: 16384. */
int32_t corv_block_bytes(void);

/* ---- The editor's facts, so the page restates none of them ---- */

/* Without a clip the path is laid out over this many frames of 16-bit stereo
 * at this rate (ten seconds at 44100 Hz). */
int32_t corv_default_clip_rate(void);
int32_t corv_default_clip_frames(void);
/* A press counts inside client pixels 0..corv_press_area_max() (304). */
int32_t corv_press_area_max(void);
/* The pan field as the dialog paints it, in client pixels, eight numbers:
 * [0] 23, [1] 27 the field's first pixel (a stored position x, y is drawn at
 * x / 2 + 23, y + 27); [2] 280, [3] 284 the last pixels of its clip rectangle,
 * which holds the start marker's centre; [4] 13, [5] 17 the PANNING_AREA
 * bitmap's corner; [6] 7 half a marker's size; [7] 304 the press area's last
 * pixel. */
const int32_t* corv_field_layout(void);
/* The channel labels painted around the field, "x y text" a line (the text's
 * top-left corner): Left, Center, Right above it, Surround below. */
const char* corv_field_labels(void);
/* The level sliders: positions 0..corv_level_position_max() (1000), 0 dB at
 * corv_level_zero_db_position() (172). */
int32_t corv_level_zero_db_position(void);
int32_t corv_level_position_max(void);
/* The delay boxes: OK reads a box's text by this rule (leading blanks, a
 * sign, decimal digits up to the first other character; "1e3" is 1) and
 * clamps it to 0..corv_delay_ms_max() (9999). */
int32_t corv_delay_text_value(const char* text);
int32_t corv_delay_ms_max(void);

/* ---- The editor: one settings block with an open editor session ----
 *
 * The editor holds the block as it was opened and the session's working
 * state (the controls, a drawing, keyframes). corv_editor_commit gives what
 * OK would write now, any number of times: the session stays open, so live
 * preview commits after every edit and Save commits once more. */

/* A new block, as `corvantine new` makes one, with the editor open on it.
 * The clip (see corv_editor_set_clip) is the block's: `clipLengthBytes` of
 * frames of `formatFlags` at `sampleRateHz`, as the host record gives it. */
CorvEditor* corv_editor_new(int32_t clipLengthBytes, int32_t formatFlags, int32_t sampleRateHz);
void corv_editor_free(CorvEditor* e);

/* Opens the editor on a stored block of `length` bytes instead, after setup's
 * steps for the clip (a layout repair, bits per sample). Returns "" or the
 * tool's reason for refusing it ("not a settings block (...)"); a refused
 * block leaves the editor as it was. */
const char* corv_editor_open(CorvEditor* e, const uint8_t* bytes, int32_t length);

/* The clip the path is laid out over from the next commit on (the record's
 * length in bytes, flags and rate; a mono clip is rendered as the stereo clip
 * of the same frames, so give the stereo clip's length and flags). */
void corv_editor_set_clip(CorvEditor* e, int32_t clipLengthBytes, int32_t formatFlags, int32_t sampleRateHz);

/* The block as opened (before any commit): 16384 bytes. */
const uint8_t* corv_editor_opened_block(CorvEditor* e);

/* -- The pan field, with the dialog's mouse rules --
 * A press counts inside client pixels 0..304 (both directions); it begins a
 * new path (dropping the drawing and any keyframes) with the press clamped to
 * the field as its first point, and, as the dialog's cursor placement does,
 * records that point once more. Every move while the button is down records
 * one point, confined to x 23..279, y 27..283 as the dialog's cursor is. OK
 * keeps the first 1100 points. Each returns 1 when it changed the drawing. */
int32_t corv_editor_press(CorvEditor* e, int32_t px, int32_t py);
int32_t corv_editor_move(CorvEditor* e, int32_t px, int32_t py);
int32_t corv_editor_release(CorvEditor* e);
/* 1 while the button is down on a drawing. */
int32_t corv_editor_dragging(CorvEditor* e);
/* The pan position a client pixel of the field records, x | (y << 16): as a
 * recorded point of the dialog (x = (px - 23) * 2, y = py - 27, clamped to the
 * field). The page's keyframes take their positions from it. */
int32_t corv_field_position(int32_t px, int32_t py);

/* The path to draw, as client pixels x0, y0, x1, y1, ... (int16): while a
 * drawing exists its recorded points (at most 1100), otherwise the stored
 * path of the last commit (or of the opened block before any commit) as the
 * dialog's first paint draws it. Returns the number of points. The pointer
 * holds until the next call of this function. */
int32_t corv_editor_path_pixels(CorvEditor* e);
const int16_t* corv_editor_path_pixel_data(CorvEditor* e);

/* -- The controls --
 * Levels: slider positions 0..1000 (0 is +3.02 dB, 172 is 0 dB, 1000 is
 * -14.56 dB). With the gang on, a level moves the others of its group (L, C,
 * R, S or Lt, Rt). Returns the levels whose positions are to be redrawn, bit
 * (1 << level) each. */
int32_t corv_editor_set_level(CorvEditor* e, int32_t level, int32_t position);
int32_t corv_editor_level(CorvEditor* e, int32_t level);
/* The slider position nearest to a level in dB, and the dB of a position. */
int32_t corv_level_position_for_db(double decibels);
double corv_level_db(int32_t position);
void corv_editor_set_gang(CorvEditor* e, int32_t on);
int32_t corv_editor_gang(CorvEditor* e);
/* "r": the six levels to 0 dB (position 172) and the full encoder. */
void corv_editor_reset_levels(CorvEditor* e);

/* The surround limit as the dialog shows it: a bar position 0..255 and its
 * whole percentage (0 lets the source reach the rear, 100 holds it at the
 * front). Setting either returns the bar position. */
int32_t corv_editor_set_limit_position(CorvEditor* e, int32_t position);
int32_t corv_editor_set_limit_percent(CorvEditor* e, int32_t percent);
int32_t corv_editor_limit_position(CorvEditor* e);
int32_t corv_editor_limit_percent(CorvEditor* e);

/* The two delay boxes in ms, as typed numbers, held clamped to 0..9999 as OK
 * takes them. The getters give what the boxes show. Keyframes carry their
 * own times: while there are any the delays do not apply. */
void corv_editor_set_delays(CorvEditor* e, int32_t startMs, int32_t endMs);
int32_t corv_editor_start_delay(CorvEditor* e);
int32_t corv_editor_end_delay(CorvEditor* e);

/* Encoder 0 full, 1 simple; input 0 left, 1 right, 2 the mean of both;
 * bypass 0 or 1. */
void corv_editor_set_encoder(CorvEditor* e, int32_t mode);
int32_t corv_editor_encoder(CorvEditor* e);
void corv_editor_set_input(CorvEditor* e, int32_t channel);
int32_t corv_editor_input(CorvEditor* e);
void corv_editor_set_bypass(CorvEditor* e, int32_t on);
int32_t corv_editor_bypass(CorvEditor* e);

/* -- Keyframes --
 * Keyframes at times, in the text `corvantine new --keyframes` takes ("1.5s
 * 256,128; 3s 511,0", one a line or ';' between). From the next commit on
 * they are the path, written with times as the tool writes them, and they
 * replace a drawing; a press on the field drops them, and an empty text too.
 * Returns "" or the tool's reason for refusing the text (the keyframes are
 * then left as they were). */
const char* corv_editor_set_keyframes(CorvEditor* e, const char* text);
/* 1 while keyframes make the path. */
int32_t corv_editor_has_keyframes(CorvEditor* e);
/* The keyframes of a path the tool wrote with times (the last commit's, or the
 * opened block's before any commit), read back from its entries, in the text
 * corv_editor_set_keyframes takes; "" for a drawn path or none. The times are
 * exact to the frame of the block's rate; corv_editor_stored_keyframes_exact
 * says 1 when the keyframes write the block's entries again (0: a corner the
 * entries hold only within rounding). Reading them sets nothing: the stored
 * path stays as it is until keyframes are set. */
const char* corv_editor_stored_keyframes(CorvEditor* e);
int32_t corv_editor_stored_keyframes_exact(CorvEditor* e);

/* -- Commit --
 * What OK writes now into a copy of the opened block: the controls, the
 * delays, and the path: the drawing laid out over the clip (OK's 1100
 * points between the delays), or the keyframes written with times as
 * `corvantine new --keyframes` writes them, or else the stored path taken
 * back and laid out again (a path with keyframe times is kept as it is, as
 * the tool keeps it). Returns the 16384 bytes. */
const uint8_t* corv_editor_commit(CorvEditor* e);
/* OK's messages of the last commit, one per line ("" for none). */
const char* corv_editor_commit_notes(CorvEditor* e);

/* The position the render gives frame `frame` of the clip under the last
 * commit (execute calls of 16384 bytes), for the moving dot: x | (y << 16),
 * x 0..511, y 0..255. */
int32_t corv_editor_position_at(CorvEditor* e, double frame);

/* ---- Exports of the last commit, as the tool writes them ---- */

/* The settings block: corv_editor_commit's bytes. */
/* A keyframes file (corvantine new --keyframes-file): the editor's keyframes,
 * or, without any, every change of position as the render walks the path. */
const char* corv_editor_export_keyframes(CorvEditor* e);
/* An ffmpeg asendcmd script driving the plug-in's controls, as `corvantine
 * automation --sendcmd` writes it: target 0 lv2, 1 ladspa; `filter` the
 * filter's name in the graph ("" for the target's own name); `clipChannels`
 * the clip's own channels (corv_clip_channels): a mono clip's script drives
 * the mono panner. */
const char* corv_editor_export_sendcmd(CorvEditor* e, int32_t target, const char* filter, int32_t clipChannels);
/* MLT keyframes, as `corvantine automation --mlt` writes them: two lines,
 * "0=..." (x) and "1=..." (y), for a project at fpsNum / fpsDen frames per second. */
const char* corv_editor_export_mlt(CorvEditor* e, int32_t fpsNum, int32_t fpsDen);

/* ---- The clip: a WAV file read by the tool's reader ----
 *
 * The clip as the page plays and lays the path out over it: the host's frames,
 * 8 or 16-bit stereo (a mono clip as the stereo clip of the same frames, as
 * render encodes it; a 24-bit or float clip, which the tool renders on float
 * frames, as 16-bit frames). */
CorvClip* corv_clip_open(const uint8_t* bytes, int32_t length);
/* The header only, from the first `headLength` bytes of a file of
 * `fileLength`: for a long clip whose audio is already the host's frames
 * (8 or 16-bit stereo PCM: corv_clip_direct 1), which the page then takes from
 * the file at corv_clip_data_offset without a copy; corv_clip_audio is null.
 * corv_clip_needs_whole 1: the header runs on past the bytes given, open the
 * whole file instead. */
CorvClip* corv_clip_open_head(const uint8_t* head, int32_t headLength, double fileLength);
int32_t corv_clip_needs_whole(CorvClip* c);
int32_t corv_clip_direct(CorvClip* c);
int32_t corv_clip_data_offset(CorvClip* c);
void corv_clip_free(CorvClip* c);
/* "" or why the tool refuses the file, in the tool's words (no file name). */
const char* corv_clip_problem(CorvClip* c);
int32_t corv_clip_frames(CorvClip* c);
int32_t corv_clip_format_flags(CorvClip* c);
int32_t corv_clip_rate(CorvClip* c);
/* The host's frames: corv_clip_length_bytes bytes at corv_clip_audio. */
int32_t corv_clip_length_bytes(CorvClip* c);
const uint8_t* corv_clip_audio(CorvClip* c);

/* How `corvantine render` takes a clip read whole (corv_clip_open): 1 through
 * the float frames (24-bit, float, stereo at 60 to 200 kHz, with the clip's
 * own samples), 0 through the plug-in's buffers (corv_clip_audio's frames). */
int32_t corv_clip_float_frames(CorvClip* c);
/* The file's sample size (8, 16, 24, or 32 for float) and channels (1 or 2);
 * opened from its head, the header's (and corv_clip_float_frames the road). */
int32_t corv_clip_bits(CorvClip* c);
int32_t corv_clip_channels(CorvClip* c);
/* The bytes of one of the file's frames (its channels' samples). */
int32_t corv_clip_frame_bytes(CorvClip* c);

/* ---- Render: a block over a clip, one execute call at a time ---- */

/* The render `corvantine render` makes of a clip read whole (null for a
 * refused clip or one opened from its head): through the plug-in's buffers,
 * as corv_render_new over corv_clip_audio, or through the float frames,
 * whose output keeps the clip's sample format (stereo 24-bit or float) and
 * whose calls take at most 4096 frames. On the float frames a new block or a
 * seek starts the filter history again. */
CorvRender* corv_render_new_clip(const CorvClip* clip, const uint8_t* block, int32_t bufferBytes, int32_t startFrame);

/* A render of `block` (16384 bytes, copied) over a clip of 8 or 16-bit frames:
 * `frames` frames of `formatFlags` (stereo; a mono clip given as its stereo
 * frames) at `sampleRateHz`, the bytes at `audio` (copied). Execute calls of
 * `bufferBytes` (whole frames, at least one) from frame `startFrame` on, as a
 * host makes them: the bytes of every call are the native render's. */
CorvRender* corv_render_new(const uint8_t* audio, int32_t frames, int32_t formatFlags, int32_t sampleRateHz,
                            const uint8_t* block, int32_t bufferBytes, int32_t startFrame);
/* The same render with the clip's frames given call by call instead of held:
 * before each corv_render_next the caller writes the frames from
 * corv_render_frame on (as many as the call takes: the buffer's frames, or
 * what is left of the clip) at corv_render_input. A long clip then stays
 * where the caller keeps it, out of the module's memory; the bytes of every
 * call are corv_render_new's. */
CorvRender* corv_render_new_fed(int32_t frames, int32_t formatFlags, int32_t sampleRateHz, const uint8_t* block,
                                int32_t bufferBytes, int32_t startFrame);
uint8_t* corv_render_input(CorvRender* r);
/* The render corv_render_new_clip makes, for a clip opened from its head
 * (corv_clip_open_head) and given call by call at corv_render_input: the
 * host's frames (corv_render_new_fed), or on the float frames the file's own
 * frames, corv_clip_frame_bytes each. Null for a refused clip. */
CorvRender* corv_render_new_clip_fed(const CorvClip* clip, const uint8_t* block, int32_t bufferBytes, int32_t startFrame);
void corv_render_free(CorvRender* r);
/* One execute call: renders the next buffer and returns its frames (0 at the
 * end of the clip). */
int32_t corv_render_next(CorvRender* r);
/* The last call's output: bytes in the clip's format (stereo), and Lt, Rt as
 * floats at full scale 1.0 (the sample over 32768, or over 128 after taking
 * 128 away; over 2^23 for 24-bit; a float as it is). */
const uint8_t* corv_render_output(CorvRender* r);
const float* corv_render_lt(CorvRender* r);
const float* corv_render_rt(CorvRender* r);
/* The frame the next call starts at; a new start (the filter history kept). */
int32_t corv_render_frame(CorvRender* r);
void corv_render_seek(CorvRender* r, int32_t frame);
/* New settings and path for the next call (an edit while playing): the block's
 * settings and path are taken, the filter history the render carries is kept. */
void corv_render_set_block(CorvRender* r, const uint8_t* block);
/* A new start at `frame` with `block` whole, its filter history included:
 * from frame 0 the bytes of a render of the whole clip (Play from the top). */
void corv_render_reset(CorvRender* r, const uint8_t* block, int32_t frame);
/* The block as the render leaves it (history and rescaled times included). */
const uint8_t* corv_render_block(CorvRender* r);

/* The fast path's kernel, for benchmarks and tests: 0 the build's choice
 * (simd128 in WebAssembly), 1 the portable kernel, 4 simd128. Returns the
 * kernel that runs now (1 portable, 2 SSE2, 3 AVX2, 4 simd128). The bytes are
 * the same with every kernel. */
int32_t corv_engine_select_kernel(int32_t kernel);

/* The passive 4.0 decode of `count` frames: L = Lt, R = Rt, C = (Lt + Rt) / 2,
 * S = (Rt - Lt) / 2. */
void corv_decode_passive(const float* lt, const float* rt, int32_t count, float* left, float* right, float* centre,
                         float* surround);

/* ---- Decode: what Listen plays beyond the pair ----
 *
 * The active decode of an Lt/Rt pair to the default speakers (5.1: the
 * channels in corv_decode_labels' order, "FL FR FC LFE BL BR"), as
 * `corvantine decode` makes it at `rateHz`; with `headphones` 1 also those
 * speakers heard on headphones through the responses the module carries, as
 * `corvantine decode --headphones` hears them (the LFE left out). Calls take
 * at most `callFrames` frames. Null for a rate out of range, or headphones at
 * a rate the module has no responses for (corv_headphone_rates lists them,
 * "8000 11025 ..."; "" in a build without them). */
typedef struct CorvDecode CorvDecode;
const char* corv_headphone_rates(void);
CorvDecode* corv_decode_new(int32_t rateHz, int32_t headphones, int32_t callFrames);
void corv_decode_free(CorvDecode* d);
int32_t corv_decode_channels(CorvDecode* d);
const char* corv_decode_labels(CorvDecode* d);
/* The output's lag behind the pair in frames (the decoder's fronts', and the
 * ears' one block of 128 frames with headphones). */
int32_t corv_decode_latency(CorvDecode* d);
/* Decodes the next `frames` of the pair (any call size gives the same
 * output). The results hold until the next call. */
void corv_decode_process(CorvDecode* d, const float* lt, const float* rt, int32_t frames);
/* The last call's feed of speaker `channel`, and the ears' (null without headphones). */
const float* corv_decode_speaker(CorvDecode* d, int32_t channel);
const float* corv_decode_left(CorvDecode* d);
const float* corv_decode_right(CorvDecode* d);
/* Back to silence, as when made (a new start of the preview). */
void corv_decode_reset(CorvDecode* d);

#ifdef __cplusplus
}
#endif

#endif
