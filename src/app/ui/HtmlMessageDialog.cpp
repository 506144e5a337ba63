// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/HtmlMessageDialog.h"

namespace zel::ui {

int runHtmlMessageDialog(QWidget *, const std::string &, bool, const std::string &)
{
    return HtmlDialogNoSource;
}

} // namespace zel::ui
