// SPDX-License-Identifier: GPL-3.0-or-later
#include "chromium/PageScriptRunner.h"

#include "chromium/CZELCEFView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace zel {

namespace {

// The toolkit's key and text for one key stroke, as its keyboard reports them: a printable
// character's key is its upper-case code point, its text the character itself.
int qtKeyFor(const KeyStroke &stroke)
{
    switch (stroke.Key) {
    case TypedKey::Return:
        return Qt::Key_Return;
    case TypedKey::Tab:
        return Qt::Key_Tab;
    case TypedKey::Backspace:
        return Qt::Key_Backspace;
    case TypedKey::Escape:
        return Qt::Key_Escape;
    case TypedKey::Character:
        break;
    }
    if (stroke.Character > 0xFFFF)
        return Qt::Key_unknown;
    return QChar(static_cast<char16_t>(stroke.Character)).toUpper().unicode();
}

QString qtTextFor(const KeyStroke &stroke)
{
    // The keyboard gives CR for Return.
    if (stroke.Key == TypedKey::Return)
        return QStringLiteral("\r");
    return QString::fromUcs4(&stroke.Character, 1);
}

void send(QWidget *target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
    const QString &text = {})
{
    QKeyEvent event(type, key, modifiers, text);
    QApplication::sendEvent(target, &event);
}

} // namespace

void typeText(QWidget *target, const std::string &text)
{
    if (!target)
        return;
    QPointer<QWidget> guard(target);
    for (const KeyStroke &stroke : keyStrokesFor(text)) {
        if (!guard)
            return;
        const int key = qtKeyFor(stroke);
        const QString typed = qtTextFor(stroke);
        const Qt::KeyboardModifiers held = stroke.Shift ? Qt::ShiftModifier : Qt::NoModifier;
        if (stroke.Shift)
            send(target, QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
        send(target, QEvent::KeyPress, key, held, typed);
        send(target, QEvent::KeyRelease, key, held, typed);
        if (stroke.Shift)
            send(target, QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    }
}

PageScriptRunner::PageScriptRunner(CZELCEFView *view, std::vector<PageScriptRun> runs)
    : QObject(view)
    , m_view(view)
    , m_runs(std::move(runs))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PageScriptRunner::runNext);
}

void PageScriptRunner::start()
{
    if (m_next >= m_runs.size()) {
        deleteLater();
        return;
    }
    m_timer.start(m_runs[m_next].DelayMs);
}

void PageScriptRunner::cancel()
{
    m_timer.stop();
    m_runs.clear();
    deleteLater();
}

void PageScriptRunner::runNext()
{
    if (!m_view || m_next >= m_runs.size())
        return;
    // The keys typed may reach the view's own key commands, which may cancel this runner or
    // close the view (and with it the runner) before they return.
    const PageScriptRun run = m_runs[m_next++];
    QPointer<PageScriptRunner> self(this);
    QWebEngineView *browser = m_view->browser();
    if (browser && m_view->page()) {
        switch (run.Kind) {
        case PageScriptKind::JavaScript:
            m_view->page()->runJavaScript(QString::fromStdString(run.Body));
            break;
        case PageScriptKind::TextOut:
            typeText(browser->focusProxy(), run.Body);
            break;
        }
    }
    if (self)
        start();
}

} // namespace zel
