// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "config/PageScripts.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <string>
#include <vector>

class QWidget;

namespace zel {

class CZELCEFView;

// Carries out the page scripts of one loaded page in its view, one after the other, each after
// its own delay counted from the one before; the user interface goes on meanwhile. A
// JavaScript script runs in the page's main world; a TextOut text is typed as key events into
// the view's input widget (typeText). The runner is a child of the view: a view that goes takes
// the scripts not yet run with it, and the view cancels them when its next page starts loading.
// UI thread only.
class PageScriptRunner : public QObject {
    Q_OBJECT
public:
    PageScriptRunner(CZELCEFView *view, std::vector<PageScriptRun> runs);

    // Starts the first delay; the runner deletes itself after the last script.
    void start();
    // Drops the scripts not yet run; the runner deletes itself.
    void cancel();

private:
    void runNext();

    QPointer<CZELCEFView> m_view;
    std::vector<PageScriptRun> m_runs;
    size_t m_next = 0;
    QTimer m_timer;
};

// Types text into target as the keyboard would: for each character its key press and release
// (keyStrokesFor), inside a press and release of the left Shift key when the layout needs it.
// The events are sent at once, in order.
void typeText(QWidget *target, const std::string &text);

} // namespace zel
