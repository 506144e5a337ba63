// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The engine's request for a new window as the pop-up rules see it; used by both kinds of tab,
// which run on the same web engine.

#include "rules/PopupPolicy.h"

class QWebEngineNewWindowRequest;

namespace zel {

// The engine's destination as a disposition (new tab, background tab, pop-up, window).
PopupDisposition popupDispositionOf(const QWebEngineNewWindowRequest &request);
// The geometry the page asked for; -1 everywhere when it asked for no size.
PopupFeatures popupFeaturesOf(const QWebEngineNewWindowRequest &request);

} // namespace zel
