// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rules/PageCommands.h"

#include <QJsonArray>
#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWebEnginePage;
class QWidget;

namespace zel {

// What carries out the page commands of both kinds of tab: declared here, implemented by the
// session (src/ui), which owns the windows, the timers and the configuration they change.
class PageCommandHost {
public:
    virtual ~PageCommandHost() = default;
    // A command a page of view (the calling tab's view, of either engine) called, decided and
    // allowed. Runs after the page's call has returned, never inside an engine callback. UI
    // thread only.
    virtual void runPageCommand(QWidget *view, const PageCommandAction &action) = 0;
};

// The one object a page's commands reach the browser through: one method, call. It lives in a
// script world of its own; pages never see it. Published functions in the page's world hand
// their calls to that world by an event on the top document, which only the top frame and
// frames of its origin can reach.
//
// The value a published method may return (the other engine's GetActivity) cannot come back
// through the channel during the page's call: the bridge keeps it as the property `answer`,
// which the channel mirrors into its world, and the relay hands the mirrored value to the
// calling frame by a reply event on the top document, within the call.
class PageCommandBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(int answer READ answer NOTIFY answerChanged)
public:
    using Receiver
        = std::function<void(const std::string &name, const std::vector<PageArgument> &)>;
    explicit PageCommandBridge(Receiver receiver, QObject *parent = nullptr);

    // A call of the function `name`; each argument is {"s": text}, {"i": whole number} or null.
    // Anything else in a position, or a number that is not a whole 32-bit one, is an empty
    // position.
    Q_INVOKABLE void call(const QString &name, const QJsonArray &arguments);

    // The value the returning method gives the page: read from source now and once a second
    // after (the countdown it serves changes once a second).
    int answer() const { return m_answer; }
    void setAnswerSource(std::function<int()> source);

Q_SIGNALS:
    void answerChanged();

private:
    void refreshAnswer();

    Receiver m_receiver;
    std::function<int()> m_answerSource;
    int m_answer = 0;
};

// Whether a call a page made is carried out, for the tabs of both engines: its caller's page
// passed the access decision (callerAllowed) and decision says run. A refused caller or command
// is said on stderr; a call that matches nothing or does nothing is dropped silently.
bool pageCommandRuns(bool callerAllowed, const PageCommandDecision &decision);

// The arguments of a call as the bridge receives them.
std::vector<PageArgument> pageArgumentsFromJson(const QJsonArray &arguments);

// The script world of the bridge and of its relay.
constexpr quint32 kPageCommandWorld = 7;

// Where and how the names are published.
struct PageCommandPublishing {
    std::vector<std::string> Names;
    // false: functions on `window` (the Chromium tabs); true: methods of an object that
    // replaces `window.external` (the IE tabs).
    bool OnExternal = false;
    // The method that returns the bridge's answer instead of sending a call (empty: none).
    std::string ReturningName;
};

// The script that publishes the names in the page's own world: in every frame, at document
// creation, only when the frame is the top frame or of the top frame's origin. Each function
// returns undefined at once, the returning one the bridge's answer.
QString pageCommandPublishingScript(const PageCommandPublishing &publishing);
QString pageCommandPublishingScript(const std::vector<std::string> &names);
// The relay in the bridge's world of the top frame (with the channel's client library).
QString pageCommandRelayScript();

// Gives page its published names and its bridge; the bridge is a child of page and hands every
// call to receiver. Nothing when there is no name: the bridge returned is then null.
PageCommandBridge *installPageCommands(QWebEnginePage *page,
    const PageCommandPublishing &publishing, PageCommandBridge::Receiver receiver);
// The Chromium tabs: publishedPageCommandNames as functions on `window`, when [Java]
// EnableExternalJava is on and a name is configured.
void installPageCommands(
    QWebEnginePage *page, const CZELConfiguration &config, PageCommandBridge::Receiver receiver);

} // namespace zel
