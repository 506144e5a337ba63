// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StopSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <signal.h>
#include <thread>
#include <vector>

namespace zel::platform {
namespace {

class StopSignalPipeTest : public testing::TestWithParam<int> { };

// The process survives each stop signal while the pipe exists and learns of it there.
TEST_P(StopSignalPipeTest, TurnsTheSignalIntoAByteInsteadOfEndingTheProcess)
{
    StopSignalPipe pipe;
    ASSERT_TRUE(pipe.active());
    ASSERT_EQ(::raise(GetParam()), 0);
    EXPECT_EQ(pipe.takeSignals(), std::vector<int> { GetParam() });
    EXPECT_TRUE(pipe.takeSignals().empty());
}

INSTANTIATE_TEST_SUITE_P(Each, StopSignalPipeTest, testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST(StopSignalPipe, KeepsTheOrderAndWaitsWithADeadline)
{
    StopSignalPipe pipe;
    ASSERT_TRUE(pipe.active());
    // Both ends stay out of programs the process starts.
    EXPECT_TRUE(::fcntl(pipe.descriptor(), F_GETFD) & FD_CLOEXEC);

    ::raise(SIGHUP);
    ::raise(SIGTERM);
    ::raise(SIGHUP);
    EXPECT_EQ(pipe.takeSignals(), (std::vector<int> { SIGHUP, SIGTERM, SIGHUP }));

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(pipe.waitForSignal(100), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(90));

    // A signal sent to the process from elsewhere, to whichever thread gets it.
    std::thread sender([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(::getpid(), SIGTERM);
    });
    EXPECT_EQ(pipe.waitForSignal(10000), SIGTERM);
    sender.join();
}

TEST(StopSignalPipe, PutsBackWhatItFoundAndAllowsOneAtATime)
{
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before { };
    ::sigaction(SIGHUP, &ignore, &before);
    {
        StopSignalPipe first;
        ASSERT_TRUE(first.active());
        StopSignalPipe second;
        EXPECT_FALSE(second.active());
        EXPECT_EQ(second.descriptor(), -1);
        // The second one changed nothing: the signal still reaches the first.
        ::raise(SIGINT);
        EXPECT_EQ(first.takeSignals(), std::vector<int> { SIGINT });
    }
    struct sigaction now { };
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    ::sigaction(SIGHUP, &before, nullptr);

    // Once the first has gone, a new one works again.
    StopSignalPipe again;
    EXPECT_TRUE(again.active());
}

} // namespace
} // namespace zel::platform
