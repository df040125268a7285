// Scroll bars and buttons: the portable controls decide the values; this file
// moves the scroll bars, writes the boxes and opens the help file.
#include <windows.h>

#include "editor/controls.h"
#include "engine/limit_law.h"
#include "editor/win32/dialog_session.h"
#include "editor/win32/editor_handlers.h"

namespace corv {

static_assert(kScrollLineUp == SB_LINEUP && kScrollLineDown == SB_LINEDOWN && kScrollPageUp == SB_PAGEUP &&
              kScrollPageDown == SB_PAGEDOWN && kScrollThumbPosition == SB_THUMBPOSITION &&
              kScrollThumbTrack == SB_THUMBTRACK && SB_LINELEFT == SB_LINEUP && SB_PAGERIGHT == SB_PAGEDOWN,
              "the portable scroll codes are the Windows ones");

namespace {

void setBarPosition(HWND dialog, int controlId, int position) {
    SetScrollPos(GetDlgItem(dialog, controlId), SB_CTL, position, TRUE);
}

void showLevels(HWND dialog, LevelSet moved) {
    for (int level = 0; level < kLevelCount; ++level)
        if (moved & (1u << level)) setBarPosition(dialog, kLevelBarIds[level], dialogState().slider[level]);
}

}  // namespace

void onVScroll(HWND dialog, HWND bar, int code, int thumbPosition) {
    const int id = bar ? GetDlgCtrlID(bar) : 0;
    const int level = levelOfBar(id);
    if (level >= 0) {
        showLevels(dialog, moveLevelSlider(dialogState(), level, code, thumbPosition));
    } else if (id == IDC_START_DELAY_SPIN || id == IDC_END_DELAY_SPIN) {
        const bool start = id == IDC_START_DELAY_SPIN;
        const int16_t v = stepDelay(dialogState(), start, code);
        SetScrollPos(bar, SB_CTL, v, TRUE);
        SetDlgItemInt(dialog, start ? IDC_START_DELAY_BOX : IDC_END_DELAY_BOX, UINT(int(v)), TRUE);
    }
}

void onHScroll(HWND dialog, HWND bar, int code, int thumbPosition) {
    if (!bar || GetDlgCtrlID(bar) != IDC_LIMIT_BAR) return;
    const int16_t p = moveLimit(dialogState(), code, thumbPosition);
    SetScrollPos(bar, SB_CTL, p, TRUE);
    SetDlgItemInt(dialog, IDC_LIMIT_PERCENT_BOX, UINT(limitPercent(p)), TRUE);
}

void onCommand(HWND dialog, int controlId) {
    const bool checked = (controlId == IDC_GANG || controlId == IDC_BYPASS) &&
                         IsDlgButtonChecked(dialog, controlId) == BST_CHECKED;
    switch (applyCommand(dialogState(), controlId, checked)) {
    case CommandAction::openHelp:
        // A missing help file is reported by the help viewer itself.
        WinHelpA(dialog, kHelpFileName, HELP_CONTENTS, 0);
        break;
    case CommandAction::levelsReset:
        showLevels(dialog, kAllLevels);
        break;
    case CommandAction::none:
        break;
    }
}

}  // namespace corv
