// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MainWindowMessages.h"

#include "frame/CMainFrame.h"
#include "platform/MessageBus.h"
#include "rules/Commands.h"
#include "rules/ExternalCommands.h"
#include "timers/InputReport.h"
#include "ui/SessionTimerRunner.h"

#include <QSocketNotifier>

namespace zel::ui {

MainWindowMessages::MainWindowMessages(
    CMainFrame *frame, SessionTimerRunner &timers, QObject *parent)
    : QObject(parent)
    , m_frame(frame)
    , m_timers(timers)
{
}

MainWindowMessages::~MainWindowMessages() = default;

bool MainWindowMessages::open(std::string *error)
{
    // A second call after a successful one returns true without opening another endpoint.
    if (m_window)
        return true;
    m_window = platform::MessageWindow::create(kMainWindowClass, error);
    if (!m_window)
        return false;
    // Posted messages and copydata sends arrive on two separate descriptors, each watched by its
    // own notifier owned by this object.
    m_posts = new QSocketNotifier(m_window->postDescriptor(), QSocketNotifier::Read, this);
    connect(m_posts, &QSocketNotifier::activated, this, [this] {
        // readPosts hands each waiting message to onPost in turn.
        m_window->readPosts([this](const platform::PostedMessage &message) { onPost(message); });
    });
    m_sends = new QSocketNotifier(m_window->sendDescriptor(), QSocketNotifier::Read, this);
    connect(m_sends, &QSocketNotifier::activated, this, [this] {
        // A handler may run a nested event loop (a message box of the re-read configuration):
        // the endpoint is not entered again meanwhile.
        QPointer<MainWindowMessages> self(this);
        m_sends->setEnabled(false);
        m_window->serveCopyData(
            [this](uint64_t code, std::span<const std::byte> data) -> std::optional<int64_t> {
                // Once the frame has been destroyed (the QPointer is null), a record gets no
                // answer.
                if (!m_frame)
                    return std::nullopt;
                return m_frame->OnCopyData(code, data);
            });
        // If the handler destroyed this object, its notifier went with it and is not touched;
        // otherwise the endpoint is watched again.
        if (self)
            m_sends->setEnabled(true);
    });
    return true;
}

uint64_t MainWindowMessages::handle() const
{
    // 0 stands for no endpoint.
    return m_window ? m_window->handle() : 0;
}

void MainWindowMessages::onPost(const platform::PostedMessage &message)
{
    // An activity notice counts as input directly; there is no report to decode.
    if (message.message == kActivityNoticeMessage) {
        m_timers.externalInput(TimerInput::ActivityNotice);
        return;
    }
    if (message.message != kInputReportMessage)
        return;
    // Only a report that maps to a timer input reaches the timers. The same report is still
    // checked for a zoom step.
    if (const std::optional<TimerInput> input = timerInputOfReport(message.wParam))
        m_timers.externalInput(*input);
    // Ctrl with the wheel zooms whether or not the timers are on.
    const int zoom = zoomStepOfReport(message.wParam, message.lParam);
    // A positive step zooms in and a negative one zooms out; 0 means the report carried no
    // Ctrl-wheel.
    if (zoom != 0 && m_frame)
        m_frame->OnCommand(zoom > 0 ? CommandId::ZoomIn : CommandId::ZoomOut);
}

} // namespace zel::ui
