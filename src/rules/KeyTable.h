// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>

namespace zel {

// The keys the table knows; every other key is Other. The user-interface layer maps its
// toolkit's key codes onto these in one place.
enum class Key {
    Other,
    F4,
    F5,
    F11,
    Insert,
    Backspace,
    Left,
    Right,
    Home,
    Digit0,
    Plus,
    Equal, // the key that carries "+" on most layouts
    Minus,
    C,
    D,
    E,
    F,
    I,
    L,
    M,
    N,
    O,
    P,
    S,
    T,
    V,
    W,
    X,
    Z,
};

struct KeyModifiers {
    bool Ctrl = false;
    bool Alt = false;
    bool Shift = false;
};

// Where a key was typed: the keys of the browser's one key table reach the same numbered
// commands (CommandId) from each place, with the differences of each place as rows.
enum class KeySource {
    Window, // a control of the window: the address box, the bars, the tab strip
    ChromiumPage, // a page of a Chromium tab
    IEPage, // a page of an IE tab
};

// One row of the key table: the key, the modifiers it needs and how they are compared, the
// command, and where the row applies.
struct KeyBinding {
    enum class Match {
        Exact, // exactly these modifiers
        Any, // whatever is held
        CtrlAlone, // Ctrl held; Alt and Shift are not looked at
    };
    enum Scope : unsigned {
        Accelerator = 1, // the window's accelerator table: window controls, IE pages, and
                         // Chromium pages when the message loop is not multi-threaded
        ChromiumPageAlways = 2, // a Chromium page, whatever the message loop
        ChromiumPageThreaded = 4, // a Chromium page with [Browser] MultithreadedMessageLoop
        IEControl = 8, // the IE control's own keys in its page
    };
    Key key = Key::Other;
    KeyModifiers modifiers;
    Match match = Match::Exact;
    int command = 0;
    unsigned scopes = 0;
};

// The whole key table, in the order it is searched (the first row that matches wins).
std::span<const KeyBinding> keyBindings();

// The command a key stands for where it was typed; 0 when it is not the browser's (the page or
// control gets the key). multithreadedLoop: [Browser] MultithreadedMessageLoop.
//  - Window: the accelerator table (exact modifiers).
//  - ChromiumPage: F5 (any modifiers) and the Alt keys (Alt alone: Left and Backspace Back,
//    Right Forward, Home, F4 closes the window) always; with the multi-threaded loop also F11,
//    Ctrl+Alt+Shift+Insert and the Ctrl keys, which look at Ctrl alone (Ctrl+Alt+N is still a
//    new window); without it the accelerator table, as in the window.
//  - IEPage: the control's own keys (F5, Alt+Left/Backspace, Alt+Right), then the accelerator
//    table.
// The key that carries "+" is matched both as Equal and as Plus (layouts differ in which one
// they report without Shift).
int keyCommandFor(Key key, KeyModifiers modifiers, KeySource source, bool multithreadedLoop);

} // namespace zel
