// SPDX-License-Identifier: GPL-3.0-or-later
#include "chromium/PageCommandBridge.h"

#include "config/Configuration.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace zel {

namespace {

// The event the published functions send to the relay. Anyone who can send it on the top
// document (the top frame and frames of its origin) could call the functions as well.
constexpr const char *kEventType = "zel-page-command";
// No command reads more than two positions.
constexpr qsizetype kMaxArguments = 16;

// The returning method asks the relay for the bridge's answer with this event; the relay
// replies with the other one, both within the call.
constexpr const char *kAskType = "zel-page-command-ask";
// The relay dispatches this event on the top document with the bridge's answer as text in detail.
// The published listener, added in the capture phase before the page's scripts run, converts it
// with Number and keeps it only if it is a whole number, else 0.
constexpr const char *kReplyType = "zel-page-command-reply";

// In the page's world, every frame, before any script of the page. A frame of another origin
// than the top frame's gets nothing: reading the top frame's origin throws there.
const char *const PublishingScript = R"JS(
(function (names, type, onExternal, returning, ask, reply) {
    'use strict';
    var allowed = false;
    try {
        allowed = window.top === window
            || (window.origin !== 'null' && window.origin === window.top.origin);
    } catch (e) {
        allowed = false;
    }
    if (!allowed)
        return;
    // The page's own scripts run later: what the functions use is taken now.
    var top = window.top;
    var CommandEvent = window.CustomEvent;
    var AskEvent = window.Event;
    var dispatch = EventTarget.prototype.dispatchEvent;
    var listen = EventTarget.prototype.addEventListener;
    var stringify = JSON.stringify;
    var isInteger = Number.isInteger;
    var toNumber = Number;
    var defineProperty = Object.defineProperty;
    var holder = onExternal ? {} : window;
    var answer = 0;
    if (returning !== '') {
        try {
            listen.call(top.document, reply, function (event) {
                var value = toNumber(event.detail);
                answer = isInteger(value) ? value : 0;
            }, true);
        } catch (e) {
        }
    }
    // Text, a whole number of 32 bits, or an empty position for anything else.
    function kind(value) {
        if (typeof value === 'string')
            return { s: value };
        if (typeof value === 'number' && isInteger(value) && value >= -2147483648
                && value <= 2147483647 && !(value === 0 && 1 / value < 0))
            return { i: value };
        return null;
    }
    function returningCommand() {
        answer = 0;
        try {
            dispatch.call(top.document, new AskEvent(ask));
        } catch (e) {
        }
        return answer;
    }
    names.forEach(function (name) {
        var command = name === returning ? returningCommand : function () {
            var args = [];
            for (var i = 0; i < arguments.length; ++i)
                args[i] = kind(arguments[i]);
            try {
                dispatch.call(top.document, new CommandEvent(type,
                    { detail: stringify({ name: name, args: args }) }));
            } catch (e) {
            }
        };
        try {
            defineProperty(command, 'name', { value: name });
            defineProperty(holder, name,
                { value: command, writable: true, enumerable: true, configurable: true });
        } catch (e) {
            // A name the window cannot take (an unforgeable property) publishes nothing.
        }
    });
    if (onExternal) {
        try {
            defineProperty(window, 'external',
                { value: holder, writable: true, enumerable: true, configurable: true });
        } catch (e) {
        }
    }
})(%1, %2, %3, %4, %5, %6);
)JS";

// In the bridge's world of the top frame: takes the events and calls the bridge, keeping calls
// made before the channel is up until it is. With an ask event type it also replies to the
// returning method with the bridge's answer as the channel last mirrored it (0 before then).
const char *const RelayScript = R"JS(
(function (type, ask, reply) {
    var bridge = null, pending = [];
    function connect() {
        if (bridge !== null || typeof qt === 'undefined' || !qt.webChannelTransport)
            return;
        bridge = false;
        new QWebChannel(qt.webChannelTransport, function (channel) {
            bridge = channel.objects.zelPage;
            pending.forEach(function (p) { bridge.call(p.name, p.args); });
            pending = [];
        });
    }
    document.addEventListener(type, function (event) {
        var message;
        try {
            message = JSON.parse(String(event.detail));
        } catch (e) {
            return;
        }
        if (!message || typeof message.name !== 'string' || !Array.isArray(message.args))
            return;
        if (bridge)
            bridge.call(message.name, message.args);
        else
            pending.push({ name: message.name, args: message.args });
        connect();
    }, true);
    if (ask !== '') {
        document.addEventListener(ask, function () {
            var value = bridge ? (bridge.answer | 0) : 0;
            document.dispatchEvent(new CustomEvent(reply, { detail: String(value) }));
        }, true);
    }
    connect();
    document.addEventListener('DOMContentLoaded', connect);
})(%1, %2, %3);
)JS";

