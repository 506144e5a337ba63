// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/HistoryLog.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/Configuration.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF as written, so the tests can compare exact line endings.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// 2024-01-31 13:05:09 UTC
constexpr std::time_t kWhen = 1706706309;

class HistoryLogTest : public ::testing::Test {
protected:
    fs::path dir;
    CZELConfiguration config;
    std::map<std::string, std::string> env { { "STATION", "PC07" }, { "LOGDIR", "/var/x.y" } };
    std::string savedTz;
    bool hadTz = false;

    // TZ is set to UTC0 so the fixed time formats the same on any machine; the old value, or its
    // absence, is saved for TearDown.
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "zel-history-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        if (const char *tz = std::getenv("TZ")) {
            hadTz = true;
            savedTz = tz;
        }
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
        config.Security.WriteHistoryFile = true;
        config.Security.StationEnvironmentVariable = "STATION";
        config.Files.HistoryFile = (dir / "history.txt").string();
    }
    void TearDown() override
    {
        if (hadTz)
            ::setenv("TZ", savedTz.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        fs::remove_all(dir);
    }

    // Each call builds a log with a fixed clock, the "C" locale and a lookup over a copy of env
    // taken at call time. A line reads station, MM/DD/YY, HH:MM:SS, tag and text, separated by
    // tabs and ended by CR LF.
    CHistoryLog log(std::time_t when = kWhen) const
    {
        auto lookup = [env = env](std::string_view name) -> std::optional<std::string> {
            auto it = env.find(std::string(name));
            if (it == env.end())
                return std::nullopt;
            return it->second;
        };
        return CHistoryLog(
            config, [when] { return when; }, lookup, "C");
    }
};

TEST_F(HistoryLogTest, LineFormat)
{
    log().WriteHistoryLine(config.Files.HistoryFile, "http://example.com/", "<t>");
    EXPECT_EQ(readFile(config.Files.HistoryFile),
        "PC07\t01/31/24\t13:05:09\t<t>\thttp://example.com/\r\n");
}

TEST_F(HistoryLogTest, UnsetStationGivesAnEmptyFirstField)
{
    config.Security.StationEnvironmentVariable = "TERMINAL_ID";
    log().WriteHistoryLine(config.Files.HistoryFile, "x", "<t>");
    EXPECT_EQ(readFile(config.Files.HistoryFile), "\t01/31/24\t13:05:09\t<t>\tx\r\n");
}

TEST_F(HistoryLogTest, TimeThatCannotBeFormatted)
{
    log(std::numeric_limits<std::time_t>::max())
        .WriteHistoryLine(config.Files.HistoryFile, "x", "<t>");
    EXPECT_EQ(readFile(config.Files.HistoryFile), "PC07\t??:??\t<t>\tx\r\n");
}

TEST_F(HistoryLogTest, UnknownLocaleFallsBackToC)
{
    const CHistoryLog other(
        config, [] { return kWhen; }, {}, "xx_NOWHERE.UTF-8");
    EXPECT_EQ(other.HistoryTimeText(kWhen), "01/31/24\t13:05:09");
}

TEST_F(HistoryLogTest, LineBreaksCannotStartALineOfTheirOwn)
{
    // Each CR and each LF becomes one space, so the forged second line stays part of the first;
    // tabs are kept.
    log().WriteHistoryLine(
        config.Files.HistoryFile, "title\r\nPC01\t01/01/24\t00:00:00\t<a+>\tx", "<pa>");
    const std::string written = readFile(config.Files.HistoryFile);
    EXPECT_EQ(written.find('\n'), written.size() - 1);
    EXPECT_EQ(
        written, "PC07\t01/31/24\t13:05:09\t<pa>\ttitle  PC01\t01/01/24\t00:00:00\t<a+>\tx\r\n");
}

TEST_F(HistoryLogTest, WrittenOnlyWhenAskedOrForced)
{
    config.Security.WriteHistoryFile = false;
    log().WriteHistoryLine(config.Files.HistoryFile, "x", "<t>");
    EXPECT_FALSE(fs::exists(config.Files.HistoryFile));
    // The fourth argument forces the line even though WriteHistoryFile is off.
    log().WriteHistoryLine(config.Files.HistoryFile, "x", "<d>", true);
    EXPECT_EQ(readFile(config.Files.HistoryFile), "PC07\t01/31/24\t13:05:09\t<d>\tx\r\n");
}

TEST_F(HistoryLogTest, AppendsWithoutTruncating)
{
    std::ofstream(config.Files.HistoryFile, std::ios::binary) << "earlier line\r\n";
    log().WriteHistoryLine(config.Files.HistoryFile, "a", "<t>");
    log().WriteHistoryLine(config.Files.HistoryFile, "b", "<t>");
    EXPECT_EQ(readFile(config.Files.HistoryFile),
        "earlier line\r\nPC07\t01/31/24\t13:05:09\t<t>\ta\r\n"
        "PC07\t01/31/24\t13:05:09\t<t>\tb\r\n");
}

