#pragma once
// `corvantine edit BLOCK [--clip IN.wav] [--plugin DLL]`, Windows build only:
// the tool plays the host, opens the plug-in's real editor on the block and
// saves the block after OK, so that a path can be drawn by hand and rendered
// with `corvantine render --settings BLOCK`.

#include <string>

namespace corv {

// Opens the editor of the plug-in at `pluginPath` (empty: corvantine.dll
// beside this program) on `blockPath`, the path laid out over `clipPath`
// (empty: 10 s of 16-bit stereo at 44100 Hz). Returns the exit status: 0 after
// OK (block written) and after Cancel (nothing written), 1 when a file or the
// plug-in fails.
int runEditCommand(const std::string& blockPath, const std::string& clipPath, const std::string& pluginPath);

}  // namespace corv