// Turns one value into its JSON literal for splicing into a script. It wraps the value in a
// one-element array because QJsonDocument serialises only arrays and objects, then drops the
// brackets. Example: the boolean true becomes the text true; a string becomes a quoted, escaped
// JSON string.
QString jsonText(const QJsonValue &value)
{
    const QByteArray json = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    // Compact output has no whitespace, so only the leading '[' and trailing ']' are cut.
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

} // namespace

PageCommandBridge::PageCommandBridge(Receiver receiver, QObject *parent)
    : QObject(parent)
    , m_receiver(std::move(receiver))
{
}

// With no receiver, calls are dropped. Otherwise the arguments are normalised by
// pageArgumentsFromJson, with its cap of 16 positions.
void PageCommandBridge::call(const QString &name, const QJsonArray &arguments)
{
    if (m_receiver)
        m_receiver(name.toStdString(), pageArgumentsFromJson(arguments));
}

// The source is read at once, so answer is current before the first tick. After that a timer, a
// child of the bridge that goes with it, reads it every 1000 ms.
void PageCommandBridge::setAnswerSource(std::function<int()> source)
{
    m_answerSource = std::move(source);
    refreshAnswer();
    auto *timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &PageCommandBridge::refreshAnswer);
    timer->start();
}

void PageCommandBridge::refreshAnswer()
{
    // Without a source the answer is 0.
    const int answer = m_answerSource ? m_answerSource() : 0;
    // The signal fires only on a change, so the channel mirrors only real changes. Example: a
    // countdown read as 5 then 5 emits nothing; 5 then 4 emits once.
    if (answer == m_answer)
        return;
    m_answer = answer;
    Q_EMIT answerChanged();
}

// The caller is checked first: a refused caller is reported even when the decision would have
// matched nothing.
bool pageCommandRuns(bool callerAllowed, const PageCommandDecision &decision)
{
    if (!callerAllowed) {
        std::fprintf(stderr,
            "ZEL: a page command was refused: the page's address did not pass the access "
            "decision\n");
        return false;
    }
    // Only Run reaches the final return true. Every other outcome returns false, and only Refused
    // prints its reason.
    switch (decision.Outcome) {
    case PageCommandOutcome::NoMatch:
    case PageCommandOutcome::Nothing:
        return false;
    case PageCommandOutcome::Refused:
        std::fprintf(stderr, "ZEL: %s\n", decision.Refusal.c_str());
        return false;
    case PageCommandOutcome::Run:
        break;
    }
    return true;
}

std::vector<PageArgument> pageArgumentsFromJson(const QJsonArray &arguments)
{
    std::vector<PageArgument> read;
    // At most kMaxArguments (16) positions are read. Example: a call with 20 arguments yields 16.
    for (qsizetype i = 0; i < arguments.size() && i < kMaxArguments; ++i) {
        // A position that is not an object (null, a bare number or a string) becomes an empty
        // object, matches neither key and becomes an empty position.
        const QJsonObject argument = arguments.at(i).toObject();
        const QJsonValue text = argument.value(QLatin1String("s"));
        const QJsonValue number = argument.value(QLatin1String("i"));
        // If an object has both "s" and "i", the text wins.
        if (text.isString()) {
            read.push_back(PageArgument::text(text.toString().toStdString()));
            continue;
        }
        // JSON numbers arrive as doubles, so the whole-number and range tests follow.
        if (number.isDouble()) {
            const double value = number.toDouble();
            // The trunc comparison rejects fractions and NaN, and the range test runs before the
            // cast so it cannot overflow. Examples: 3.5, 2147483648 and Infinity each become empty
            // positions; -7 becomes the number -7.
            if (std::trunc(value) == value && value >= INT32_MIN && value <= INT32_MAX) {
                read.push_back(PageArgument::number(static_cast<int32_t>(value)));
                continue;
            }
        }
        // The empty position is kept so later arguments keep their indexes.
        read.push_back(PageArgument {});
    }
    return read;
}

