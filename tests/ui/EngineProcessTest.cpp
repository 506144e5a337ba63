// SPDX-License-Identifier: GPL-3.0-or-later
#include "chromium/EngineProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Args = std::vector<std::string>;

// One table row: the argument vector handed to withoutEngineArguments and the exact vector, in
// order, that it must return; the first element is the program name and every row expects it kept.
struct ArgCase {
    Args in;
    Args out;
};

// Parameterised over ArgCase rows, so each row of the table runs and fails as its own test
// instance under the "Table" prefix.
class ArgumentHygiene : public ::testing::TestWithParam<ArgCase> { };

TEST_P(ArgumentHygiene, RemovesToolkitAndEngineOptions)
{
    // The whole vector is compared, so a dropped argument, an extra one and a change of order all
    // fail.
    EXPECT_EQ(zel::withoutEngineArguments(GetParam().in), GetParam().out);
}

// The last row guards against matching by prefix: "-platforms" begins with "-platform" and
// "-stylex" with "-style", yet both must stay, and so must a lone "-".
INSTANTIATE_TEST_SUITE_P(Table, ArgumentHygiene,
    ::testing::Values(
        // Our own switches, long options and the address stay.
        ArgCase { { "zel", "-ini=/k/ZEL.ini", "--quit-after-load", "-t", "http://a/" },
            { "zel", "-ini=/k/ZEL.ini", "--quit-after-load", "-t", "http://a/" } },
        // Toolkit options with their separate value.
        ArgCase { { "zel", "-platform", "vnc", "http://a/" }, { "zel", "http://a/" } },
        ArgCase { { "zel", "--style", "fusion", "-stylesheet=x.qss", "-reverse" }, { "zel" } },
        ArgCase { { "zel", "-qwindowgeometry", "10x10", "-ini=a" }, { "zel", "-ini=a" } },
        // A value-taking option at the very end.
        ArgCase { { "zel", "-platform" }, { "zel" } },
        // Engine debugging switches wherever they are, in both spellings.
        ArgCase { { "zel", "--remote-debugging-port=9222", "-inspect", "x" }, { "zel", "x" } },
        ArgCase { { "zel", "-remote-debugging-pipe" }, { "zel" } },
        // Everything after the engine separator.
        ArgCase { { "zel", "a", "--webEngineArgs", "--no-sandbox", "b" }, { "zel", "a" } },
        // A plain "-" or a lookalike of an option is not an option.
        ArgCase {
            { "zel", "-", "-platforms", "-stylex" }, { "zel", "-", "-platforms", "-stylex" } }));

TEST(EngineFlags, DebuggingFlagsAreRemovedFromTheEnvironmentText)
{
    // Both debugging flags go, the double space before "-x" does not survive, and the rest keep
    // their order joined by single spaces; an empty text stays empty.
    EXPECT_EQ(zel::withoutDebuggingFlags("--disable-gpu --remote-debugging-port=1 --inspect  -x"),
        "--disable-gpu -x");
    EXPECT_EQ(zel::withoutDebuggingFlags(""), "");
}

TEST(EngineFlags, PrepareCompactsArgvAndCleansTheEnvironment)
{
    // The flags variable is saved first and written back at the end of the test, so later tests in
    // the same process see it as before; an unset variable comes back as an empty string, not
    // unset.
    const char *saved = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const std::string restore = saved ? saved : "";
    setenv("QTWEBENGINE_REMOTE_DEBUGGING", "9222", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --remote-debugging-port=9222", 1);

    std::string a0 = "zel", a1 = "-platform", a2 = "xcb", a3 = "http://x/";
    // Built like a real main() argv, ending in a null pointer; "-platform xcb" is expected to go,
    // so argc drops from 4 to 2 and the null moves up to argv[2].
    char *argv[] = { a0.data(), a1.data(), a2.data(), a3.data(), nullptr };
    int argc = 4;
    zel::prepareEngineProcess(argc, argv);
    ASSERT_EQ(argc, 2);
    EXPECT_STREQ(argv[0], "zel");
    EXPECT_STREQ(argv[1], "http://x/");
    EXPECT_EQ(argv[2], nullptr);
    EXPECT_EQ(std::getenv("QTWEBENGINE_REMOTE_DEBUGGING"), nullptr);
    EXPECT_STREQ(std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--disable-gpu");

    // "--disable-gpu" is already in the variable and appears only once in the expected text, so a
    // flag that is present is not appended a second time, while "--lang=de" is added after it.
    zel::addEngineFlags({ "--disable-gpu", "--lang=de" });
    EXPECT_STREQ(std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--disable-gpu --lang=de");
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", restore.c_str(), 1);
}

} // namespace
