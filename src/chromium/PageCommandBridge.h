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

namespace zel {

class CZELCEFView;

// What carries out the page commands of the Chromium tabs: declared here, implemented by the
// session (src/ui), which owns the windows, the timers and the configuration they change.
class PageCommandHost {
public:
    virtual ~PageCommandHost() = default;
    // A command a page of view called, decided and allowed. Runs after the page's call has
    // returned, never inside an engine callback. UI thread only.
    virtual void runPageCommand(CZELCEFView *view, const PageCommandAction &action) = 0;
};

// The one object a page's commands reach the browser through: one method, call. It lives in a
// script world of its own; pages never see it. Published functions in the page's world hand
// their calls to that world by an event on the top document, which only the top frame and
// frames of its origin can reach.
class PageCommandBridge : public QObject {
    Q_OBJECT
public:
    using Receiver
        = std::function<void(const std::string &name, const std::vector<PageArgument> &)>;
    explicit PageCommandBridge(Receiver receiver, QObject *parent = nullptr);

    // A call of the function `name`; each argument is {"s": text}, {"i": whole number} or null.
    // Anything else in a position, or a number that is not a whole 32-bit one, is an empty
    // position.
    Q_INVOKABLE void call(const QString &name, const QJsonArray &arguments);

private:
    Receiver m_receiver;
};

// The arguments of a call as the bridge receives them.
std::vector<PageArgument> pageArgumentsFromJson(const QJsonArray &arguments);

// The script world of the bridge and of its relay.
constexpr quint32 kPageCommandWorld = 7;

// The script that publishes the names on `window` in the page's own world: in every frame, at
// document creation, only when the frame is the top frame or of the top frame's origin. Each
// function returns undefined at once.
QString pageCommandPublishingScript(const std::vector<std::string> &names);
// The relay in the bridge's world of the top frame (with the channel's client library).
QString pageCommandRelayScript();

// Gives page its published functions and its bridge, when [Java] EnableExternalJava is on and a
// name is configured; the bridge is a child of page and hands every call to receiver.
void installPageCommands(
    QWebEnginePage *page, const CZELConfiguration &config, PageCommandBridge::Receiver receiver);

} // namespace zel
