// SPDX-License-Identifier: GPL-3.0-or-later
#include "chromium/PopupRequest.h"

#include <QRect>
#include <QWebEngineNewWindowRequest>

namespace zel {

// Maps each of the four engine destinations to the disposition of the same kind, so a page's
// background-tab request stays a background tab for the pop-up rules.
PopupDisposition popupDispositionOf(const QWebEngineNewWindowRequest &request)
{
    switch (request.destination()) {
    case QWebEngineNewWindowRequest::InNewTab:
        return PopupDisposition::NewForegroundTab;
    case QWebEngineNewWindowRequest::InNewBackgroundTab:
        return PopupDisposition::NewBackgroundTab;
    case QWebEngineNewWindowRequest::InNewDialog:
        return PopupDisposition::NewPopup;
    case QWebEngineNewWindowRequest::InNewWindow:
        return PopupDisposition::NewWindow;
    }
    // Reached only for a destination the switch does not list; such a request is then handled as a
    // foreground tab.
    return PopupDisposition::NewForegroundTab;
}

PopupFeatures popupFeaturesOf(const QWebEngineNewWindowRequest &request)
{
    // The page's window features: an empty size means it asked for none.
    const QRect asked = request.requestedGeometry();
    PopupFeatures features;
    // Both sides must be positive: a request of 800x0 keeps every field at its default, so a
    // position is never passed on without a size.
    if (asked.width() > 0 && asked.height() > 0) {
        features.X = asked.x();
        features.Y = asked.y();
        features.Width = asked.width();
        features.Height = asked.height();
    }
    return features;
}

} // namespace zel
