// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The toolkit's key events as the one key table (rules/KeyTable) knows them. Both engines' tabs
// and the window resolve keys here, each naming where the key was typed.

#include "rules/KeyTable.h"

#include <functional>

class QEvent;
class QKeyEvent;

namespace zel {

Key keyFromQt(int key);
KeyModifiers modifiersOfEvent(const QKeyEvent *event);
// The command (CommandId) of a key event typed at source; 0 when it is not the browser's.
int keyCommandOfEvent(const QKeyEvent *event, KeySource source, bool multithreadedLoop);
// A key event of a page (ShortcutOverride or KeyPress) that is command (0: none): the override
// claims the key, so that no shortcut of the window takes it first; the press has run (the
// window's command, as if chosen from a menu, after the key event). True when the event was
// taken.
bool takePageKey(QEvent *event, int command, const std::function<void(int)> &run);

} // namespace zel
