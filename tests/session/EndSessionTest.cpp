// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/EndSession.h"

#include "platform/SessionEnd.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zel {
namespace {

using namespace std::chrono_literals;

// A helper process of the tests. It ends with its owner object, and with this test program
// should that die first (the parent-death signal), so that none outlives the test.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess() { stop(); }

    // Starts argv; with captureOutput its stdout is a pipe read by readLine, else it is dropped.
    bool start(const std::vector<std::string> &argv, bool captureOutput)
    {
        std::vector<char *> pointers;
        for (const std::string &argument : argv)
            pointers.push_back(const_cast<char *>(argument.c_str()));
        pointers.push_back(nullptr);
        int pipeFds[2] = { -1, -1 };
        if (captureOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0)
            return false;
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            // Output is read through the pipe or dropped (the mock notes every call there).
            ::dup2(captureOutput ? pipeFds[1] : ::open("/dev/null", O_WRONLY), 1);
            ::execv(pointers[0], pointers.data());
            ::_exit(127);
        }
        if (captureOutput) {
            ::close(pipeFds[1]);
            m_output = pipeFds[0];
        }
        return true;
    }

    // The next line of the child's output, waiting up to `timeout`; empty when none came.
    std::string readLine(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string line;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p { m_output, POLLIN, 0 };
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char c = 0;
            if (::read(m_output, &c, 1) != 1)
                return {};
            if (c == '\n')
                return line;
            line += c;
        }
        return {};
    }

    bool running() { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }

    // Asks the child to end, then makes it; always reaps it.
    void stop()
    {
        if (m_output >= 0)
            ::close(m_output);
        m_output = -1;
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) != 0) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
};

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/c7");

// A bus of the test program's own, standing for the system bus: QtDBus connects to the bus
// DBUS_SYSTEM_BUS_ADDRESS names once, at its first use, so one bus serves every test.
class PrivateSystemBus : public testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_daemon.start(
            { ZEL_DBUS_DAEMON, "--session", "--nofork", "--nopidfile", "--print-address=1" },
            true));
        const std::string address = m_daemon.readLine(10s);
        ASSERT_FALSE(address.empty()) << "dbus-daemon gave no address";
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        ASSERT_TRUE(QDBusConnection::systemBus().isConnected());
    }
    void TearDown() override { m_daemon.stop(); }

private:
    ChildProcess m_daemon;
};

bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool logindOnBus()
{
    return QDBusConnection::systemBus().interface()->isServiceRegistered(kLogind).value();
}

// Calls a method of the mock's control interface; returns the reply (an error reply fails the
// test).
QDBusMessage mockCall(const QString &path, const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kLogind, path, kMock, method);
    message.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::systemBus().call(message);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply;
}

std::string text(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? "true" : "false";
    return value.toString().toStdString();
}

// The calls an object of the mock received, as "Method(arg,...)", in order; GetSessionByPID is
// a question, not a request, and left out.
std::vector<std::string> requests(const QString &path)
{
    std::vector<std::string> calls;
    const QDBusMessage reply = mockCall(path, QStringLiteral("GetCalls"), {});
    if (reply.arguments().isEmpty())
        return calls;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong time = 0;
        QString method;
        list.beginStructure();
        list >> time >> method;
        std::string call = method.toStdString() + "(";
        list.beginArray();
        for (bool first = true; !list.atEnd(); first = false) {
            QDBusVariant argument;
            list >> argument;
            call += (first ? "" : ",") + text(argument.variant());
        }
        list.endArray();
        list.endStructure();
        if (method != QStringLiteral("GetSessionByPID"))
            calls.push_back(call + ")");
    }
    list.endArray();
    return calls;
}

