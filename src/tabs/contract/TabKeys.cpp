// SPDX-License-Identifier: GPL-3.0-or-later
#include "tabs/contract/TabKeys.h"

#include <QKeyEvent>

namespace zel {

// Only the keys the key table names are mapped. Every other key, including every digit but 0 and
// each unlisted letter, becomes Key::Other. Qt gives a letter the same code with or without Shift,
// so Shift is seen only as a modifier.
Key keyFromQt(int key)
{
    switch (key) {
    case Qt::Key_F4:
        return Key::F4;
    case Qt::Key_F5:
        return Key::F5;
    case Qt::Key_F11:
        return Key::F11;
    case Qt::Key_Insert:
        return Key::Insert;
    case Qt::Key_Backspace:
        return Key::Backspace;
    case Qt::Key_Left:
        return Key::Left;
    case Qt::Key_Right:
        return Key::Right;
    case Qt::Key_Home:
        return Key::Home;
    case Qt::Key_0:
        return Key::Digit0;
    case Qt::Key_Plus:
        return Key::Plus;
    case Qt::Key_Equal:
        return Key::Equal;
    case Qt::Key_Minus:
        return Key::Minus;
    case Qt::Key_C:
        return Key::C;
    case Qt::Key_D:
        return Key::D;
    case Qt::Key_E:
        return Key::E;
    case Qt::Key_F:
        return Key::F;
    case Qt::Key_I:
        return Key::I;
    case Qt::Key_L:
        return Key::L;
    case Qt::Key_M:
        return Key::M;
    case Qt::Key_N:
        return Key::N;
    case Qt::Key_O:
        return Key::O;
    case Qt::Key_P:
        return Key::P;
    case Qt::Key_S:
        return Key::S;
    case Qt::Key_T:
        return Key::T;
    case Qt::Key_V:
        return Key::V;
    case Qt::Key_W:
        return Key::W;
    case Qt::Key_X:
        return Key::X;
    case Qt::Key_Z:
        return Key::Z;
    default:
        return Key::Other;
    }
}

KeyModifiers modifiersOfEvent(const QKeyEvent *event)
{
    // Only Ctrl, Alt and Shift are carried over; Meta and the keypad flag are dropped.
    const Qt::KeyboardModifiers held = event->modifiers();
    KeyModifiers modifiers;
    modifiers.Ctrl = held.testFlag(Qt::ControlModifier);
    modifiers.Alt = held.testFlag(Qt::AltModifier);
    modifiers.Shift = held.testFlag(Qt::ShiftModifier);
    return modifiers;
}

int keyCommandOfEvent(const QKeyEvent *event, KeySource source, bool multithreadedLoop)
{
    // Conversion only: keyCommandFor decides the command from the key, the modifiers, the source
    // and the loop flag.
    return keyCommandFor(
        keyFromQt(event->key()), modifiersOfEvent(event), source, multithreadedLoop);
}

bool takePageKey(QEvent *event, int command, const std::function<void(int)> &run)
{
    // Command 0 leaves the event untouched, so the page or the window's own handling gets the key.
    if (command == 0)
        return false;
    // Accepting ShortcutOverride makes Qt deliver the key to the focused widget as a KeyPress
    // instead of firing a window shortcut. Run is not called here, so the command runs once, on
    // that press.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    run(command);
    return true;
}

} // namespace zel
