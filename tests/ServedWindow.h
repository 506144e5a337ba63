// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/MessageBus.h"

#include <poll.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace zel::test {

// A window on the message bus that answers copydata records with 1 on a thread of its own, as
// another program's window would, and keeps the last record. The sender may wait on this
// thread.
class ServedWindow {
public:
    explicit ServedWindow(std::string_view className)
        : m_window(platform::MessageWindow::create(className))
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd waiting { m_window->sendDescriptor(), POLLIN, 0 };
                if (::poll(&waiting, 1, 20) > 0)
                    m_window->serveCopyData(
                        [this](uint64_t code,
                            std::span<const std::byte> data) -> std::optional<int64_t> {
                            size = data.size();
                            text = platform::textFromUtf16Buffer(data).value_or("?");
                            this->code = code; // last: the others are complete once it is seen
                            return 1;
                        });
            }
        });
    }
    ~ServedWindow()
    {
        m_stop = true;
        m_thread.join();
    }
    ServedWindow(const ServedWindow &) = delete;
    ServedWindow &operator=(const ServedWindow &) = delete;

    uint64_t handle() const { return m_window->handle(); }

    std::atomic<uint64_t> code { 0 };
    size_t size = 0;
    std::string text;

private:
    std::unique_ptr<platform::MessageWindow> m_window;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

} // namespace zel::test
