#include "editor/editor_state.h"

namespace corv {

EditorState editorState;

}  // namespace corv
