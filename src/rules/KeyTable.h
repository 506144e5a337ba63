// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace zel {

// What a key typed into a page does before the page sees it.
enum class KeyCommand {
    None, // not ours: the page gets the key
    ReloadIgnoreCache, // F5
    TheaterMode, // F11
    Overrides, // Ctrl+Alt+Shift+Insert
    AlternateOverrides, // Ctrl+F4, only with [Security] EnableAlternateOverrideKeys
    Back, // Alt+Left, Alt+Backspace
    Forward, // Alt+Right
    Home, // Alt+Home
    CloseWindow, // Alt+F4
    ZoomReset, // Ctrl+0
    ZoomIn, // Ctrl+"+"
    ZoomOut, // Ctrl+"-"
    FocusAddress, // Ctrl+D
    Find, // Ctrl+F
    NewIETab, // Ctrl+I
    NewWindow, // Ctrl+N
    Open, // Ctrl+L, Ctrl+O
    Print, // Ctrl+P
    Save, // Ctrl+S
    NewTab, // Ctrl+T
};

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

// The key table. F5 always acts, whatever else is held. The Alt keys (Alt+Left/Backspace,
// Alt+Right, Alt+Home, Alt+F4) always act, with Alt as the only modifier: Ctrl+Alt+Left is not
// Back. F11, Ctrl+Alt+Shift+Insert and the Ctrl keys act only with [Browser]
// MultithreadedMessageLoop (in the other mode the frame's own shortcuts see them); the Ctrl keys
// look at Ctrl alone, so Ctrl+Alt+N is still a new window.
KeyCommand keyCommandFor(Key key, KeyModifiers modifiers, bool multithreadedLoop);

} // namespace zel
