// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/X11WindowHints.h"

#include "rules/FramePolicy.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef ZEL_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace zel {

void applyWindowManagerHints(QWidget *window, const FrameWindowPolicy &policy)
{
#ifdef ZEL_HAVE_XCB
    // Other platforms (offscreen among them) may offer the X11 interface for their own use.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Without the X11 interface, a window or its native handle there is nothing to write to.
    if (!x11 || !window || !window->windowHandle())
        return;
    xcb_connection_t *connection = x11->connection();
    const char name[] = "_MOTIF_WM_HINTS";
    // sizeof counts the terminating zero, which the name's length leaves out; only_if_exists is 0,
    // so the server creates the atom when needed.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!reply)
        return;
    const xcb_atom_t atom = reply->atom;
    // The reply is allocated for the caller, which frees it as soon as the atom is read.
    std::free(reply);

    // Flags, function bits and decoration bits go into separate words of the property, so equal
    // values in different groups do not clash.
    enum : uint32_t {
        HintsFunctions = 1,
        HintsDecorations = 2,
        FuncResize = 2,
        FuncMove = 4,
        FuncMinimize = 8,
        FuncMaximize = 16,
        FuncClose = 32,
        DecorBorder = 2,
        DecorResizeH = 4,
        DecorTitle = 8,
        DecorMenu = 16,
        DecorMinimize = 32,
        DecorMaximize = 64,
    };
    uint32_t functions = 0;
    uint32_t decorations = 0;
    // Each function starts withheld; kiosk mode withholds moving, resizing and maximising whatever
    // the policy says, while minimise and close follow the policy alone.
    if (policy.movable && !policy.kioskMode)
        functions |= FuncMove;
    if (policy.resizable && !policy.kioskMode)
        functions |= FuncResize;
    if (policy.minimizeButton)
        functions |= FuncMinimize;
    if (policy.maximizeButton && !policy.kioskMode)
        functions |= FuncMaximize;
    if (policy.closeButton)
        functions |= FuncClose;
    // In kiosk mode or without a title bar the decorations word stays 0.
    if (!policy.kioskMode && policy.titleBar) {
        decorations = DecorBorder | DecorTitle | DecorMenu;
        if (policy.resizable)
            decorations |= DecorResizeH;
        if (policy.minimizeButton)
            decorations |= DecorMinimize;
        if (policy.maximizeButton)
            decorations |= DecorMaximize;
    }
    // The first word marks the functions and decorations words as set; the two trailing words stay
    // 0.
    const uint32_t hints[5] = { HintsFunctions | HintsDecorations, functions, decorations, 0, 0 };
    // Format 32 with 5 elements writes the whole array, replacing whatever hints the window had,
    // Qt's among them.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
        static_cast<xcb_window_t>(window->winId()), atom, atom, 32, 5, hints);
    // Flushing sends the request now instead of with the next batch of X traffic.
    xcb_flush(connection);
#else
    (void)window;
    (void)policy;
#endif
}

} // namespace zel
