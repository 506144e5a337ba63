// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ExternalPdfViewer.h"

#include "access/HistoryLog.h"
#include "app/Startup.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "platform/CommandLine.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "rules/PdfViewer.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace zel {

namespace {

// Runs work on a thread of its own while the event loop goes on, with owner's window taking no
// input: the program keeps repainting during a download or while a viewer is open, and no
// click reaches it.
void runAside(QWidget *owner, const std::function<void()> &work)
{
    QPointer<QWidget> window = owner ? owner->window() : nullptr;
    const bool wasEnabled = window && window->isEnabled();
    if (wasEnabled)
        window->setEnabled(false);
    QEventLoop loop;
    std::atomic<bool> done { false };
    std::thread worker([&] {
        work();
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    while (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (wasEnabled && window)
        window->setEnabled(true);
}

// A new empty file "ZEL_XXXXXX" in the temporary folder, or "".
std::string newTemporaryFile()
{
    std::string name = platform::tempFolder() + "ZEL_XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return name;
}

} // namespace

PdfViewerLaunch launchExternalPdfViewer(QWidget *owner, const CZELConfiguration &config,
    SessionState &session, const HistorySink *history, const std::string &source, bool isAddress)
{
    if (config.PDFViewer.PDFViewerPath.empty() || source.empty())
        return PdfViewerLaunch::NotConfigured;

    std::string file = source;
    if (isAddress) {
        file = newTemporaryFile();
        if (file.empty())
            return PdfViewerLaunch::NotConfigured;
        bool downloaded = false;
        std::string error;
        runAside(owner, [&] { downloaded = downloadToFile(source, file, &error); });
        if (!downloaded) {
            std::fprintf(stderr, "%s\n",
                platform::oneLine("ZEL: could not download " + source + ": " + error).c_str());
            std::remove(file.c_str());
            return PdfViewerLaunch::NotConfigured;
        }
        // The download replaced the private file that mkstemp made; it stays private.
        ::chmod(file.c_str(), 0600);
    }

    const std::optional<PdfViewerCommand> command = PdfViewerCommandFor(config, file);
    if (!command)
        return PdfViewerLaunch::NotConfigured;
    if (history)
        history->WriteHistoryLine(config.Files.HistoryFile, command->QuotedFile, "<pv>");

    // Each argument quoted for the split LaunchProgram makes, so that the vector arrives as
    // it is: no shell, no second splitting of the file's name.
    const std::string arguments = platform::joinCommandLine(command->Arguments);
    LaunchOptions options;
    options.waitForExit = command->WaitForExit;
    bool started = false;
    if (command->WaitForExit)
        runAside(owner, [&] { started = LaunchProgram(command->Program, arguments, options); });
    else
        started = LaunchProgram(command->Program, arguments, options);

    if (started) {
        if (command->WaitForExit)
            std::remove(file.c_str());
        else
            session.TempFiles.push_back(file);
        return PdfViewerLaunch::Started;
    }
    if (isAddress)
        std::remove(file.c_str());
    platform::showMessageBox(PdfViewerStartError(config));
    return PdfViewerLaunch::StartFailed;
}

} // namespace zel
