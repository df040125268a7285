/*
 * Holds the tool's command line as data (rows for options, commands and examples) and composes the
 * help texts from it. A command's row names its options by id, optionInfo() turns an id into its
 * row, and the two builtHere() tests tell which options and commands this platform's build has.
 * commandHelp() joins these into one command's page, with filled() wrapping the prose and
 * optionLine() setting the options; toolHelp() lists the commands. The tables are const, so
 * references and pointers into them last as long as the program runs. They are filled at start-up,
 * so a static initialiser in another source file must not read them.
 */
#include "cli/command_table.h"

#include <cstdint>

#include "core/speaker_layouts.h"

namespace corv {

namespace {

// The layouts a command takes, from the layout table. The fold also takes
// the older name it took first ("lcrs" for 4.0), after the name.
std::vector<std::string> layoutWords(uint8_t use) {
    // The names come out in the order of kLayouts, which is therefore the order in which a
    // command's choices are listed.
    std::vector<std::string> words;
    for (const NamedLayout& l : kLayouts) {
        // `uses` is a set of bits, one row serving several purposes at once; a row is skipped when
        // it shares no bit with the purpose asked for.
        if (!(l.uses & use)) continue;
        words.push_back(l.name);
        // The test is for equality, not for a shared bit: a `use` combining kFolded with another
        // purpose would get no aliases. For 4.0 the fold gets "4.0" and then "lcrs", the decoder
        // "4.0" alone. A row without an alias holds null here and adds just its name.
        if (l.alias && use == kFolded) words.push_back(l.alias);
    }
    return words;
}
// The three functions from here on go into option rows as function pointers. optionChoices() calls
// them when the choices are wanted, so kLayouts is not read while this file's own tables are being
// built. Each call makes a fresh list.
std::vector<std::string> foldLayoutNames() { return layoutWords(kFolded); }
std::vector<std::string> decodeLayoutNames() { return layoutWords(kDecoded); }
std::vector<std::string> renderLayoutNames() {
    // Starts from the layouts marked kPanned, the ones whose speakers the source can be moved onto
    // directly.
    std::vector<std::string> words = layoutWords(kPanned);
    // This choice is added by hand because it stands for the encoder's output and not for a set of
    // speakers. In front, it gives the same order as the row's value text, "2.0|4.0|5.0|5.1|7.1".
    // A kPanned row named 2.0 in kLayouts would make it appear twice.
    words.insert(words.begin(), "2.0");  // the Lt/Rt pair
    return words;
}

using K = ValueKind;
using O = OptionId;

// A row is id, name, kind, value text, help, then where needed the lowest and highest value and a
// function giving the choices. The id is the key, not the name: --layout has four rows, --format
// two and --json two, so a command must not list two ids that share a name. Limits are repeated in
// words in the help (--bands: 1, 6 and "1 to 6"), so change both together. Rows that need only the
// function write 0, 0 for the limits to reach its place. --fps is text because a rate such as
// 30000/1001 is not a plain number.
const std::vector<OptionInfo> kOptions = {
    {O::bufferBytes, "--buffer-bytes", K::whole, "N", "host buffer bytes, in whole frames (default 16384)", 1,
     INT32_MAX},
    {O::settings, "--settings", K::file, "BLOCK", "a saved 16384-byte settings block (default: a new one)"},
    {O::saveSettings, "--save-settings", K::file, "BLOCK", "write the block as it stands after the render"},
    {O::monoPassthrough, "--mono-passthrough", K::flag, "", "a mono clip passes through unchanged, as in the host"},
    {O::plugin, "--plugin", K::file, "DLL", "the plug-in DLL, loaded and called as a host does"},
    {O::network, "--network", K::choice, "classic|wideband",
     "the full encoder's phase network (default classic)"},
    {O::quiet, "--quiet", K::flag, "", "no summary, no progress bar (warnings still printed)"},
    {O::clip, "--clip", K::file, "IN.wav", "the clip the path is laid out over (its rate and length)"},
    {O::json, "--json", K::flag, "", "the same as JSON, on standard output"},
    {O::svg, "--svg", K::file, "FILE", "a picture of it as SVG"},
    {O::entries, "--entries", K::flag, "", "every path entry walked, with its time"},
    {O::sendcmd, "--sendcmd", K::file, "FILE", "an ffmpeg asendcmd script (default: standard output)"},
    {O::target, "--target", K::choice, "lv2|ladspa",
     "the plug-in filter the script drives (default lv2)"},
    {O::filter, "--filter", K::text, "NAME", "the filter's name in the graph (default: the target)"},
    {O::mlt, "--mlt", K::file, "FILE", "MLT keyframes: lines 0=... (x) and 1=... (y)"},
    {O::fps, "--fps", K::text, "N[/D]", "the MLT frame rate (default 25; 29.97 is 30000/1001)"},
    {O::block, "--block", K::whole, "N", "ffmpeg's block of N frames (asetnsamples=n=N, default 1)", 1, 1 << 20},
    {O::foldLayout, "--layout", K::choice, "NAME", "the input's layout if its mask is missing or wrong",
     0, 0, foldLayoutNames},
    {O::lfe, "--lfe", K::flag, "", "fold the LFE into L and R at -3 dB"},
    {O::trim, "--trim", K::number, "DB", "scale the whole mix first, 0 to -24 dB", -24, 0},
    {O::encoder, "--encoder", K::choice, "full|simple", "the full encoder (default) or the simple one"},
    {O::format, "--format", K::choice, "same|8|16|24|float", "the output's samples (default: the input's)"},
    {O::decodeFormat, "--format", K::choice, "16|24|float", "the output's samples (default float)"},
    {O::hostSets, "--host-sets", K::flag, "", "60-200 kHz stereo through the 44.1 kHz set, as the DLL"},
    {O::renderLayout, "--layout", K::choice, "2.0|4.0|5.0|5.1|7.1", "2.0: Lt/Rt (default); others: the speakers",
     0, 0, renderLayoutNames},
    {O::lfeSend, "--lfe-send", K::number, "DB", "5.1, 7.1: the LFE send, -40..10 dB, 120 Hz", -40, 10},
    {O::pluginLayout, "--layout", K::choice, "2.0|5.1|7.1", "the panner driven: Lt/Rt (2.0), 5.1, 7.1"},
    {O::noOpen, "--no-open", K::flag, "", "only print the page's address (no browser opened)"},
    {O::port, "--port", K::whole, "N", "listen on port N (default: a free port)", 1, 65535},
    {O::decodeLayout, "--layout", K::choice, "4.0|5.0|5.1|7.1", "the speakers decoded to (default 5.1)",
     0, 0, decodeLayoutNames},
    {O::passive, "--passive", K::flag, "", "the plain passive 4.0 matrix, no steering"},
    {O::surroundDelay, "--surround-delay", K::whole, "MS", "the surrounds' delay, 0 to 20 ms (default 15)", 0, 20},
    {O::bands, "--bands", K::whole, "N", "the low-latency core's bands, 1 to 6 (default 4)", 1, 6},
    {O::lowLatency, "--low-latency", K::flag, "", "the four-band core: no lag, for live monitoring"},
    {O::headphones, "--headphones", K::flag, "", "the decoded speakers heard on headphones (stereo)"},
    {O::sofa, "--sofa", K::file, "FILE", "head-related responses, SOFA (default: libmysofa's set)"},
    {O::summaryJson, "--json", K::flag, "", "the summary as one JSON object on standard output"},
    {O::jsonFile, "--json-file", K::file, "FILE", "the JSON summary into FILE ('-': standard output)"},
    {O::loudness, "--loudness", K::flag, "", "loudness, loudness range and true peak in the summary"},
    {O::loudnessTarget, "--loudness-target", K::number, "LUFS",
     "one gain so that Lt/Rt meets it, -70 to -5 LUFS", -70, -5},
    {O::truePeakMax, "--true-peak-max", K::number, "DBTP",
     "the loudness target's true-peak ceiling, -20 to 0 dBTP", -20, 0},
    {O::strict, "--strict", K::flag, "", "any warning makes the exit status 3"},
    {O::path, "--path", K::text, "\"x,y x,y ...\"", "a new pan path; x 0..511 left-right, y 0..255 front-rear"},
    {O::pathFile, "--path-file", K::file, "FILE", "the same, read from FILE ('#' starts a comment)"},
    {O::heldPoints, "--held-points", K::flag, "", "the points held one after another (the editor's layout)"},
    {O::keyframes, "--keyframes", K::text, "\"0s 0,0; 1.5s 511,0\"", "a path through positions at given times"},
    {O::keyframesFile, "--keyframes-file", K::file, "FILE", "the same, one keyframe a line ('#' starts a comment)"},
    {O::startDelay, "--start-delay", K::text, "MS", "the path's start delay, 0..9999 ms"},
    {O::endDelay, "--end-delay", K::text, "MS", "the path's end delay, 0..9999 ms"},
    {O::input, "--input", K::choice, "left|right|both", "the stereo clip's channel encoded (default left)"},
    {O::levels, "--levels", K::levels, "L,C,R,S,Lt,Rt",
     "levels in dB, nearest slider position (+3.02 .. -14.56)"},
    {O::limit, "--limit", K::whole, "PERCENT", "surround limit in the editor's % (0 rear .. 100 front)", 0,
     100},
    {O::bypass, "--bypass", K::flag, "", "the audio passes through unchanged"},
};

// The options shared by the commands whose row sets the setting-options flag: render, new and
// automation. Such a command must not list these ids among its own options as well, or its help
// would show them twice. fold has the flag off and therefore names --levels and --encoder itself.
// The order here is the order in the help, and commandHelp() prints these without asking
// builtHere(), so each must exist on both platforms.
const std::vector<OptionId> kSettingOptions = {O::path,       O::pathFile, O::heldPoints, O::keyframes,
                                               O::keyframesFile, O::startDelay, O::endDelay, O::input,
                                               O::encoder,    O::levels,   O::limit,      O::bypass};

// Ends in its own line break because commandHelp() appends it as it is, without passing it through
// filled().
const char* const kSettingOptionsTitle = "setting options (as the editor would set them before OK):\n";
// Two paragraphs, each one long line ending in a line break; the breaks between the literals mean
// nothing to the output, since filled() does the wrapping. A line break added inside a paragraph
// would split it in two.
const char* const kSettingOptionsNotes =
    "A --path is swept through its points evenly in time over the path's span. Keyframes (\"0s 0,0; 1.5s 511,0; "
    "3s 255,255\"; TIME as 1.5s, 1500ms, 1.5 or 0:01.5) are joined by straight lines, with a hold where two share a "
    "position; the first is held before its time, the last after. A block whose path has keyframe times keeps them "
    "through later setting options.\n"
    "--input: the left channel by default, as in the host (the Linux plug-ins' default is both); a warning says "
    "when the other channel holds different sound. An 8-bit clip is always encoded from its left channel.\n";

// The summary's schema, the same for render, fold and decode (each one's notes end with it).
#define CORV_SUMMARY_NOTES \
    "JSON summary (--json, --json-file): one object: command; input and output, each {path, channels, rateHz, " \
    "sample, layout, speakers}; frames; durationSeconds; clippedSamples (clipped at full scale, or beyond it in a " \
    "float output); peakDbfs (the output's sample peak); loudness {integratedLufs, rangeLu, truePeakDbtp, " \
    "measuredOn} of the output (ITU-R BS.1770, EBU R128), null where the build has no meter; settings, the options " \
    "in effect; steering (decode) {steered {SPEAKER: share}, unsteered, meanRadius, radius95}; gainDb (fold " \
    "--loudness-target); warnings [{code, message}], each also said on stderr. A figure that is not finite " \
    "(silence: -inf LUFS) is null. Warning codes: clipped, option-ignored, no-lfe, bypass-on, " \
    "input-choice-ignored, host-rate, mono-passthrough, channel-not-encoded, path-length, setting-adjusted, " \
    "loudness-target, input-truncated. The loudness is measured on every output channel with BS.1770's weights (the LFE left out, " \
    "surrounds +1.5 dB, 7.1's backs 1.0). --loudness prints it in the summary, even with --quiet. With --json the " \
    "other summary lines go to stderr.\n"

// The texts are paragraphs, each ending in '\n', filled to 80 columns when
// shown; a paragraph's leading blanks indent each of its lines.
const std::vector<CommandInfo> kCommands = {
    {"render", "encode a WAV clip along a pan path into an Lt/Rt pair",
     "render IN.wav OUT.wav [options] [setting options]",
     "Encodes the clip along the settings block's pan path and writes the Lt/Rt pair in IN's sample format (8 and "
     "16-bit clips rendered in host-sized buffers, one execute call per buffer, as the plug-in renders them), "
     "streamed in constant memory. IN or OUT may be "
     "'-' (standard input or output). A mono clip is encoded as the two equal channels of a stereo clip and gives a "
     "stereo Lt/Rt pair. A clip holds at most 2147483647 bytes of host audio (536870911 frames of 16-bit stereo: "
     "3 h 22 min at 44100 Hz).\n",
     {O::bufferBytes, O::settings, O::saveSettings, O::monoPassthrough, O::plugin, O::network, O::hostSets,
      O::renderLayout, O::lfeSend, O::summaryJson, O::jsonFile, O::loudness, O::strict, O::quiet},
     true,
     "The wideband network keeps the surround 90 degrees behind the front from 2 Hz to 20 kHz. Only the tool and the "
     "Linux plug-ins have it: --save-settings records nothing of it (the block has no field for it) and --plugin "
     "refuses it.\n"
     "Formats: 8 and 16-bit PCM render as the plug-in renders them, byte for byte, and stream; 24-bit PCM and 32-bit "
     "float go through the float frames and keep their format (24-bit: trunc(v x 8388607) clipped to the range, as "
     "16-bit is trunc(v x 32767)); they stream too. Stereo clips at 60 to 200 kHz go through the float frames too, "
     "with coefficient sets derived for those rates (the DLL, --plugin and --host-sets filter them with the 44.1 kHz "
     "set; --host-sets gives the DLL's bytes). "
     "Surround mixes: corvantine fold.\n"
     "Speaker layouts: --layout 4.0, 5.0, 5.1 or 7.1 moves the source along the same path straight onto the "
     "speakers, in WAVE order with the layout's channel mask (4.0 FL FR FC BC; 5.0 FL FR FC BL BR; 5.1 FL FR FC LFE "
     "BL BR; 7.1 FL FR FC LFE BL BR SL SR), in the input's sample format: the pan law's left, centre and right as "
     "they are, its surround share split between the surrounds by x (and in 7.1 moved from the sides to the backs "
     "as y goes from the middle to the rear edge), the total power the pan law's. The L, C, R and S levels set the "
     "fronts and the surrounds; Lt, Rt, the encoder and the phase network play no part, and nothing is filtered. A "
     "stereo clip gives the source by --input. The LFE is silent unless --lfe-send gives its level.\n" CORV_SUMMARY_NOTES},
    {"new", "write a new settings block, as the editor's OK leaves it",
     "new BLOCK [setting options] [--clip IN.wav] [--quiet]",
     "Writes a new 16384-byte settings block, as the plug-in's first setup and the editor's OK leave it. Without "
     "--clip the block is for a 16-bit clip and no path is laid out (--path needs the clip its points are spread "
     "over); a mono clip is taken as the stereo clip render makes of it.\n",
     {O::clip, O::monoPassthrough, O::quiet},
     true,
     ""},
    {"show", "print a settings block in words or JSON, or draw its path", "show BLOCK [--entries] [--json] [--svg FILE]",
     "Prints every field of the settings block in words, with the path told in a few lines: how long it runs, its "
     "extent in x and y, and where it starts, turns, holds and ends (as keyframes would say it); --entries lists "
     "every entry walked instead, with its time. --json gives every field and entry; --svg draws the pan field with "
     "the path: start, end, direction, its turns and holds with their times.\n",
     {O::entries, O::json, O::svg, O::quiet},
     false,
     "With --svg alone nothing else is printed but a line naming the picture; with --svg and --json both are "
     "written.\n"},
    {"analyze", "where a matrix decoder would steer an Lt/Rt file, against the path",
     "analyze LTRT.wav [--settings BLOCK] [--svg FILE] [--json]",
     "Where a matrix decoder would steer the encode, window by window: per 20 ms the level balance "
     "(Lt.Lt - Rt.Rt) / (Lt.Lt + Rt.Rt) and the correlation 2 Lt.Rt / (Lt.Lt + Rt.Rt) (front +1, rear -1) in "
     "250 Hz..4 kHz, mapped to the pan position whose encode of a pink-noise test signal is nearest; the encodes are "
     "made by this engine at a grid of positions, with the block's levels and encoder, at the file's rate. Windows "
     "under -60 dBFS in that band are silent and left out. LTRT.wav may be '-' (standard input); it is read buffer "
     "by buffer.\n",
     {O::settings, O::bufferBytes, O::network, O::svg, O::json, O::quiet},
     false,
     "--settings is the block the file was rendered with (--save-settings of render): its levels and encoder for the "
     "calibration, and its path, walked as the render walks it (with the render's --buffer-bytes and --network), as "
     "the intended positions.\n"
     "--svg draws the field with the heard trajectory coloured by time, the path on top, and x(t), y(t) against "
     "time.\n"
     "--json prints the heard windows on standard output, one object each: [{t, x, y, balance, correlation}] (t "
     "the window's centre in seconds, x 0..511 and y 0..255 where it is heard, balance and correlation as above), "
     "and with --settings also intendedX and intendedY (the path's mean position over the window); a figure that "
     "is not a number is written null. The summary line then goes to standard error.\n"
     "Prints one line: how far heard and intended are apart (median, 95th percentile).\n"},
    {"automation", "a block's path as automation for the LADSPA and LV2 plug-ins",
     "automation [BLOCK] --clip IN.wav [setting options] [options]",
     "Writes the pan path of BLOCK (or of a new block made from the setting options, e.g. --path) as the automation "
     "of the corvantine plug-ins' x and y controls, as the render walks it over IN.wav; the block's other settings "
     "become the controls' fixed values. With setting options a BLOCK is opened and OK pressed, as "
     "`render --settings BLOCK` does.\n",
     {O::clip, O::sendcmd, O::target, O::filter, O::mlt, O::fps, O::bufferBytes, O::block, O::pluginLayout,
      O::lfeSend, O::quiet},
     true,
     "--target lv2 sends 'lv2 x 300', --target ladspa 'ladspa c0 300'; --mlt writes the properties of the filter "
     "ladspa.4720. The path's walk catches up at the start of each buffer of --buffer-bytes, as in the render. "
     "With --block N each change moves to the block start nearest it. A change lands on its own frame with "
     "one-frame blocks, and the output is the render's; blocks of 512 run some 300 times faster, a little off the "
     "render:\n"
     "  ffmpeg -i IN.wav -af \\\n"
     "    'asetnsamples=n=512:p=0,asendcmd=f=SCRIPT,lv2=p=urn\\\\:corvantine\\\\:pan' OUT.wav\n"
     "--layout 5.1 or 7.1 writes the script of the 5.1 or 7.1 panner (urn:corvantine:pan51, pan71; LADSPA "
     "corvantine_pan_51, _71), fed the clip as one mono input, as render --layout moves the source; --lfe-send "
     "switches its LFE send on. MLT feeds a plug-in channel pairs, so --mlt takes 2.0 only. A mono clip's script "
     "drives the mono panner (urn:corvantine:pan-mono, LADSPA corvantine_pan_mono), which takes the clip as it is; "
     "ffmpeg would feed the stereo panner its own upmix, 3 dB down.\n"},
    {"decode", "an active matrix decode of an Lt/Rt file to 4.0, 5.0, 5.1 or 7.1",
     "decode LTRT.wav OUT.wav [--layout L] [--passive] [options]",
     "LTRT.wav or OUT.wav may be '-' (standard input or output); the clip streams through in constant memory. "
     "LTRT.wav: any WAV the tool reads (8, 16, 24-bit, float), two channels.\n"
     "An active matrix decode: the pair in short-time spectra (a 21 ms frame at 48 kHz, 23 ms at 44.1 kHz, a "
     "quarter of it per hop), each time-frequency tile parted into the sound Lt and Rt share, steered to its "
     "direction (left/right from |Lt| against |Rt|, centre/surround from |Lt+Rt| against |Lt-Rt|, and the "
     "quarter-cycle product for a source between the fronts and the surround), and the rest, spread over every "
     "speaker at its own level; so dialogue, music and ambience keep their places and their levels at once. The "
     "output is in time with LTRT.wav (the transform's lag is taken out) and as long. The surrounds are limited "
     "to the encoder's band (7 kHz) and delayed (the precedence delay); for 5.1 and 7.1 the rear pair is steered "
     "left and right as well. The LFE is silent (every band already reaches the mains).\n"
     "--low-latency: the time-domain core, steering four bands (--bands N: N of them, which implies it) with no "
     "lag, as the plug-ins' low-latency control does for live monitoring.\n",
     {O::decodeLayout, O::surroundDelay, O::lowLatency, O::bands, O::passive, O::headphones, O::sofa, O::decodeFormat,
      O::summaryJson, O::jsonFile, O::loudness, O::strict, O::quiet},
     false,
     "Layouts, in WAVE channel order with its channel mask: 4.0 FL FR FC BC, 5.0 FL FR FC BL BR, 5.1 FL FR FC LFE "
     "BL BR, 7.1 FL FR FC LFE BL BR SL SR. Active: 32-bit float at the rate of LTRT.wav (a full-scale centre steers "
     "to +3 dB; outputs never pass +6 dB); the summary says where the steering sent the sound. --format 16 or 24 "
     "writes PCM instead (trunc(v x 32767) or trunc(v x 8388607), clipped to the range), for the active decode "
     "and --headphones; samples beyond full scale are a warning, clipped in PCM and kept in float.\n"
     "--passive: the plain passive decode to 4.0 it used to be: L = Lt, R = Rt, C = (Lt + Rt) / 2, S = (Rt - Lt) / 2 "
     "(the surround in the polarity the encoder fed it), no steering, no delay, no filter, so nothing can clip; a "
     "centre source is also heard in L and R, a rear one in L and R in opposite phase. 16-bit PCM from an 8 or 16-bit "
     "file, 32-bit float from a 24-bit or float one.\n"
     "--headphones (the Linux build): the decoded speakers heard on headphones, a two-channel 32-bit float file in "
     "time with LTRT.wav: each speaker at its usual angle (fronts +-30 and 0 degrees, surrounds +-110, 7.1's sides "
     "+-90 and backs +-150, 4.0's S straight behind; the LFE left out, its bass is in the mains) through a measured "
     "set of head-related impulse responses, equalised so the fronts are heard flat (the ears as loud as "
     "LTRT.wav for sound from the front). --sofa FILE takes another set in the SOFA format (default "
     "/usr/share/libmysofa/default.sofa, the set Debian's libmysofa installs); a set that cannot be read is an "
     "error before any output is written. With --passive the passive 4.0 is heard.\n" CORV_SUMMARY_NOTES},
    {"fold", "fold a surround mix (3.0 to 7.1) down to an Lt/Rt pair", "fold IN.wav OUT.wav [options]",
     "Folds a surround mix to the two-channel matrix pair Lt/Rt that a matrix decoder spreads back to the speakers, "
     "streamed in constant memory (a pipe of unknown length too; IN or OUT may be '-'). The layout comes from the "
     "file's channel mask (WAVE_FORMAT_EXTENSIBLE); a file without one is taken by its channel count: 3 = 3.0 "
     "(L R C), 4 = quad, 5 = 5.0, 6 = 5.1, 8 = 7.1.\n"
     "  FL, FR, FC go to L, R, C; the surrounds (side or back) to S as (Ls + Rs) x 0.707, 4.0's back centre as it "
     "is, 6.1's three surrounds x 0.577, 7.1's four x 0.5; the LFE is left out.\n",
     {O::foldLayout, O::lfe, O::trim, O::levels, O::encoder, O::network, O::format, O::loudnessTarget,
      O::truePeakMax, O::summaryJson, O::jsonFile, O::loudness, O::strict, O::quiet},
     false,
     "A mix folded to two channels has less headroom: the tool warns when it clips. The levels are the full "
     "encoder's: the simple encoder has none. The settings block has no field for the network and the DLL cannot "
     "render the wideband one.\n"
     "Rates: 10 to 50 kHz with the plug-in's coefficient sets, 60 to 200 kHz with sets derived from the 44.1 kHz "
     "one. Output rules: 16-bit trunc(v x 32767), 24-bit trunc(v x 8388607), 8-bit trunc(v x 128) + 128, clipped to "
     "the range; float as is.\n"
     "--loudness-target LUFS measures the Lt/Rt of the fold first, then folds again with one gain that brings it to "
     "the target (e.g. -24 LUFS with --true-peak-max -2, or -23 with -1); no limiter: when the gain would take the "
     "true peak over --true-peak-max, the gain stops at the ceiling, the target is missed and a warning says by how "
     "much. IN must be a file (it is read twice).\n" CORV_SUMMARY_NOTES},
    {"edit", "open the plug-in's own editor on a settings block", "edit BLOCK [--clip IN.wav] [--plugin DLL]",
     "Opens the plug-in's editor on BLOCK (a new block if the file does not exist); OK writes BLOCK, Cancel leaves "
     "it as it was.\n",
     {O::clip, O::plugin},
     false,
     "Without --clip the path is laid out over 10 s of 16-bit stereo at 44100 Hz; without --plugin the editor is "
     "corvantine.dll's beside this program.\n",
     Build::windowsOnly},
    {"edit", "draw the path and set the block in the browser, with live preview",
     "edit BLOCK [--clip IN.wav] [--no-open] [--port N] [--fps RATE]",
     "Opens the editor on BLOCK (a new block if the file does not exist) as a page in the web browser: draw the pan "
     "path on the field or set keyframes on the clip's timeline, set the levels, delays and switches, and listen as "
     "you edit. The tool serves the page on 127.0.0.1 only, at an address with a random token, and opens the browser "
     "on a private file that passes the token on (it is on no command line); with --no-open it prints the address. "
     "Save in the page writes BLOCK, unless another program changed BLOCK since it was opened; Done saves and ends; "
     "Cancel ends without writing (as does Ctrl-C, or closing the tab and pressing Ctrl-C). After Done or Cancel "
     "nothing more is taken.\n",
     {O::clip, O::noOpen, O::port, O::fps},
     false,
     "Without --clip the page lays the path out over 10 s of 16-bit stereo at 44100 Hz, silent. The browser is "
     "opened with xdg-open when a display is there. --fps is the project's video frame rate (default 25; 29.97 is "
     "30000/1001): the timeline snaps to its frames, steps by them and shows timecode at it, and Export MLT "
     "writes at it, as automation --fps. The page is share/corvantine/editor.html beside the tool (or "
     "the file CORV_EDITOR_PAGE names); it also opens from disk without the tool.\n",
     Build::linuxOnly},
};

// `text`'s paragraphs filled to 80 columns.
std::string filled(const std::string& text) {
    // Counted in bytes, since std::string::size() is what gets compared. That equals columns for
    // plain ASCII; a multi-byte character would make its line break early.
    constexpr size_t kColumns = 80;
    std::string out;
    // The loop has no step of its own: `at` moves past each paragraph inside the body. Empty text
    // never enters it and gives "", which lets a command with no notes, such as new, add nothing
    // to its help.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // A last paragraph without a line break runs to the end of the text. `at` then becomes
        // size() + 1, which ends the loop as well; the output still gets its line break below.
        if (end == std::string::npos) end = text.size();
        const std::string paragraph = text.substr(at, end - at);
        at = end + 1;
        // npos here means the paragraph is empty or all blanks. It is then given no indent and
        // comes out as an empty line.
        const size_t indent = paragraph.find_first_not_of(' ');
        std::string line = paragraph.substr(0, indent == std::string::npos ? 0 : indent);
        // The width of the indent, and also the mark for "no word on this line yet": a line no
        // longer than this holds nothing but its leading blanks. Both tests in the loop below rely
        // on that.
        const size_t lineStart = line.size();
        // Starts behind the indent, so the leading blanks are not read as empty words. For "  ab
        // cd" it starts at 2, finds the blank at 4 and takes "ab", then goes on from 5, finds no
        // further blank and takes "cd" up to the end at 7; `w` becomes 8 and the loop ends.
        for (size_t w = lineStart; w < paragraph.size();) {
            size_t space = paragraph.find(' ', w);
            if (space == std::string::npos) space = paragraph.size();
            const std::string word = paragraph.substr(w, space - w);
            w = space + 1;
            // The 1 is the blank before the word. A line of 75 bytes takes a word of 4 (80 in
            // all), while a word of 5 would make 81 and starts a new line. The first half of the
            // test keeps a word that is too long for any line from leaving an empty line before
            // it: it is set alone and runs past the edge.
            if (line.size() > lineStart && line.size() + 1 + word.size() > kColumns) {
                out += line + "\n";
                // The following lines repeat the paragraph's indent, so an indented paragraph
                // stays a block of its own.
                line = std::string(lineStart, ' ');
            }
            // No blank goes before the first word of a line, where the indent already stands. Two
            // blanks in a row inside a paragraph give an empty word, which still adds its blank,
            // so the double space survives unless the line breaks there.
            line += (line.size() > lineStart ? " " : "") + word;
        }
        // Writes the line still being filled, the paragraph's last. For an empty paragraph it is
        // the only thing written, and so a blank line in the text is kept.
        out += line + "\n";
    }
    return out;
}

// Lays out one option for the help: name and value on the left, the help text from column 24. "
// --trim DB" is 11 characters and gets 13 blanks; "  --save-settings BLOCK" is 23, too long to
// leave two blanks before the help, so its help goes on the next line behind 24 blanks. The
// longest left part that stays on one line is 22 characters.
std::string optionLine(const OptionInfo& o) {
    std::string left = std::string("  ") + o.name;
    // A flag's value text is empty; adding it would put a stray blank behind the name and count
    // one character too many against the help column.
    if (o.kind != ValueKind::flag) left += std::string(" ") + o.value;
    constexpr size_t kHelpColumn = 24;
    // A long name and value take a line of their own, the help below them.
    left += left.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - left.size(), ' ')
                                           : "\n" + std::string(kHelpColumn, ' ');
    // The help is not passed through filled(), so a row's help text has to fit the 56 characters
    // left of an 80-column line, which --path's does exactly.
    return left + o.help + "\n";
}

}  // namespace

