// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>

#include <vector>

namespace zel {

class CMainFrame;

// The browser windows of a session. The session owns one registry and hands it to every frame
// it creates; a frame registers itself when it is made (receiving its ordinal: 0 for the main
// window, then the number of frames open at that moment) and leaves when it closes. Frames own
// themselves (they are deleted when closed); the registry only knows them. UI thread only.
class FrameRegistry {
public:
    FrameRegistry() = default;
    FrameRegistry(const FrameRegistry &) = delete;
    FrameRegistry &operator=(const FrameRegistry &) = delete;

    // A frame comes: its ordinal. The first frame, or the first after the main window went,
    // becomes the main window.
    int add(CMainFrame *frame);
    // A frame has closed (or is deleted): it no longer counts.
    void remove(CMainFrame *frame);

    // Frames open now (closed frames waiting for deletion do not count).
    int openFrameCount() const;
    CMainFrame *mainWindow() const { return m_main; }
    // Every frame that still exists, open or closing.
    std::vector<CMainFrame *> frames() const;
    // Deletes every frame (before the engine shuts down). A frame may own windows of its own,
    // so the list is taken as guarded pointers first.
    void destroyAll();

private:
    std::vector<QPointer<CMainFrame>> m_open;
    std::vector<QPointer<CMainFrame>> m_all;
    QPointer<CMainFrame> m_main;
};

} // namespace zel
