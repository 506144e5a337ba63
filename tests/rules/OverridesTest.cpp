// SPDX-License-Identifier: GPL-3.0-or-later
// The override keywords: which action a typed command stands for, the session-end flags of the
// Logoff and Shutdown modifiers, and the slow-down of wrong keywords.
#include "rules/Overrides.h"
#include "platform/SessionEnd.h"
#include "rules/KeywordAttempts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace zel;

// SHA-256 digests (lower-case hex) of the texts the cases type.
const std::string SecretDigest = "2bb80d537b1da3e38bd30361aa855686bde0eacd7162fef6a25fe97bf527a25b";
const std::string SecretDigestUpper
    = "2BB80D537B1DA3E38BD30361AA855686BDE0EACD7162FEF6A25FE97BF527A25B";
const std::string DigestOfSecretDigestUpper
    = "04cdccef677d971516b392373aecd57314cb183507a054fe6622a82e85f3cb90";
const std::string DigestOfSecretDigest
    = "3d91b58504a6cc3a159005ee7b16c7ae503ca6ac2a6a3c893837083c236b864a";
const std::string LeaveDigest = "fc6e4a408d56be9670c14ee7be21e1a39c93c2df82f7c95975485e90ca6371c3";
const std::string LeaveSpaceDigest
    = "9107e477ca2b140fff75bd612d4a8058fbb1dfade4e7a31fe317172e8cc92ba9";

TEST(Overrides, KeywordsMatchInTableOrderByTextOrDigest)
{
    OverridesKeys keys;
    keys.ExitBrowser = "Leave";
    keys.Logoff = SecretDigestUpper; // stored as the digest of "secret", in capitals
    keys.Shutdown = "Leave"; // the same keyword as ExitBrowser, later in the table
    keys.ReReadINIFile = "about"; // never reachable: "about" is the About box
    keys.ClearCookies = "Crumbs";
    // OpenSysedit .. ShowAddressBar stay empty.

    const struct {
        const char *name;
        std::string command;
        std::string hash;
        OverrideAction action;
    } cases[] = {
        { "nothing typed", "", "", OverrideAction::None },
        { "about in capitals", "ABOUT", "", OverrideAction::About },
        { "about before a key holding it", "about", "", OverrideAction::About },
        { "plain keyword", "Leave", LeaveDigest, OverrideAction::ExitBrowser },
        { "keyword with other letter case", "leave", "", OverrideAction::NotFound },
        { "keyword with a trailing space", "Leave ", LeaveSpaceDigest, OverrideAction::NotFound },
        { "word of an upper-case stored digest", "secret", SecretDigest, OverrideAction::Logoff },
        { "stored digest typed as stored", SecretDigestUpper, DigestOfSecretDigestUpper,
            OverrideAction::Logoff },
        { "stored digest typed in other case", SecretDigest, DigestOfSecretDigest,
            OverrideAction::NotFound },
        { "last key of the table", "Crumbs", "", OverrideAction::ClearCookies },
        // Empty keys never match, not even an empty digest.
        { "unknown word, no digest", "x", "", OverrideAction::NotFound },
    };
    for (const auto &c : cases)
        EXPECT_EQ(MatchOverrideCommand(keys, c.command, c.hash), c.action) << c.name;
}

TEST(Overrides, EachKeyStandsForItsOwnAction)
{
    OverridesKeys keys;
    const struct {
        std::string OverridesKeys::*key;
        OverrideAction action;
    } table[] = {
        { &OverridesKeys::ExitBrowser, OverrideAction::ExitBrowser },
        { &OverridesKeys::Logoff, OverrideAction::Logoff },
        { &OverridesKeys::Shutdown, OverrideAction::Shutdown },
        { &OverridesKeys::ResetActvityTime, OverrideAction::ResetActvityTime },
        { &OverridesKeys::ReReadINIFile, OverrideAction::ReReadINIFile },
        { &OverridesKeys::OpenSysedit, OverrideAction::OpenSysedit },
        { &OverridesKeys::OpenRegedit, OverrideAction::OpenRegedit },
        { &OverridesKeys::OpenExplorer, OverrideAction::OpenExplorer },
        { &OverridesKeys::DisableFilters, OverrideAction::DisableFilters },
        { &OverridesKeys::ShowAddressBar, OverrideAction::ShowAddressBar },
        { &OverridesKeys::ClearCookies, OverrideAction::ClearCookies },
    };
    for (size_t i = 0; i < std::size(table); ++i)
        keys.*table[i].key = "word" + std::to_string(i);
    // The keyword of the address box is no override command.
    keys.OverrideURLKeyword = "url";
    for (size_t i = 0; i < std::size(table); ++i)
        EXPECT_EQ(MatchOverrideCommand(keys, "word" + std::to_string(i), ""), table[i].action) << i;
    EXPECT_EQ(MatchOverrideCommand(keys, "url", ""), OverrideAction::NotFound);

    // With every key empty, nothing matches: no text, no empty digest.
    const OverridesKeys none;
    EXPECT_EQ(MatchOverrideCommand(none, "anything", ""), OverrideAction::NotFound);
    EXPECT_EQ(MatchOverrideCommand(none, "", ""), OverrideAction::None);
}