// Gives the rows of both platforms, among them two named "edit". A caller that shows or runs
// commands has to filter them with builtHere(), as commandNamed() and toolHelp() do.
const std::vector<CommandInfo>& commandTable() { return kCommands; }

// Looks a command up by its exact name among those this build has. The build test is what picks
// one of the two "edit" rows: without it the Windows row, which comes first, would be found
// everywhere.
const CommandInfo* commandNamed(const std::string& name) {
    for (const CommandInfo& c : kCommands)
        if (name == c.name && builtHere(c)) return &c;
    // Null stands both for a name no row has and for a command that belongs to the other platform;
    // the caller cannot tell the two apart and must check before using the result.
    return nullptr;
}

// A search from the top by id, returning a reference into the table. The table is short and the
// lookup serves the help, so there is no index to keep in step with the rows.
const OptionInfo& optionInfo(OptionId id) {
    for (const OptionInfo& o : kOptions)
        if (o.id == id) return o;
    // An id without a row would be taken for --buffer-bytes, the first row, with no error raised.
    // When adding an OptionId, add its row to kOptions in the same change.
    return kOptions.front();  // every id has its row (the help test lists them all)
}

// The same list commandHelp() prints from, so a caller going through it meets the options in the
// order the help shows them.
const std::vector<OptionId>& settingOptionIds() { return kSettingOptions; }

