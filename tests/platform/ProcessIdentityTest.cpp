// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProcessIdentity.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace zel::platform {
namespace {

TEST(ProcessIdentity, NamesThisRunAndNoOther)
{
    const std::string self = currentProcessIdentity();
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(isProcessIdentityRunning(self));

    // A child that has ended (and been reaped) no longer runs.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    const std::string childIdentity = processIdentity(child);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(childIdentity.empty());
    EXPECT_FALSE(isProcessIdentityRunning(childIdentity));

    // This process id with another start time, or on another boot, is another run.
    const size_t last = self.rfind('/');
    EXPECT_FALSE(isProcessIdentityRunning(self.substr(0, last + 1) + "1"));
    std::string otherBoot = self;
    otherBoot[0] = otherBoot[0] == '0' ? '1' : '0';
    EXPECT_FALSE(isProcessIdentityRunning(otherBoot));
    for (const char *bad : { "", "x", "boot//1", "boot/-3/1", "boot/12x/1" })
        EXPECT_FALSE(isProcessIdentityRunning(bad)) << bad;
}

} // namespace
} // namespace zel::platform
