// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/KeyTable.h"

#include "rules/Commands.h"

namespace zel {

namespace {

using M = KeyBinding::Match;
// Short names for the scope bits, so that each row of the table fits on one line.
constexpr unsigned kAcc = KeyBinding::Accelerator;
constexpr unsigned kAlways = KeyBinding::ChromiumPageAlways;
constexpr unsigned kThreaded = KeyBinding::ChromiumPageThreaded;
constexpr unsigned kIE = KeyBinding::IEControl;

// These are written as { Ctrl, Alt, Shift } in the field order of KeyModifiers. kAll means all
// three are held.
constexpr KeyModifiers kNone {};
constexpr KeyModifiers kCtrl { true, false, false };
constexpr KeyModifiers kAlt { false, true, false };
constexpr KeyModifiers kAll { true, true, true };

// Searched in this order. Rows of several places are written once with all their scopes.
constexpr KeyBinding kBindings[] = {
    // Keys of a page before anything else.
    { Key::F5, kNone, M::Any, CommandId::Refresh, kAlways | kIE },
    { Key::F11, kNone, M::Any, CommandId::TheaterMode, kThreaded },
    { Key::Insert, kAll, M::Exact, CommandId::Overrides, kThreaded | kAcc },
    // With Ctrl or Shift held as well the Alt keys are other shortcuts (Ctrl+Alt+F4,
    // Ctrl+Alt+Left on some desktops), not the browser's.
    { Key::Backspace, kAlt, M::Exact, CommandId::Back, kAlways | kIE },
    { Key::Left, kAlt, M::Exact, CommandId::Back, kAlways | kIE },
    { Key::Right, kAlt, M::Exact, CommandId::Forward, kAlways | kIE },
    { Key::Home, kAlt, M::Exact, CommandId::Home, kAlways | kAcc },
    { Key::F4, kAlt, M::Exact, CommandId::CloseWindow, kAlways },
    // A Chromium page's Ctrl keys look at Ctrl alone; the accelerator table at every modifier.
    { Key::Digit0, kCtrl, M::CtrlAlone, CommandId::ZoomNormal, kThreaded },
    { Key::Plus, kCtrl, M::CtrlAlone, CommandId::ZoomIn, kThreaded },
    { Key::Equal, kCtrl, M::CtrlAlone, CommandId::ZoomIn, kThreaded },
    { Key::Minus, kCtrl, M::CtrlAlone, CommandId::ZoomOut, kThreaded },
    { Key::D, kCtrl, M::CtrlAlone, CommandId::FocusAddress, kThreaded },
    { Key::F, kCtrl, M::CtrlAlone, CommandId::Find, kThreaded },
    { Key::I, kCtrl, M::CtrlAlone, CommandId::NewIETab, kThreaded },
    { Key::N, kCtrl, M::CtrlAlone, CommandId::NewWindow, kThreaded },
    { Key::L, kCtrl, M::CtrlAlone, CommandId::Open, kThreaded },
    { Key::O, kCtrl, M::CtrlAlone, CommandId::Open, kThreaded },
    { Key::P, kCtrl, M::CtrlAlone, CommandId::Print, kThreaded },
    { Key::S, kCtrl, M::CtrlAlone, CommandId::Save, kThreaded },
    { Key::T, kCtrl, M::CtrlAlone, CommandId::NewTab, kThreaded },
    { Key::F4, kCtrl, M::CtrlAlone, CommandId::AlternateOverrides, kThreaded },
    // The window's accelerator table.
    { Key::D, kAlt, M::Exact, CommandId::FocusAddress, kAcc },
    { Key::F4, kCtrl, M::Exact, CommandId::AlternateOverrides, kAcc },
    { Key::C, kCtrl, M::Exact, CommandId::Copy, kAcc },
    { Key::X, kCtrl, M::Exact, CommandId::Cut, kAcc },
    { Key::F, kCtrl, M::Exact, CommandId::Find, kAcc },
    { Key::V, kCtrl, M::Exact, CommandId::Paste, kAcc },
    { Key::Z, kCtrl, M::Exact, CommandId::Undo, kAcc },
    { Key::M, kCtrl, M::Exact, CommandId::MarkSite, kAcc },
    { Key::E, kCtrl, M::Exact, CommandId::GoToJotter, kAcc },
    { Key::W, kCtrl, M::Exact, CommandId::CloseTab, kAcc },
    { Key::T, kCtrl, M::Exact, CommandId::NewTab, kAcc },
    { Key::I, kCtrl, M::Exact, CommandId::NewIETab, kAcc },
    { Key::N, kCtrl, M::Exact, CommandId::NewWindow, kAcc },
    { Key::L, kCtrl, M::Exact, CommandId::Open, kAcc },
    { Key::O, kCtrl, M::Exact, CommandId::Open, kAcc },
    { Key::P, kCtrl, M::Exact, CommandId::Print, kAcc },
    { Key::S, kCtrl, M::Exact, CommandId::Save, kAcc },
    { Key::F11, kNone, M::Exact, CommandId::TheaterMode, kAcc },
    { Key::Equal, kCtrl, M::Exact, CommandId::ZoomIn, kAcc },
    { Key::Plus, kCtrl, M::Exact, CommandId::ZoomIn, kAcc },
    { Key::Digit0, kCtrl, M::Exact, CommandId::ZoomNormal, kAcc },
    { Key::Minus, kCtrl, M::Exact, CommandId::ZoomOut, kAcc },
};

// Example: Ctrl+Shift+T matches the CtrlAlone NewTab row but not the Exact one. So it opens a tab
// from a Chromium page with the threaded loop, and does nothing from the window.
bool matches(const KeyBinding &row, Key key, KeyModifiers held)
{
    if (row.key != key)
        return false;
    switch (row.match) {
    case M::Any:
        return true;
    case M::CtrlAlone:
        return held.Ctrl;
    case M::Exact:
        return held.Ctrl == row.modifiers.Ctrl && held.Alt == row.modifiers.Alt
            && held.Shift == row.modifiers.Shift;
    }
    // Reached only for a Match value outside the enum, which then matches nothing.
    return false;
}

// Gives the scope bits a source may use. A row applies when it shares at least one bit with them.
unsigned scopesOf(KeySource source, bool multithreadedLoop)
{
    switch (source) {
    case KeySource::Window:
        return kAcc;
    case KeySource::ChromiumPage:
        // With the threaded loop the accelerator bit is left out. Shift+F11 then gives TheaterMode
        // through the Any row. Without that loop, only the Exact F11 row applies, so Shift+F11
        // gives 0.
        return multithreadedLoop ? (kAlways | kThreaded) : (kAlways | kAcc);
    case KeySource::IEPage:
        // An IE page gets the control's rows and the accelerator rows, but not the
        // ChromiumPageAlways rows. So Alt+F4 gives 0 there, while Alt+Home still gives Home
        // through the accelerator bit that row also carries.
        return kIE | kAcc;
    }
    return 0;
}

} // namespace

std::span<const KeyBinding> keyBindings()
{
    // The span views the static table, so it stays valid for as long as the program runs.
    return kBindings;
}

int keyCommandFor(Key key, KeyModifiers modifiers, KeySource source, bool multithreadedLoop)
{
    const unsigned scopes = scopesOf(source, multithreadedLoop);
    // Rows are tried in table order. The first row whose scopes meet these and whose key and
    // modifiers match decides the command, so a row placed earlier shadows any later row that
    // would also match.
    for (const KeyBinding &row : kBindings)
        if ((row.scopes & scopes) != 0 && matches(row, key, modifiers))
            return row.command;
    // No row matched, so the key is left to the page or control that got it.
    return 0;
}

} // namespace zel
