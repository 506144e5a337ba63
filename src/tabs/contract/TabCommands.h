// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace zel {

class CZELConfiguration;

// Mark Site ([jotter] MenuViewJotterMarkSite set): the page's title, address and content to the
// site-log companion when it runs, else the companion program started with them. The window
// sends it with empty texts when it has no tab.
void markSite(const CZELConfiguration &config, const std::string &title, const std::string &address,
    const std::string &content);

} // namespace zel
