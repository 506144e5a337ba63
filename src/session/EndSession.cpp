// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/EndSession.h"

#include "platform/SessionEnd.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QString>
#include <QVariant>

#include <unistd.h>

namespace zel {

namespace {

// The bus name, object path and interfaces of logind that every call here addresses.
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");

// Sends one method call to logind and blocks in bus.call until a reply or an error message comes
// back.
QDBusMessage call(QDBusConnection &bus, const QString &path, const QString &interface,
    const QString &method, const QVariantList &arguments, bool interactive = false)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kLogind, path, interface, method);
    message.setArguments(arguments);
    // Lets polkit ask the user (through the desktop's agent) instead of refusing outright.
    message.setInteractiveAuthorizationAllowed(interactive);
    return bus.call(message);
}

bool accepted(const QDBusMessage &reply)
{
    // An error reply, such as a polkit refusal or an absent logind, has another type and counts as
    // refused.
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool terminateOwnSession(QDBusConnection &bus)
{
    // The PID is sent as a 32-bit unsigned, the D-Bus type logind's GetSessionByPID takes.
    const QDBusMessage reply = call(bus, kManagerPath, kManager, QStringLiteral("GetSessionByPID"),
        { QVariant::fromValue(static_cast<quint32>(::getpid())) });
    if (!accepted(reply) || reply.arguments().size() != 1)
        return false;
    // The reply carries the session's object path; an empty path is taken as no session.
    const QString session = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (session.isEmpty())
        return false;
    // Terminate takes no arguments and goes without interactive authorization.
    return accepted(call(bus, session, kSession, QStringLiteral("Terminate"), {}));
}

} // namespace

bool EndWindowsSession(unsigned flags)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    // The same value is both the method's argument and the message's authorization flag.
    const bool interactive = !(flags & EWX_FORCE);
    // Reboot is checked first, so EWX_REBOOT together with EWX_POWEROFF reboots.
    if (flags & EWX_REBOOT)
        return accepted(call(bus, kManagerPath, kManager, QStringLiteral("Reboot"),
            { QVariant(interactive) }, interactive));
    if (flags & (EWX_POWEROFF | EWX_SHUTDOWN))
        return accepted(call(bus, kManagerPath, kManager, QStringLiteral("PowerOff"),
            { QVariant(interactive) }, interactive));
    // Any other flags, 0 included, end only this process's session.
    return terminateOwnSession(bus);
}

} // namespace zel
