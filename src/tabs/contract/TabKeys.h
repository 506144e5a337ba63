// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The toolkit's key events as the one key table (rules/KeyTable) knows them. Both engines' tabs
// and the window resolve keys here, each naming where the key was typed.

#include "rules/KeyTable.h"

class QKeyEvent;

namespace zel {

Key keyFromQt(int key);
KeyModifiers modifiersOfEvent(const QKeyEvent *event);
// The command (CommandId) of a key event typed at source; 0 when it is not the browser's.
int keyCommandOfEvent(const QKeyEvent *event, KeySource source, bool multithreadedLoop);

} // namespace zel
