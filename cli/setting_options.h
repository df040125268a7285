#pragma once
// The setting options that `render`, `new` and `automation` share: each acts as the editor's
// control of the same name, changed before OK.
#include <string>
#include <vector>

#include "authoring/block_edit.h"
#include "cli/command_line.h"

namespace corv {

// The setting options given on `line`, in order, into edits; files they read
// are added to `inputFiles`. Options that do not go together are usage errors.
SettingEdits settingEdits(const CommandLine& line, std::vector<std::string>& inputFiles);

// Usage errors for options that do not go together.
void checkSettingEdits(const SettingEdits& edits);

// The block the editor opens: a new one for `format` (no `blockPath`) or the
// stored one, with the edits' OK when there are any.
std::vector<uint8_t> editedBlock(const std::string& blockPath, const SettingEdits& edits, const ClipFormat& format);

// --fps (MLT's frame rate, for `automation --mlt` and the editor's MLT export)
// as num / den; a usage error when it is not a frame rate.
void frameRate(const std::string& fps, int32_t& num, int32_t& den);

// OK on `block` with the edits; OK's messages and the editor's clamps become warnings.
void commitAndReport(uint8_t* block, const SettingEdits& edits, const ClipFormat& clip);

}  // namespace corv
