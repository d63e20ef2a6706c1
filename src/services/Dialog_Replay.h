// Recorded input read by an open window of ours: the file's key and character events turned into
// the events the window receives from the keyboard, with Shift and Control followed as they go down
// and up.
#pragma once
#include "platform/Platform_Dialog.h"

namespace qx {

class ReplayedKeys {
public:
    // The next recorded event as a window event (kind None for events the windows do not take);
    // false at the file's end.
    bool Next(ModalEvent &e);

private:
    bool shift_ = false, control_ = false;
};

} // namespace qx
