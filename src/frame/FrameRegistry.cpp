// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/FrameRegistry.h"

#include "frame/CMainFrame.h"

#include <algorithm>

namespace zel {

namespace {

void dropGone(std::vector<QPointer<CMainFrame>> &list)
{
    std::erase_if(list, [](const QPointer<CMainFrame> &frame) { return frame.isNull(); });
}

} // namespace

int FrameRegistry::add(CMainFrame *frame)
{
    // Pruning first makes the ordinal the number of frames still alive and open: with the main
    // window open and a second frame deleted, the next frame gets 1.
    dropGone(m_open);
    dropGone(m_all);
    const int ordinal = static_cast<int>(m_open.size());
    m_open.emplace_back(frame);
    m_all.emplace_back(frame);
    // m_main empties only when its frame object is destroyed, and the next frame added after that
    // takes over.
    if (ordinal == 0 || !m_main)
        m_main = frame;
    return ordinal;
}

void FrameRegistry::remove(CMainFrame *frame)
{
    // Only the open list drops the frame; m_all keeps it until it is deleted, so frames() still
    // returns a closing frame.
    std::erase_if(m_open, [frame](const QPointer<CMainFrame> &open) {
        return open.isNull() || open.data() == frame;
    });
}

int FrameRegistry::openFrameCount() const
{
    return static_cast<int>(std::count_if(
        m_open.begin(), m_open.end(), [](const QPointer<CMainFrame> &f) { return !f.isNull(); }));
}

std::vector<CMainFrame *> FrameRegistry::frames() const
{
    std::vector<CMainFrame *> result;
    for (const QPointer<CMainFrame> &frame : m_all)
        if (frame)
            result.push_back(frame.data());
    return result;
}

void FrameRegistry::destroyAll()
{
    const std::vector<QPointer<CMainFrame>> frames = m_all;
    // A frame already destroyed through another frame's deletion is null by its turn, and deleting
    // a null pointer does nothing.
    for (const QPointer<CMainFrame> &frame : frames)
        delete frame.data();
    m_all.clear();
    m_open.clear();
}

} // namespace zel