TEST_F(HistoryLogTest, FileNames)
{
    struct Case {
        bool unique;
        const char *configured;
        const char *expected;
    };
    // With unique files on, the station goes before the last "." of the whole configured string,
    // even one in a directory name, and nothing is inserted when there is no ".". %VAR% is
    // expanded from the lookup after the insertion, so the "." inside /var/x.y does not count.
    // Backslashes become slashes, and an unknown variable is left as written.
    const Case cases[] = {
        { false, "/logs/history.txt", "/logs/history.txt" },
        { true, "/logs/history.txt", "/logs/historyPC07.txt" },
        { true, "/logs/history", "/logs/history" }, // no "." at all
        { true, "/logs.d/history", "/logsPC07.d/history" }, // the last "." of the name
        { false, "%LOGDIR%/h.txt", "/var/x.y/h.txt" },
        { true, "%LOGDIR%/history", "/var/x.y/history" }, // inserted before expansion
        { true, "%LOGDIR%\\h.txt", "/var/x.y/hPC07.txt" },
        { false, "%NOSUCH%/h.txt", "%NOSUCH%/h.txt" },
    };
    for (const Case &c : cases) {
        config.Security.UseUniqueHistoryFiles = c.unique;
        EXPECT_EQ(log().historyFileName(c.configured, "PC07"), c.expected) << c.configured;
    }
}

TEST_F(HistoryLogTest, UniqueFileIsWhereTheLineGoes)
{
    config.Security.UseUniqueHistoryFiles = true;
    log().WriteHistoryLine(config.Files.HistoryFile, "x", "<t>");
    EXPECT_FALSE(fs::exists(config.Files.HistoryFile));
    EXPECT_TRUE(fs::exists(dir / "historyPC07.txt"));
}

TEST_F(HistoryLogTest, UnusableNamesFailSilently)
{
    log().WriteHistoryLine("", "x", "<t>");
    log().WriteHistoryLine((dir / "missing" / "h.txt").string(), "x", "<t>");
    // Neither call throws, and the missing directory is not created.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(HistoryLogTest, ALockHeldThroughEveryAttemptDropsTheLine)
{
    // flock locks belong to the open file description, so this separate descriptor blocks the
    // log's own open in the same process.
    const int holder = ::open(config.Files.HistoryFile.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    log().WriteHistoryLine(config.Files.HistoryFile, "dropped", "<t>");
    EXPECT_EQ(readFile(config.Files.HistoryFile), "");
    ::close(holder); // releases the lock
    log().WriteHistoryLine(config.Files.HistoryFile, "kept", "<t>");
    EXPECT_EQ(readFile(config.Files.HistoryFile), "PC07\t01/31/24\t13:05:09\t<t>\tkept\r\n");
}

TEST_F(HistoryLogTest, ConcurrentWritersNeverTearALine)
{
    constexpr int kWriters = 6, kLines = 150;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // Separate processes, each with its own descriptor, so only the file lock can keep their
        // appends apart.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const CHistoryLog writer = log();
            // Long texts make a torn or interleaved line easy to see.
            for (int i = 0; i < kLines; ++i) {
                const std::string text = "w" + std::to_string(w) + "-" + std::to_string(i) + "-"
                    + std::string(2000 + 37 * i, static_cast<char>('a' + w));
                writer.WriteHistoryLine(config.Files.HistoryFile, text, "<t>");
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string written = readFile(config.Files.HistoryFile);
    std::set<std::string> seen;
    size_t start = 0;
    while (start < written.size()) {
        const size_t end = written.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "a line without its end";
        const std::string line = written.substr(start, end - start);
        start = end + 2;
        const std::string head = "PC07\t01/31/24\t13:05:09\t<t>\tw";
        ASSERT_EQ(line.compare(0, head.size(), head), 0) << line.substr(0, 80);
        // Keeps the "w" at the end of the head, so the text starts "w<digit>-".
        const std::string text = line.substr(head.size() - 1);
        // A single digit is enough, since there are at most six writers.
        const int w = text[1] - '0';
        // The search starts at index 3, past "w<digit>-", and finds the dash that ends the line
        // number.
        const size_t dash = text.find('-', 3); // "w<digit>-<line>-..."
        ASSERT_NE(dash, std::string::npos) << text.substr(0, 80);
        const int i = std::stoi(text.substr(3, dash - 3));
        const std::string expected = "w" + std::to_string(w) + "-" + std::to_string(i) + "-"
            + std::string(2000 + 37 * i, static_cast<char>('a' + w));
        ASSERT_EQ(text, expected) << "torn or interleaved line";
        EXPECT_TRUE(seen.insert(text.substr(0, dash)).second) << "line written twice";
    }
    // A line is dropped only when one writer holds the file through all 21 attempts of
    // another; with a pause between attempts that takes a badly stalled writer.
    EXPECT_GE(seen.size(), static_cast<size_t>(kWriters * kLines / 2));
}

} // namespace
} // namespace zel
