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

} // namespace zel
