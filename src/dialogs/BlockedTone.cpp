// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/BlockedTone.h"

#include "rules/PopupPolicy.h"

#include <QApplication>
#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace zel {

namespace {

// The players are taken from fixed places, never from the search path, so that nobody can put
// a program of that name in front of them.
struct Player {
    const char *program;
    QStringList arguments; // the wave comes on standard input
};

bool soundServerRunning()
{
    if (std::getenv("PULSE_SERVER"))
        return true;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && QFileInfo::exists(QString::fromLocal8Bit(runtime) + "/pulse/native");
}

std::optional<Player> availablePlayer()
{
    if (soundServerRunning() && QFileInfo(QStringLiteral("/usr/bin/paplay")).isExecutable())
        return Player { "/usr/bin/paplay", {} };
    if (QFileInfo::exists(QStringLiteral("/dev/snd"))
        && QFileInfo(QStringLiteral("/usr/bin/aplay")).isExecutable())
        return Player { "/usr/bin/aplay", { QStringLiteral("-q") } };
    return std::nullopt;
}

} // namespace

void playBlockedTone(int hz, int ms)
{
    const std::string wave = toneWave(hz, ms);
    if (wave.empty())
        return;
    const std::optional<Player> player = availablePlayer();
    if (!player) {
        QApplication::beep();
        return;
    }
    auto *process = new QProcess(qApp);
    process->setProgram(QString::fromLatin1(player->program));
    process->setArguments(player->arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                process->deleteLater();
        });
    process->start(QIODevice::WriteOnly);
    process->write(QByteArray(wave.data(), static_cast<qsizetype>(wave.size())));
    process->closeWriteChannel();
    // A player that hangs (a sound server that does not answer) is not left behind.
    constexpr int kGraceMilliseconds = 3000;
    QTimer::singleShot(std::min(ms, 10000) + kGraceMilliseconds, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
}

} // namespace zel
