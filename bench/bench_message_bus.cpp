// SPDX-License-Identifier: GPL-3.0-or-later
// The message bus between processes: a post from sending to reading, a copydata request with
// its answer, and finding a window by class, all in a private runtime folder.
#include "platform/MessageBus.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <thread>

namespace {

using namespace zel::platform;

// A private XDG_RUNTIME_DIR for the whole run, and one window in it.
struct Bus {
    std::string dir;
    std::unique_ptr<MessageWindow> window;

    Bus()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelbench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        window = MessageWindow::create("VUZEDI3");
        if (!window)
            std::abort();
    }
    ~Bus()
    {
        window.reset();
        std::filesystem::remove_all(dir);
    }
};

void BM_PostAndRead(benchmark::State &state)
{
    const Bus bus;
    uint64_t seen = 0;
    for (auto _ : state) {
        if (!PostMessageTo(bus.window->handle(), 32868, 1, 2)) {
            state.SkipWithError("post failed");
            break;
        }
        bus.window->readPosts([&](const PostedMessage &) { ++seen; });
    }
    if (seen != static_cast<uint64_t>(state.iterations()))
        state.SkipWithError("a post was lost");
}
BENCHMARK(BM_PostAndRead)->Unit(benchmark::kMicrosecond);

// The sender waits for the answer, so the window is served by a thread of its own here.
void BM_CopyDataRoundTrip(benchmark::State &state)
{
    const Bus bus;
    std::atomic<bool> stop { false };
    std::thread server([&] {
        while (!stop) {
            pollfd p { bus.window->sendDescriptor(), POLLIN, 0 };
            if (::poll(&p, 1, 20) > 0)
                bus.window->serveCopyData(
                    [](uint64_t, std::span<const std::byte>) { return std::optional<int64_t>(1); });
        }
    });
    const auto text = utf16Buffer("https://example.org/");
    for (auto _ : state) {
        if (!SendCopyData(bus.window->handle(), 1025, text).delivered) {
            state.SkipWithError("no answer");
            break;
        }
    }
    stop = true;
    server.join();
}
BENCHMARK(BM_CopyDataRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_FindWindowByClass(benchmark::State &state)
{
    const Bus bus;
    for (auto _ : state) {
        if (FindWindowByClass("VUZEDI3") != bus.window->handle()) {
            state.SkipWithError("not found");
            break;
        }
        // Drain the probe connections, as the window's owner would.
        bus.window->serveCopyData(
            [](uint64_t, std::span<const std::byte>) { return std::nullopt; });
    }
}
BENCHMARK(BM_FindWindowByClass)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
