// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace zel {

struct FrameWindowPolicy;

// Writes the Motif window-manager hints (_MOTIF_WM_HINTS) of a top-level window from the
// policy: the functions the window manager may offer (move, resize, minimise, maximise, close)
// and the decorations (none in kiosk mode or without a caption). Qt's window flags cannot say
// "not movable", so the frame calls this after Qt has written its own hints (on show and after
// every change of the window flags). Does nothing off X11.
void applyWindowManagerHints(QWidget *window, const FrameWindowPolicy &policy);

} // namespace zel
