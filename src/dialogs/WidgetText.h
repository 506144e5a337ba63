// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace zel {

// A text from outside the program (a page title, a selection, a file name) made ready for a
// widget text that reads "&" as a keyboard mnemonic (menus, tabs, buttons, labels): every "&"
// is doubled, so it shows as itself and no key selects the item.
inline QString plainWidgetText(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace zel
