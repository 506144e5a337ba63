// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MessageBox.h"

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

MessageResult showMessageBox(std::string_view text, MessageIcon icon, MessageButtons buttons)
{
    const std::string line = oneLine(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    MessagePresenter presenter;
    {
        std::lock_guard lock(g_presenterMutex);
        presenter = g_presenter;
    }
    if (presenter)
        return presenter(std::string(text), icon, buttons);
    return buttons == MessageButtons::YesNo ? MessageResult::No : MessageResult::Ok;
}

std::string systemErrorText(std::string_view what, int errorNumber)
{
    return "ERROR: " + std::string(what) + ":\n\n" + std::strerror(errorNumber) + "\n";
}

} // namespace zel::platform
