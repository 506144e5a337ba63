// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/HistoryJournal.h"

#include <gtest/gtest.h>

#include "../config/ConfigTestSupport.h"
#include "../platform/LogReceiver.h"
#include "access/FilterList.h"
#include "config/Configuration.h"

namespace zel {
namespace {

// The program's history log with the journal beside it, a journal receiver on a private socket
// and a URL list, as a session has them.
class HistoryJournalTest : public ::testing::Test {
protected:
    // Members are constructed in declaration order: the receiver binds its socket first, the
    // system log is then set up to send to that socket, and the journal and history log are built
    // on top of them.
    test::TempDir dir;
    CZELConfiguration config;
    test::DatagramReceiver journal { dir.path() + "journal" };
    platform::SystemLog systemLog { options() };
    HistoryJournal historyJournal { config, systemLog };
    // The lookup answers only STATION, with "PC07"; every other name is unset.
    CHistoryLog history { config, {}, [](std::string_view name) -> std::optional<std::string> {
                             return name == "STATION" ? std::optional<std::string>("PC07")
                                                      : std::nullopt;
                         } };

    platform::SystemLog::Options options() const
    {
        platform::SystemLog::Options o;
        o.journalSocket = dir.path() + "journal";
        // Names a path in the private directory that this test never creates, so syslog output
        // goes nowhere it could be read.
        o.syslogSocket = dir.path() + "no-syslog";
        return o;
    }

    void SetUp() override
    {
        config.Security.StationEnvironmentVariable = "STATION";
        config.Security.WriteHistoryFile = true;
        config.Security.LogAccess = true;
        config.Security.HistoryToJournal = true;
        config.Files.HistoryFile = dir.path() + "history.txt";
        config.Files.CheckURLFile = dir.path() + "urls.txt";
        auto store = std::make_shared<FilterListStore>();
        store->lists[UrlAccessList] = CompiledFilterList::fromText(
            UrlAccessList, "; the kiosk's list\n-bad.example\n+good.example\n");
        config.FilterLists = store;
        // Attaches the journal, so every line the history log writes is also sent to the receiver.
        history.setJournal(&historyJournal);
    }

    // Builds a new access object per check, using the history log as its sink, and passes the list
    // file name that ZEL_LIST_FILE must carry.
    int check(const std::string &url) const
    {
        return CFileAccess(config, &history)
            .CheckFilterList(UrlAccessList, config.Files.CheckURLFile, url);
    }

    // Returns an empty map on timeout; a datagram that does not parse is kept under "unparsable",
    // so a comparison fails and shows it.
    std::map<std::string, std::string> nextEntry(int timeoutMs = 2000)
    {
        const std::optional<std::string> datagram = journal.receive(timeoutMs);
        if (!datagram)
            return {};
        return test::parseJournalEntry(*datagram).value_or(
            std::map<std::string, std::string> { { "unparsable", *datagram } });
    }
};

TEST_F(HistoryJournalTest, ADecidingListLineTravelsWithTheEntry)
{
    EXPECT_EQ(check("http://bad.example/x"), FilterDeny);
    const std::map<std::string, std::string> denied {
        { "MESSAGE", "<a-> http://bad.example/x" },
        { "PRIORITY", "4" },
        { "SYSLOG_IDENTIFIER", "zel" },
        { "ZEL_TAG", "<a->" },
        { "ZEL_STATION", "PC07" },
        { "ZEL_ADDRESS", "http://bad.example/x" },
        { "ZEL_LIST_FILE", config.Files.CheckURLFile },
        { "ZEL_LIST_LINE", "2" },
        { "ZEL_LIST_ENTRY", "-bad.example" },
    };
    EXPECT_EQ(nextEntry(), denied);

    EXPECT_EQ(check("http://good.example/"), FilterAllow);
    auto allowed = nextEntry();
    EXPECT_EQ(allowed["ZEL_TAG"], "<a+>");
    EXPECT_EQ(allowed["PRIORITY"], "6");
    EXPECT_EQ(allowed["ZEL_LIST_LINE"], "3");

    // No line decided: no list fields.
    check("http://other.example/");
    auto unmatched = nextEntry();
    EXPECT_EQ(unmatched["ZEL_TAG"], "<a*>");
    EXPECT_EQ(unmatched.count("ZEL_LIST_LINE"), 0u);

    // The file log is written as before, beside the journal.
    const std::string file = test::readFile(config.Files.HistoryFile);
    EXPECT_NE(file.find("PC07\t"), std::string::npos);
    EXPECT_NE(file.find("\t<a->\thttp://bad.example/x\r\n"), std::string::npos);
    EXPECT_NE(file.find("\t<a*>\thttp://other.example/\r\n"), std::string::npos);
}

// Cases run one after another against the same receiver; a case that expects no entry waits only
// 200 ms. A journal entry appears only when the history line is written at all and
// HistoryToJournal is on, and the forced "<d>" line reaches the journal as well.
TEST_F(HistoryJournalTest, TheJournalGetsWhatTheFileGetsAndOnlyWithTheKey)
{
    struct Case {
        const char *name;
        bool writeHistory, logAccess, logDenied, toJournal;
        const char *expectedTag; // nullptr: no entry
    };
    const Case cases[] = {
        { "key off", true, true, false, false, nullptr },
        { "history off", false, true, false, true, nullptr },
        { "forced denial line", false, false, true, true, "<d>" },
        { "file and journal", true, true, false, true, "<a->" },
    };
    for (const Case &c : cases) {
        config.Security.WriteHistoryFile = c.writeHistory;
        config.Security.LogAccess = c.logAccess;
        config.Security.LogDeniedAccess = c.logDenied;
        config.Security.HistoryToJournal = c.toJournal;
        check("http://bad.example/");
        auto entry = nextEntry(c.expectedTag ? 2000 : 200);
        if (c.expectedTag)
            EXPECT_EQ(entry["ZEL_TAG"], c.expectedTag) << c.name;
        else
            EXPECT_TRUE(entry.empty()) << c.name;
    }
    // Lines written without a list (the tracking line) carry the address only.
    config.Security.WriteHistoryFile = true;
    // Written directly rather than through a check, so no list decided this line.
    history.WriteHistoryLine(config.Files.HistoryFile, "http://seen.example/", "<t>");
    auto tracked = nextEntry();
    EXPECT_EQ(tracked["MESSAGE"], "<t> http://seen.example/");
    EXPECT_EQ(tracked["ZEL_ADDRESS"], "http://seen.example/");
    EXPECT_EQ(tracked.count("ZEL_LIST_FILE"), 0u);
}

} // namespace
} // namespace zel