// The words a choice option accepts. A row with a function takes them from there and its value
// text is then only what the help shows: --layout of fold shows NAME while its choices are the
// layout names. In the other rows the value text itself is split at each '|', so editing that text
// changes what counts as a choice. It is meant for choice rows; for another kind it would return
// the placeholder, such as "N", as a word.
std::vector<std::string> optionChoices(const OptionInfo& option) {
    if (option.names) return option.names();
    std::vector<std::string> words;
    const std::string value = option.value;
    // The limit is inclusive so that an empty value text, or one ending in '|', still yields its
    // last, empty word. Leaving the loop is normally the work of the break below.
    for (size_t at = 0; at <= value.size();) {
        const size_t bar = value.find('|', at);
        // For "lv2|ladspa" the first pass finds the bar at 3 and takes "lv2", then `at` is 4; the
        // second finds no bar and takes the rest, "ladspa".
        words.push_back(value.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        // Without a further bar the word just taken was the last. The break must come before `at`
        // is moved, because npos + 1 wraps round to 0 and the split would start over without end.
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    return words;
}

// Tells whether this build has an option. commandHelp() leaves out those it does not have, so one
// command row can serve both platforms. An option that exists on one platform only has to be named
// here; an id not named counts as present.
bool builtHere(OptionId id) {
#ifdef _WIN32
    // The headphone monitor and the loudness meter need libraries only the Linux build has.
    return id != OptionId::headphones && id != OptionId::sofa && id != OptionId::loudness &&
           id != OptionId::loudnessTarget && id != OptionId::truePeakMax;
#else
    // Applies to every target other than Windows: --plugin loads the DLL, which is possible only
    // in the Windows build.
    return id != OptionId::plugin;
#endif
}

// Each branch turns away only the mark of the other platform, so a row that names neither is built
// on both.
bool builtHere(const CommandInfo& command) {
#ifdef _WIN32
    // In the Windows build this hides the browser editor and leaves the "edit" that opens the
    // plug-in's own editor.
    return command.build != Build::linuxOnly;
#else
    // The reverse on other targets: the "edit" that serves a page in the browser is the one that
    // remains.
    return command.build != Build::windowsOnly;
#endif
}

// The examples of every command, typed as a shell takes them; each one's
// options are those the command takes (a test parses every line).
const std::vector<std::pair<std::string, std::vector<CommandExample>>> kExamples = {
    {"render",
     {{"render in.wav out.wav --path '0,0 511,0 255,255'", "sweep front left to front right, then to the rear"},
      {"render in.wav out.wav --keyframes '0s 0,0; 2s 511,0; 4s 511,0'", "move on the keyframes' times, hold 2 to 4 s"},
      {"render in.wav out.wav --path '0,0 511,0' --save-settings t.blk", "keep the block the render leaves"},
      {"render in.wav out.wav --settings t.blk --levels 0,0,0,-3,0,0", "again with the block, the surround 3 dB down"},
      {"render voice.wav out51.wav --layout 5.1 --path '255,0 255,255'", "straight to the six speakers of 5.1"}}},
    {"new",
     {{"new t.blk --clip in.wav --path '0,0 511,0'", "a block with a path laid out over the clip"},
      {"new t.blk --start-delay 500 --limit 40", "no path, a start delay and a surround limit"}}},
    {"show",
     {{"show t.blk", "every field, and the path as keyframes and its extent"},
      {"show t.blk --entries", "every path entry walked, with its time"},
      {"show t.blk --svg path.svg", "the pan field with the path drawn"}}},
    {"analyze",
     {{"analyze out.wav --settings t.blk --svg heard.svg", "where a decoder would steer it, against the path"},
      {"analyze out.wav --json", "the heard positions, window by window, as JSON"}}},
    {"automation",
     {{"automation t.blk --clip in.wav --sendcmd t.cmd --block 512", "the path as an ffmpeg asendcmd script"},
      {"automation --path '0,0 511,0' --clip in.wav --mlt x-y.txt --fps 25", "MLT keyframes for x and y"}}},
    {"decode",
     {{"decode ltrt.wav out51.wav", "an active decode to 5.1, 32-bit float"},
      {"decode ltrt.wav out71.wav --layout 7.1 --format 24", "to 7.1, in 24-bit PCM"},
      {"decode ltrt.wav phones.wav --headphones", "the decode heard on headphones"}}},
    {"fold",
     {{"fold mix51.wav ltrt.wav", "a 5.1 mix down to an Lt/Rt pair, in the input's format"},
      {"fold mix71.wav ltrt.wav --trim -3 --format 16", "a 7.1 mix 3 dB down, to 16-bit"}}},
    {"edit", {{"edit t.blk --clip in.wav", "the block's path and settings, edited over the clip"}}},
};

// Finds the examples by name, not by command row, so the two "edit" rows share one entry. An
// example there may use only what both of them take, as --clip is.
const std::vector<CommandExample>& commandExamples(const std::string& name) {
    // A static, because the function returns a reference: an empty vector local to the call would
    // be gone by the time the caller reads it.
    static const std::vector<CommandExample> kNone;
    for (const auto& [command, examples] : kExamples)
        if (command == name) return examples;
    // A command without an entry in kExamples gets the empty list, and commandHelp() then leaves
    // out the examples heading too.
    return kNone;
}

// Builds the page in a fixed order: usage line, description, the command's own options, the
// setting options, notes, examples. Descriptions and notes go through filled(); the synopsis and
// the example lines are used as written, so a command to be copied into a shell is not broken
// across lines.
std::string commandHelp(const CommandInfo& c) {
    std::string s = std::string("usage: corvantine ") + c.synopsis + "\n" + filled(c.description);
    // Collected apart from the page, because only after the build test is it known whether a
    // heading is needed. A command whose options all belong to the other platform shows no empty
    // "options:" section.
    std::string options;
    // Prints in the order of the command's row, so that row decides how the options are grouped in
    // the help.
    for (OptionId id : c.options)
        if (builtHere(id)) options += optionLine(optionInfo(id));
    if (!options.empty()) s += "options:\n" + options;
    // Tested twice: here for the list of setting options, and again after the command's own notes
    // for the notes that explain them, which keeps all option lines together above the prose.
    if (c.settingOptions) {
        s += kSettingOptionsTitle;
        for (OptionId id : kSettingOptions) s += optionLine(optionInfo(id));
    }
    // Empty notes add nothing here, not even a blank line, since filled() returns "" for them.
    s += filled(c.notes);
    if (c.settingOptions) s += filled(kSettingOptionsNotes);
    const std::vector<CommandExample>& examples = commandExamples(c.name);
    if (!examples.empty()) s += "examples:\n";
    // The table's lines begin with the command's name, so the program's name is put in front here.
    // The explanation follows on a line of its own, six blanks in.
    for (const CommandExample& e : examples) s += std::string("  corvantine ") + e.line + "\n      " + e.what + "\n";
    return s;
}

// Hands out the text unwrapped, each paragraph one long line; whoever shows it on a terminal has
// to fill it, as commandHelp() does.
const char* settingOptionsNotes() { return kSettingOptionsNotes; }
// One sentence without a line break at its end; toolHelp() adds the break and the empty line after
// it.
const char* toolDescription() { return "A surround panner and matrix encoder: the plug-in's job from a shell."; }
// The figures 1 and 2 are kExitFailure and kExitUsage written out as text, so a change to either
// constant has to be made here too. The text has a line break in the middle but none at the end,
// which the caller adds.
const char* exitStatusText() {
    return "0 done, 1 a file or its content refused, 2 a wrong command line,\n"
           "3 done with warnings under --strict.";
}

// The overview printed for the tool as a whole: one line a command, taken from the same table as
// the commands' own pages, so a new row in kCommands shows up here by itself.
std::string toolHelp() {
    std::string s =
        std::string("usage: corvantine COMMAND [arguments]   (corvantine COMMAND --help: its options)\n") +
        toolDescription() + "\n\ncommands:\n";
    for (const CommandInfo& c : kCommands) {
        // Without this skip "edit" would be listed twice, once for each platform's row.
        if (!builtHere(c)) continue;
        std::string name = c.name;
        // Pads the name so the summaries line up, starting after 13 characters (two blanks, ten
        // for the name, one blank). resize() also cuts: "automation" fills the ten exactly, and a
        // longer name would lose its end, so the width has to grow with it.
        name.resize(10, ' ');
        s += "  " + name + " " + c.summary + "\n";
    }
    // These two options belong to the tool and not to a command, so they have no row in kOptions
    // and are written out here.
    s += std::string("\n  --help       this text\n  --version    the tool's version\nExit status: ") + exitStatusText() +
         "\n";
    return s;
}

}  // namespace corv
