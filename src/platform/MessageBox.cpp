// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MessageBox.h"

#include "platform/Environment.h"
#include "platform/SystemLog.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace zel::platform {

namespace {
std::mutex g_presenterMutex;
MessagePresenter g_presenter;
} // namespace

std::string oneLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

MessagePresenter setMessagePresenter(MessagePresenter presenter)
{
    std::lock_guard lock(g_presenterMutex);
    std::swap(g_presenter, presenter);
    return presenter;
}

namespace {

MessageResult present(std::string_view text, MessageIcon icon, MessageButtons buttons)
{
    MessagePresenter presenter;
    {
        std::lock_guard lock(g_presenterMutex);
        presenter = g_presenter;
    }
    if (presenter)
        return presenter(std::string(text), icon, buttons);
    return buttons == MessageButtons::YesNo ? MessageResult::No : MessageResult::Ok;
}

} // namespace

MessageResult showMessageBox(std::string_view text, MessageIcon icon, MessageButtons buttons)
{
    const std::string line = oneLine(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return present(text, icon, buttons);
}

std::string administratorLines(std::string_view text)
{
    std::string out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            out.append(line).append("\n");
        start = end + 1;
    }
    return out;
}

MessageResult reportToAdministrator(std::string_view text, MessageIcon icon)
{
    const std::string lines = administratorLines(text);
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    std::fflush(stderr);
    // One log for the process, opened at the first report.
    static SystemLog log([] {
        SystemLog::Options options = systemLogOptions(processEnvironment());
        options.messageId = "config";
        options.reportUnreachable = false;
        return options;
    }());
    LogEntry entry;
    entry.priority = icon == MessageIcon::Error ? LogPriority::Error : LogPriority::Warning;
    entry.message = lines.empty() ? std::string() : lines.substr(0, lines.size() - 1);
    log.send(entry);
    return present(text, icon, MessageButtons::Ok);
}

std::string systemErrorText(std::string_view what, int errorNumber)
{
    return "ERROR: " + std::string(what) + ":\n\n" + std::strerror(errorNumber) + "\n";
}

} // namespace zel::platform
