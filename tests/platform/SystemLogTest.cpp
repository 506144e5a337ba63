// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemLog.h"

#include "../config/ConfigTestSupport.h"
#include "LogReceiver.h"

#include <gtest/gtest.h>

namespace zel::platform {
namespace {

using test::DatagramReceiver;
using test::parseJournalEntry;

// A Warning entry whose message repeats the TAG and ADDRESS field values, so the tests below can
// check the message and the three fields against the same text on either route.
LogEntry deniedEntry()
{
    LogEntry entry;
    entry.priority = LogPriority::Warning;
    entry.message = "<a-> http://x.example/";
    entry.fields = { { "TAG", "<a->" }, { "STATION", "PC07" }, { "ADDRESS", "http://x.example/" } };
    return entry;
}

// Both socket paths sit inside the test's own directory, so only a DatagramReceiver bound there
// can receive; leaving a path unbound is how a test makes that route missing.
SystemLog::Options optionsIn(const test::TempDir &dir)
{
    SystemLog::Options options;
    options.journalSocket = dir.path() + "journal";
    options.syslogSocket = dir.path() + "syslog";
    return options;
}

TEST(SystemLog, TheJournalGetsEveryFieldAsSent)
{
    test::TempDir dir;
    DatagramReceiver journal(dir.path() + "journal");
    SystemLog log(optionsIn(dir));
    LogEntry entry = deniedEntry();
    // A value with line breaks takes the length-prefixed form and arrives unchanged.
    entry.fields.emplace_back("LIST_ENTRY", "-x\nFORGED=1");
    // A name containing a hyphen is absent from the expected map, so such a field is left out,
    // while valid names arrive with a ZEL_ prefix next to MESSAGE, PRIORITY and SYSLOG_IDENTIFIER;
    // Warning travels as PRIORITY 4.
    entry.fields.emplace_back("bad-name", "left out");

    EXPECT_EQ(log.send(entry), SystemLog::Route::Journal);
    const std::optional<std::string> datagram = journal.receive();
    ASSERT_TRUE(datagram);
    const auto fields = parseJournalEntry(*datagram);
    ASSERT_TRUE(fields) << *datagram;
    const std::map<std::string, std::string> expected {
        { "MESSAGE", "<a-> http://x.example/" },
        { "PRIORITY", "4" },
        { "SYSLOG_IDENTIFIER", "zel" },
        { "ZEL_TAG", "<a->" },
        { "ZEL_STATION", "PC07" },
        { "ZEL_ADDRESS", "http://x.example/" },
        { "ZEL_LIST_ENTRY", "-x\nFORGED=1" },
    };
    EXPECT_EQ(*fields, expected);
}

TEST(SystemLog, WithoutAJournalTheEntryGoesToSyslog)
{
    test::TempDir dir;
    DatagramReceiver syslog(dir.path() + "syslog");
    SystemLog log(optionsIn(dir));

    EXPECT_EQ(log.send(deniedEntry()), SystemLog::Route::Syslog);
    const std::optional<std::string> line = syslog.receive();
    ASSERT_TRUE(line);
    // Under RFC 5424 the PRI is facility times 8 plus severity: 12 is 1 * 8 + 4, the same Warning
    // severity 4 the journal receives. The timestamp and hostname that follow vary, so only this
    // prefix and the tail are compared.
    const std::string prefix = "<12>1 ";
    EXPECT_EQ(line->substr(0, prefix.size()), prefix);
    // The tail holds app-name zel, the process id as procid, msgid history, then one
    // structured-data element whose parameter names are the field names in lower case.
    const std::string tail = " zel " + std::to_string(::getpid())
        + " history [zel@32473 tag=\"<a->\" station=\"PC07\" address=\"http://x.example/\"] "
          "<a-> http://x.example/";
    ASSERT_GE(line->size(), tail.size());
    EXPECT_EQ(line->substr(line->size() - tail.size()), tail);
}

TEST(SystemLog, SyslogEntriesFollowRfc5424)
{
    LogEntry entry;
    entry.priority = LogPriority::Info;
    entry.message = "two\nlines";
    entry.fields = { { "ADDRESS", "http://x/\"q\\]\r\n" }, { "LIST_LINE", "3" } };
    const struct timespec when {
        1706706309, 123456789
    };
    // Traced: the space in the hostname becomes an underscore, and the nanoseconds 123456789 are
    // cut to six digits, 123456, not rounded to 123457. In a parameter value, a quote, a backslash
    // and ] each get a backslash, and CR and LF each become a space. The message's line break also
    // becomes a space.
    EXPECT_EQ(encodeSyslogEntry(entry, "zel", "kiosk 7", 42, "history", "zel@32473", when),
        "<14>1 2024-01-31T13:05:09.123456Z kiosk_7 zel 42 history [zel@32473 "
        "address=\"http://x/\\\"q\\\\\\]  \" list_line=\"3\"] two lines");
    entry.message.clear();
    // An empty hostname and an empty msgid each become the nil value -, and an empty message
    // leaves no space after the closing ].
    EXPECT_EQ(encodeSyslogEntry(entry, "zel", "", 42, "", "zel@32473", when),
        "<14>1 2024-01-31T13:05:09.123456Z - zel 42 - [zel@32473 "
        "address=\"http://x/\\\"q\\\\\\]  \" list_line=\"3\"]");
}

TEST(SystemLog, ABusyJournalDropsEntriesAndTheNextOneCountsThem)
{
    test::TempDir dir;
    DatagramReceiver journal(dir.path() + "journal");
    SystemLog log(optionsIn(dir));

    // Nobody reads: the socket's queue fills, and a send never waits for room.
    int sent = 0;
    // The send that ends this loop is itself a Dropped one, so with the five below the count is 1
    // + 5 = 6. The cap on sent stops the loop if the queue never fills.
    while (log.send(deniedEntry()) == SystemLog::Route::Journal && sent < 100000)
        ++sent;
    ASSERT_LT(sent, 100000) << "the journal's queue never filled";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(log.send(deniedEntry()), SystemLog::Route::Dropped);
    const uint64_t dropped = log.droppedEntries();
    EXPECT_EQ(dropped, 6u);

    // Reading back exactly the datagrams that were sent empties the queue, so the next entry fits
    // and carries ZEL_DROPPED with the count of six.
    for (int i = 0; i < sent; ++i)
        ASSERT_TRUE(journal.receive());
    EXPECT_EQ(log.send(deniedEntry()), SystemLog::Route::Journal);
    const auto fields = parseJournalEntry(*journal.receive());
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->at("ZEL_DROPPED"), std::to_string(dropped));
    // Counted once: the entry after it carries no count.
    EXPECT_EQ(log.send(deniedEntry()), SystemLog::Route::Journal);
    EXPECT_EQ(parseJournalEntry(*journal.receive())->count("ZEL_DROPPED"), 0u);
}

TEST(SystemLog, WithNeitherSocketTheEntryIsCountedAsLost)
{
    test::TempDir dir;
    SystemLog log(optionsIn(dir));
    // With no socket bound at either path the entry is lost and counted. Once a syslog receiver
    // exists, the next entry reports that count as a dropped parameter.
    EXPECT_EQ(log.send(deniedEntry()), SystemLog::Route::Unreachable);
    EXPECT_EQ(log.droppedEntries(), 1u);

    DatagramReceiver syslog(dir.path() + "syslog");
    EXPECT_EQ(log.send(deniedEntry()), SystemLog::Route::Syslog);
    const std::optional<std::string> line = syslog.receive();
    ASSERT_TRUE(line);
    EXPECT_NE(line->find(" dropped=\"1\"]"), std::string::npos) << *line;
}

} // namespace
} // namespace zel::platform