// A mock logind on the private bus, fresh for every test, knowing session "c7" of this process.
class EndSession : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_logind.start(
            { ZEL_DBUSMOCK_PYTHON, "-m", "dbusmock", "--template", "logind" }, false));
        ASSERT_TRUE(waitFor([this] { return logindOnBus() || !m_logind.running(); }));
        ASSERT_TRUE(logindOnBus()) << "the mock logind did not start";
        mockCall(kManagerPath, QStringLiteral("AddSession"),
            { QStringLiteral("c7"), QStringLiteral("seat0"),
                QVariant::fromValue(static_cast<quint32>(::getuid())), QStringLiteral("kiosk"),
                true });
        // The template does not know processes: this one belongs to "c7", any other to none
        // (logind's answer for a process outside every session).
        answerSessionByPid(QStringLiteral("if args[0] == %1:\n"
                                          "    ret = dbus.ObjectPath('%2')\n"
                                          "else:\n%3")
                               .arg(::getpid())
                               .arg(kSessionPath, noSessionError()));
        // The mock notes its own set-up calls too.
        mockCall(kManagerPath, QStringLiteral("ClearCalls"), {});
    }

    void TearDown() override
    {
        m_logind.stop();
        // The next test's mock takes the name only once this one's is gone.
        EXPECT_TRUE(waitFor([] { return !logindOnBus(); }));
    }

    static QString noSessionError()
    {
        return QStringLiteral("    raise dbus.exceptions.DBusException('PID does not belong to any "
                              "known session', name='org.freedesktop.login1.NoSessionForPID')\n");
    }

    void answerSessionByPid(const QString &code)
    {
        mockCall(kManagerPath, QStringLiteral("AddMethod"),
            { kManager, QStringLiteral("GetSessionByPID"), QStringLiteral("u"), QStringLiteral("o"),
                code });
    }

    // Every request logind received: "manager:" or "session:" and the call.
    std::vector<std::string> allRequests()
    {
        std::vector<std::string> all;
        for (const std::string &call : requests(kManagerPath))
            all.push_back("manager:" + call);
        for (const std::string &call : requests(kSessionPath))
            all.push_back("session:" + call);
        return all;
    }

    ChildProcess m_logind;
};

struct FlagCase {
    const char *name;
    unsigned flags;
    std::string request;
};

void PrintTo(const FlagCase &c, std::ostream *out)
{
    *out << c.name;
}

class EndSessionFlags : public EndSession, public testing::WithParamInterface<FlagCase> { };

TEST_P(EndSessionFlags, SendsTheMatchingRequest)
{
    EXPECT_TRUE(EndWindowsSession(GetParam().flags));
    EXPECT_EQ(allRequests(), std::vector<std::string> { GetParam().request });
}

INSTANTIATE_TEST_SUITE_P(Logind, EndSessionFlags,
    testing::Values(FlagCase { "LogOff", EWX_LOGOFF, "session:Terminate()" },
        FlagCase { "LogOffForce", EWX_LOGOFF | EWX_FORCE, "session:Terminate()" },
        FlagCase { "Reboot", EWX_REBOOT, "manager:Reboot(true)" },
        FlagCase { "RebootForce", EWX_REBOOT | EWX_FORCE, "manager:Reboot(false)" },
        FlagCase { "PowerOff", EWX_POWEROFF, "manager:PowerOff(true)" },
        FlagCase { "PowerOffForce", EWX_POWEROFF | EWX_FORCE, "manager:PowerOff(false)" },
        FlagCase { "ShutDown", EWX_SHUTDOWN, "manager:PowerOff(true)" },
        FlagCase { "ShutDownForce", EWX_SHUTDOWN | EWX_FORCE, "manager:PowerOff(false)" }),
    [](const testing::TestParamInfo<FlagCase> &info) { return std::string(info.param.name); });

TEST_F(EndSession, LogOffOutsideEverySessionFails)
{
    answerSessionByPid(noSessionError().prepend(QStringLiteral("if True:\n")));

    EXPECT_FALSE(EndWindowsSession(EWX_LOGOFF));
    EXPECT_EQ(allRequests(), std::vector<std::string> {});
}

TEST_F(EndSession, ARefusedRequestFails)
{
    mockCall(kManagerPath, QStringLiteral("AddMethod"),
        { kManager, QStringLiteral("Reboot"), QStringLiteral("b"), QString(),
            QStringLiteral(
                "raise dbus.exceptions.DBusException('Interactive authentication "
                "required.', "
                "name='org.freedesktop.DBus.Error.InteractiveAuthorizationRequired')") });

    EXPECT_FALSE(EndWindowsSession(EWX_REBOOT | EWX_FORCE));
}

TEST_F(EndSession, FailsWithoutLogind)
{
    m_logind.stop();
    ASSERT_TRUE(waitFor([] { return !logindOnBus(); }));

    for (const unsigned flags :
        { unsigned(EWX_LOGOFF), unsigned(EWX_REBOOT), unsigned(EWX_POWEROFF) })
        EXPECT_FALSE(EndWindowsSession(flags)) << flags;
}

} // namespace
} // namespace zel

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new zel::PrivateSystemBus);
    return RUN_ALL_TESTS();
}
