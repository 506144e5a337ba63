// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "config/Configuration.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zel {

// What changes while the browser runs, beside the configuration, which is read-only once
// start-up is over. One object per browser session, owned by the session and handed to the
// windows and views that need it. UI thread only.
struct SessionState {
    // Why the session ends: 0 the user closed it, 1 confirmed or forced (no more questions),
    // 3 the home button closes the browser, ...
    int CloseReason = 0;
    // The DisableFilters override has suspended the URL list for this session.
    bool UrlFilterSuspended = false;
    // The filter lists the session checks against: the snapshot start-up loaded, replaced as
    // a whole when the session loads other lists.
    std::shared_ptr<const FilterListStore> FilterLists;
    // Temporary files handed to an external viewer that was not waited for: deleted at the end
    // of the session.
    std::vector<std::string> TempFiles;
    // [SecondWindow] DisableUnrequested as the pop-up blocking command (32842) last left it;
    // unset: as configured. The INI file is never written.
    std::optional<bool> DisableUnrequested;
    // The main window's first tab, and each tab opened with the engine of the first, is an IE
    // tab (DecideOpenFirstViewInIE, decided once at start-up).
    bool OpenFirstViewInIE = false;

    // Whether the URL list decides navigations now: configured ([Security] CheckURLAccess)
    // and not suspended.
    bool urlFilterActive(const CZELConfiguration &config) const
    {
        return config.Security.CheckURLAccess && !UrlFilterSuspended;
    }
    // Whether pages' unrequested windows are blocked now.
    bool unrequestedBlocked(const CZELConfiguration &config) const
    {
        return DisableUnrequested.value_or(config.SecondWindow.DisableUnrequested);
    }
    // The DisableFilters toggle: a running filter is suspended; otherwise the suspension ends
    // (a filter the configuration has off stays off).
    void toggleUrlFilter(const CZELConfiguration &config)
    {
        UrlFilterSuspended = urlFilterActive(config);
    }
};

} // namespace zel
