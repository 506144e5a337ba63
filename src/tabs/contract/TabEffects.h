// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/AccessDecision.h"

#include <vector>

namespace zel {

class BrowserTab;

// The one place where the effects of an access decision are carried out, in their order, for a
// tab of either engine: message boxes and message pages, redirects, the hand-over to the other
// engine's tab, PDF viewers, the download-and-open dialog, and the close of a tab opened only
// for a denied page. An effect may close the tab, which ends the run. Call it after the engine's
// callback has returned (it runs dialogs).
void runAccessEffects(BrowserTab &tab, const std::vector<AccessEffect> &effects);

// The same once the engine's callback has returned (dialogs, redirects and closing must not run
// inside the engine's question): a zero timer on the tab's widget, so that the effects of a tab
// that has gone meanwhile are dropped. Nothing to run posts nothing.
void runAccessEffectsLater(BrowserTab &tab, std::vector<AccessEffect> effects);

// The effects of a pop-up's decision, which run in the tab that asked for it: without the close
// of the window, which would be the pop-up's and is never made.
std::vector<AccessEffect> popupEffects(const std::vector<AccessEffect> &effects);

} // namespace zel