// The six markers get the names as a JSON array and the event type, OnExternal flag, returning
// name, ask type and reply type as JSON literals. Names thus reach the script as quoted strings.
// The multi-argument arg fills all markers in one pass, so a name containing a marker such as %2
// is not substituted again.
QString pageCommandPublishingScript(const PageCommandPublishing &publishing)
{
    QJsonArray list;
    for (const std::string &name : publishing.Names)
        list.append(QString::fromStdString(name));
    // A compact array of the configured names, for example ["Foo","Bar"].
    const QByteArray json = QJsonDocument(list).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(PublishingScript)
        .arg(QString::fromUtf8(json), jsonText(QLatin1String(kEventType)),
            jsonText(publishing.OnExternal),
            jsonText(QString::fromStdString(publishing.ReturningName)),
            jsonText(QLatin1String(kAskType)), jsonText(QLatin1String(kReplyType)));
}

// Functions on window with no returning method, since the defaults of PageCommandPublishing apply.
QString pageCommandPublishingScript(const std::vector<std::string> &names)
{
    PageCommandPublishing publishing;
    publishing.Names = names;
    return pageCommandPublishingScript(publishing);
}

namespace {

// The WebChannel client library is put ahead of the relay, so QWebChannel is defined in the same
// world. If the resource cannot be opened, only the relay text remains.
QString relayScript(bool answers)
{
    // Qt WebChannel ships its client library as a resource of the library itself.
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString source;
    if (library.open(QIODevice::ReadOnly))
        source = QString::fromUtf8(library.readAll());
    // Without answers, the ask type is passed as an empty string, so the relay adds no ask
    // listener.
    return source + QLatin1Char('\n')
        + QString::fromLatin1(RelayScript)
              .arg(jsonText(QLatin1String(kEventType)),
                  jsonText(answers ? QLatin1String(kAskType) : QLatin1String("")),
                  jsonText(QLatin1String(kReplyType)));
}

} // namespace

// The relay without the answering listener.
QString pageCommandRelayScript()
{
    return relayScript(false);
}

PageCommandBridge *installPageCommands(QWebEnginePage *page,
    const PageCommandPublishing &publishing, PageCommandBridge::Receiver receiver)
{
    // With no names, no script is injected and no channel is created; callers get null.
    if (publishing.Names.empty())
        return nullptr;

    QWebEngineScript published;
    published.setName(QStringLiteral("zel-page-commands"));
    // Injected at document creation in the page's own world, before any page script, so the
    // functions and the built-ins they capture are in place first.
    published.setInjectionPoint(QWebEngineScript::DocumentCreation);
    published.setWorldId(QWebEngineScript::MainWorld);
    // Runs in every frame; the script itself returns early in frames that are neither the top
    // frame nor of its origin.
    published.setRunsOnSubFrames(true);
    published.setSourceCode(pageCommandPublishingScript(publishing));
    page->scripts().insert(published);

    QWebEngineScript relay;
    relay.setName(QStringLiteral("zel-page-command-relay"));
    relay.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The relay lives in the bridge's separate world and only in the top frame, where the
    // published functions dispatch their events on the top document.
    relay.setWorldId(kPageCommandWorld);
    relay.setRunsOnSubFrames(false);
    relay.setSourceCode(relayScript(!publishing.ReturningName.empty()));
    page->scripts().insert(relay);

    // The channel is a child of the page and the bridge a child of the channel, so both go when
    // the page does.
    auto *channel = new QWebChannel(page);
    auto *bridge = new PageCommandBridge(std::move(receiver), channel);
    // This name must match channel.objects.zelPage in the relay.
    channel->registerObject(QStringLiteral("zelPage"), bridge);
    // Bound to kPageCommandWorld, so qt.webChannelTransport exists only in the relay's world and
    // not in the page's.
    page->setWebChannel(channel, kPageCommandWorld);
    return bridge;
}

// Functions on window with no returning method. When publishedPageCommandNames gives no names,
// nothing is installed and the null bridge is discarded.
void installPageCommands(
    QWebEnginePage *page, const CZELConfiguration &config, PageCommandBridge::Receiver receiver)
{
    PageCommandPublishing publishing;
    publishing.Names = publishedPageCommandNames(config);
    installPageCommands(page, publishing, std::move(receiver));
}

} // namespace zel
