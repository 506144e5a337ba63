// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SystemStop.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <utility>

namespace zel::ui {

namespace {

constexpr int kRetryMilliseconds = 20;

// Ends what holds the program in a nested event loop: popup menus and dialogs.
void endDialogs()
{
    while (QWidget *popup = QApplication::activePopupWidget()) {
        if (!popup->close())
            break;
    }
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        QPointer<QDialog> dialog = qobject_cast<QDialog *>(window);
        if (!dialog || !dialog->isVisible())
            continue;
        // reject() first, so that a dialog ends what it started (a download, say); a dialog
        // whose close button is disabled refuses it and is ended as cancelled all the same.
        dialog->reject();
        if (dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
    }
}

} // namespace

SystemStop::SystemStop(std::function<void()> closeBrowser)
    : m_closeBrowser(std::move(closeBrowser))
{
    if (!m_pipe.active()) {
        std::fprintf(stderr, "ZEL: stop signals will end the program without its clean-up\n");
        return;
    }
    m_notifier = new QSocketNotifier(m_pipe.descriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SystemStop::onSignals);
}

SystemStop::~SystemStop()
{
    // The notifier watches the pipe's descriptor: it goes first.
    delete m_notifier;
}

void SystemStop::onSignals()
{
    const std::vector<int> received = m_pipe.takeSignals();
    if (received.empty() || m_signal != 0)
        return;
    m_signal = received.front();
    std::fprintf(stderr, "ZEL: stop signal %d: ending the session\n", m_signal);
    std::fflush(stderr);
    m_since.start();
    unwind();
}

void SystemStop::unwind()
{
    if (m_closed)
        return;
    endDialogs();
    // The dialogs' loops end once control returns to them; until then, come back.
    const bool nested = QThread::currentThread()->loopLevel() > 1;
    if ((nested || QApplication::activeModalWidget()) && m_since.elapsed() < kUnwindMilliseconds) {
        QTimer::singleShot(kRetryMilliseconds, this, &SystemStop::unwind);
        return;
    }
    m_closed = true;
    if (m_closeBrowser)
        m_closeBrowser();
}

} // namespace zel::ui
