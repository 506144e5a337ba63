// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace zel {

// The beep of a blocked window: a tone of hz hertz for ms milliseconds through the desktop's
// sound server (PulseAudio or PipeWire's compatible server, with paplay) or ALSA (aplay) when
// one of them is there; otherwise the display's bell. Nothing when hz is 0 or less. Returns
// at once; the player runs in the background and is ended when it takes much longer than the
// tone. UI thread only.
void playBlockedTone(int hz, int ms);

} // namespace zel
