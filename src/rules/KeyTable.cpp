// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/KeyTable.h"

namespace zel {

KeyCommand keyCommandFor(Key key, KeyModifiers modifiers, bool multithreadedLoop)
{
    if (key == Key::F5)
        return KeyCommand::ReloadIgnoreCache;
    if (key == Key::F11 && multithreadedLoop)
        return KeyCommand::TheaterMode;
    if (key == Key::Insert && modifiers.Ctrl && modifiers.Alt && modifiers.Shift
        && multithreadedLoop)
        return KeyCommand::Overrides;
    // With Ctrl or Shift held as well these are other shortcuts (Ctrl+Alt+F4, Ctrl+Alt+Left on
    // some desktops), not the browser's.
    if (modifiers.Alt && !modifiers.Ctrl && !modifiers.Shift) {
        switch (key) {
        case Key::Backspace:
        case Key::Left:
            return KeyCommand::Back;
        case Key::Home:
            return KeyCommand::Home;
        case Key::Right:
            return KeyCommand::Forward;
        case Key::F4:
            return KeyCommand::CloseWindow;
        default:
            break;
        }
    }
    if (!modifiers.Ctrl || !multithreadedLoop)
        return KeyCommand::None;
    switch (key) {
    case Key::Digit0:
        return KeyCommand::ZoomReset;
    case Key::Plus:
    case Key::Equal:
        return KeyCommand::ZoomIn;
    case Key::Minus:
        return KeyCommand::ZoomOut;
    case Key::D:
        return KeyCommand::FocusAddress;
    case Key::F:
        return KeyCommand::Find;
    case Key::I:
        return KeyCommand::NewIETab;
    case Key::N:
        return KeyCommand::NewWindow;
    case Key::L:
    case Key::O:
        return KeyCommand::Open;
    case Key::P:
        return KeyCommand::Print;
    case Key::S:
        return KeyCommand::Save;
    case Key::T:
        return KeyCommand::NewTab;
    case Key::F4:
        return KeyCommand::AlternateOverrides;
    default:
        return KeyCommand::None;
    }
}

} // namespace zel