TEST(Overrides, LogoffAndShutdownModifiers)
{
    const struct {
        OverrideAction action;
        const char *modifier;
        std::optional<unsigned> flags;
    } cases[] = {
        { OverrideAction::Logoff, "", EWX_LOGOFF },
        { OverrideAction::Logoff, "Force", EWX_LOGOFF | EWX_FORCE },
        { OverrideAction::Logoff, "restart", std::nullopt },
        { OverrideAction::Logoff, "force ", std::nullopt },
        { OverrideAction::Shutdown, "", EWX_POWEROFF },
        { OverrideAction::Shutdown, "FORCE", EWX_POWEROFF | EWX_FORCE },
        { OverrideAction::Shutdown, "Restart", EWX_REBOOT },
        { OverrideAction::Shutdown, "forceRestart", EWX_REBOOT | EWX_FORCE },
        { OverrideAction::Shutdown, "force restart", std::nullopt },
        { OverrideAction::Shutdown, "now", std::nullopt },
        { OverrideAction::ExitBrowser, "", std::nullopt },
        { OverrideAction::NotFound, "force", std::nullopt },
    };
    for (const auto &c : cases)
        EXPECT_EQ(OverrideSessionEndFlags(c.action, c.modifier), c.flags)
            << static_cast<int>(c.action) << " '" << c.modifier << "'";
}

TEST(KeywordAttempts, WaitDoublesAfterThreeWrongKeywordsUpToTheCap)
{
    const struct {
        int wrong;
        int64_t wait;
    } cases[] = {
        { 0, 0 },
        { 2, 0 },
        { 3, 1000 },
        { 4, 2000 },
        { 5, 4000 },
        { 8, 32000 },
        { 9, 60000 },
        { 200, 60000 },
    };
    for (const auto &c : cases) {
        KeywordAttempts attempts;
        for (int i = 0; i < c.wrong; ++i)
            attempts.recordWrong(0);
        EXPECT_EQ(attempts.waitMilliseconds(), c.wait) << c.wrong;
    }
}

TEST(KeywordAttempts, AttemptsWhileWaitingAreRefusedAndARightKeywordResets)
{
    enum Kind { Wrong, Right, Refused };
    const struct {
        int64_t now;
        Kind kind;
    } steps[] = {
        { 0, Wrong },
        { 10, Wrong },
        { 20, Wrong }, // the third: the next must wait a second
        { 500, Refused }, // not compared, does not restart the wait
        { 1019, Refused },
        { 1020, Wrong }, // two seconds now
        { 3019, Refused },
        { 3020, Wrong }, // four
        { 7000, Refused },
        { 7020, Right }, // the count starts afresh
        { 7021, Wrong },
        { 7022, Wrong },
        { 7023, Wrong },
        { 7024, Refused },
        { 8023, Right },
        // A time before the last wrong keyword is no way around the wait.
        { 8024, Wrong },
        { 8025, Wrong },
        { 8026, Wrong },
        { -100000, Refused },
    };
    KeywordAttempts attempts;
    for (const auto &step : steps) {
        ASSERT_EQ(attempts.mayTry(step.now), step.kind != Refused) << "at " << step.now;
        if (step.kind == Wrong)
            attempts.recordWrong(step.now);
        else if (step.kind == Right)
            attempts.recordRight();
    }
}

} // namespace
