// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace zel {

class ClientApp;
class CZELConfiguration;
class CZELView;
class FrameRegistry;

namespace ui {

// Empties the clipboard and the X11 primary selection (what the previous person copied).
void clearClipboard();

// The extra home tabs of [MultipleHomeTabs], in file order; their addresses may name environment
// variables as the home page may.
void openExtraHomeTabs(const CZELConfiguration &config, CZELView *tabs);

// GoHomeAction: the terminal as the next person should find it. With
// [Security] ClearCacheOnClose nothing of the previous person stays: every other window and
// every tab goes, the tabs get a new, empty engine profile (ClientApp::renewProfile), and the
// clipboard is emptied; otherwise the last tab stays and goes home. Then the extra home tabs.
// The countdowns are the caller's.
void goHomeAction(const CZELConfiguration &config, ClientApp &engine, FrameRegistry &frames);

} // namespace ui
} // namespace zel
