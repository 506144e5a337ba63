// SPDX-License-Identifier: GPL-3.0-or-later
// The override dialog and the override command: the dialog's texts and fields, the digest of
// what is typed, which service each keyword runs, the messages, the slow-down of wrong
// keywords, and that nothing typed reaches stderr.
#include "TestSupport.h"

#include "config/Configuration.h"
#include "dialogs/COverrideDlg.h"
#include "dialogs/OverrideCommand.h"
#include "platform/SessionEnd.h"
#include "rules/KeywordAttempts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

namespace {

using namespace zel;
using namespace zel::test;

// "Halt"'s SHA-256 digest in capitals, as an administrator may store it.
const char *const HaltDigestUpper
    = "0FD998791D6762764AF75DF70EB4ED9AA4A69869C35BB73C52C125F407BA564D";

// Every override keyword gets a known value. Shutdown is the only one stored as a digest; the
// others are plain text. The button texts are set so the dialog test can find them.
CZELConfiguration makeConfig()
{
    CZELConfiguration config { ConfigEnvironment {} };
    config.Dialogs.OkButtonText = "Go";
    config.Dialogs.CancelButtonText = "Back";
    config.Overrides.ExitBrowser = "Leave";
    config.Overrides.Logoff = "Out";
    config.Overrides.Shutdown = HaltDigestUpper;
    config.Overrides.ResetActvityTime = "Idle";
    config.Overrides.ReReadINIFile = "Reload";
    config.Overrides.OpenRegedit = "Hive";
    config.Overrides.DisableFilters = "Op3nUp";
    config.Overrides.ShowAddressBar = "Bar";
    config.Overrides.ClearCookies = "Crumbs";
    return config;
}

// Answers the override dialog the program shows next, as a person would: types the command
// and the modifier, then Return (the default button) or Esc.
void answerNextOverrideDialog(const QString &command, const QString &modifier, bool ok = true)
{
    // Scheduled before the caller opens the dialog, because the dialog's modal loop blocks the
    // caller. The answer then runs inside that loop.
    runSoon([=] {
        QPointer<COverrideDlg> dialog;
        // Polls until the active modal widget is an override dialog, since it opens only after
        // this task is scheduled.
        waitUntil([&] {
            dialog = qobject_cast<COverrideDlg *>(QApplication::activeModalWidget());
            return !dialog.isNull();
        });
        ASSERT_FALSE(dialog.isNull());
        QTest::keyClicks(dialog->commandField(), command);
        QTest::keyClicks(dialog->modifierField(), modifier);
        // Return on the command field activates the default button; Esc rejects the dialog.
        QTest::keyClick(dialog->commandField(), ok ? Qt::Key_Return : Qt::Key_Escape);
    });
}

// The services of a window, each call recorded as a line.
struct Recorder {
    // One line per service call in call order. The tests compare the whole list, so an extra or
    // missing call fails.
    std::vector<std::string> calls;
    // The slow-down runs on a clock of the test's: time passes only when the test says so.
    int64_t now = 0;
    // Reads the recorder's own now, so the slow-down sees only time the test adds by hand.
    KeywordAttempts attempts { [this] { return now; } };

    // The attempts pointer refers back into the recorder, so the recorder must outlive any use of
    // the services returned here.
    OverrideServices services()
    {
        OverrideServices s;
        s.showAbout = [this] { calls.push_back("about"); };
        // Records the reason, and adds " exit" only when leaving the secure desktop is asked for.
        s.closeBrowser = [this](int reason, bool exitSecureDesktop) {
            calls.push_back("close " + std::to_string(reason) + (exitSecureDesktop ? " exit" : ""));
        };
        // Records the flags and always reports success.
        s.endSession = [this](unsigned flags) {
            calls.push_back("end " + std::to_string(flags));
            return true;
        };
        s.reReadIni = [this] { calls.push_back("reread"); };
        s.openSystemTool = [this](OverrideAction tool) {
            calls.push_back(tool == OverrideAction::OpenRegedit ? "tool regedit" : "tool other");
        };
        s.toggleUrlFilter = [this] { calls.push_back("filter"); };
        s.toggleAddressBar = [this] { calls.push_back("address bar"); };
        s.clearCookies = [this] { calls.push_back("cookies"); };
        s.attempts = &attempts;
        return s;
    }
};

struct Outcome {
    OverrideAction action;
    std::string stderrText;
};

// Opens the dialog with no owner and captures stderr for the whole run. The answer is scheduled
// first, because RunOverrideCommand returns only after the dialog closes.
Outcome runOverride(const CZELConfiguration &config, Recorder &recorder, const QString &command,
    const QString &modifier = {}, bool ok = true)
{
    answerNextOverrideDialog(command, modifier, ok);
    testing::internal::CaptureStderr();
    const OverrideAction action = RunOverrideCommand(nullptr, config, recorder.services());
    return { action, testing::internal::GetCapturedStderr() };
}

// Checks the dialog itself: title, on-top flag, labels tied to their fields, hidden command entry,
// button texts, and the digest of what is typed. A second dialog checks the case without on-top
// and with Esc.
TEST(OverrideDialog, TextsFieldsAndTheDigestOfWhatIsTyped)
{
    CZELConfiguration config = makeConfig();
    config.Dialogs.AlwaysOnTop = true;
    COverrideDlg dialog(config);
    EXPECT_EQ(dialog.windowTitle(), "Overrides");
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Each label stands above its field.
    QStringList labels;
    // Each label is paired with its buddy's object name, or nothing if it has none. The list is
    // sorted, so the order findChildren returns does not matter.
    for (QLabel *label : dialog.findChildren<QLabel *>())
        labels << label->text() + " -> " + (label->buddy() ? label->buddy()->objectName() : "");
    labels.sort();
    EXPECT_EQ(labels,
        QStringList({ "Modifier -> OverrideModifier", "Override Command -> OverrideCommand" }));

    EXPECT_EQ(dialog.commandField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.modifierField()->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(dialog.commandField()->text().isEmpty());
    EXPECT_TRUE(dialog.modifierField()->text().isEmpty());
    EXPECT_EQ(dialog.okButton()->text(), "Go");
    EXPECT_TRUE(dialog.okButton()->isDefault());
    EXPECT_EQ(dialog.cancelButton()->text(), "Back");

    // The digest is of the UTF-8 bytes, in lower-case hex.
    dialog.show();
    // Inserted rather than typed, so the non-ASCII text goes in unchanged. The expected digest is
    // of its UTF-8 bytes.
    dialog.commandField()->insert(QString::fromUtf8("Grüße"));
    QTest::keyClicks(dialog.modifierField(), "Force");
    QTest::keyClick(dialog.commandField(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.OverrideCommand(), "Grüße");
    EXPECT_EQ(dialog.OverrideModifier(), "Force");
    EXPECT_EQ(dialog.OverrideCommandHash(),
        "f83e039796c6453a10f5519e39fd113901572316a1a8ea07cb525d2801dfd074");
    // The static digest can be checked against a fixed input without any dialog.
    EXPECT_EQ(COverrideDlg::commandHash("abc"),
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // Built without AlwaysOnTop, so the flag must be absent.
    COverrideDlg plain(makeConfig());
    EXPECT_FALSE(plain.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    plain.show();
    QTest::keyClicks(plain.commandField(), "Leave");
    QTest::keyClick(plain.commandField(), Qt::Key_Escape);
    EXPECT_EQ(plain.result(), QDialog::Rejected);
    // A rejected dialog hands back no command, even though "Leave" was typed.
    EXPECT_TRUE(plain.OverrideCommand().empty());
}

// Each case runs in a fresh recorder, so the calls list holds only that case. The action, the
// calls and stderr are all checked, and stderr may hold the not-found message but none of the
// typed text.
TEST(OverrideCommand, EachKeywordRunsItsServiceAndNothingTypedReachesStderr)
{
    const CZELConfiguration config = makeConfig();
    const std::string notFound = "Override keyword not found";
    const struct {
        const char *command;
        const char *modifier;
        bool ok;
        OverrideAction action;
        std::vector<std::string> calls;
    } cases[] = {
        { "Leave", "", true, OverrideAction::ExitBrowser, { "close 1 exit" } },
        // Stored as its digest in capitals.
        { "Halt", "", true, OverrideAction::Shutdown, { "close 1", "end 8" } },
        { "Halt", "forceRestart", true, OverrideAction::Shutdown, { "close 1", "end 6" } },
        // An unknown modifier records the close reason and ends nothing.
        { "Halt", "later", true, OverrideAction::Shutdown, { "close 1" } },
        { "Out", "Force", true, OverrideAction::Logoff, { "close 1", "end 4" } },
        { "Out", "", true, OverrideAction::Logoff, { "close 1", "end 0" } },
        { "Idle", "15", true, OverrideAction::ResetActvityTime, {} },
        { "Reload", "", true, OverrideAction::ReReadINIFile, { "reread" } },
        { "Hive", "", true, OverrideAction::OpenRegedit, { "tool regedit" } },
        { "Op3nUp", "", true, OverrideAction::DisableFilters, { "filter" } },
        { "Bar", "", true, OverrideAction::ShowAddressBar, { "address bar" } },
        { "Crumbs", "", true, OverrideAction::ClearCookies, { "cookies" } },
        { "ABOUT", "", true, OverrideAction::About, { "about" } },
        { "Nope7", "Force", true, OverrideAction::NotFound, {} },
        { "Leave ", "", true, OverrideAction::NotFound, {} },
        { "", "Force", true, OverrideAction::None, {} },
        { "Leave", "", false, OverrideAction::None, {} },
    };
    for (const auto &c : cases) {
        // The command and modifier appear in the failure output, so a failing case can be found.
        SCOPED_TRACE(std::string(c.command) + " / " + c.modifier);
        Recorder recorder;
        const Outcome outcome = runOverride(config, recorder, c.command, c.modifier, c.ok);
        EXPECT_EQ(outcome.action, c.action);
        EXPECT_EQ(recorder.calls, c.calls);
        // The not-found message appears exactly when the action is NotFound, never for None or for
        // a keyword that ran.
        const bool toldNotFound = outcome.stderrText.find(notFound) != std::string::npos;
        EXPECT_EQ(toldNotFound, c.action == OverrideAction::NotFound) << outcome.stderrText;
        // What was typed and its digest are written nowhere.
        for (const std::string &secret : { std::string(c.command), std::string(c.modifier),
                 COverrideDlg::commandHash(QString::fromUtf8(c.command)) }) {
            // Only strings of four characters or more are looked for; the empty modifier, for one,
            // would match any output.
            if (secret.size() >= 4) {
                EXPECT_EQ(outcome.stderrText.find(secret), std::string::npos) << secret;
            }
        }
    }
}

// Three wrong keywords in a row make the next keyword wait. A refused attempt is neither compared
// nor counted, and "about" is exempt. Once the wait has passed in full, the right keyword runs and
// the count goes back to zero.
TEST(OverrideCommand, QuickAttemptsAfterThreeWrongKeywordsAreRefused)
{
    const CZELConfiguration config = makeConfig();
    Recorder recorder;
    for (const char *wrong : { "Nope1", "Nope2", "Nope3" })
        EXPECT_EQ(runOverride(config, recorder, wrong).action, OverrideAction::NotFound);
    // The clock never moved, so all three failures happened at time 0.
    EXPECT_EQ(recorder.attempts.wrongKeywords(), 3);

    // The right keyword at once: not compared, so nothing runs.
    const Outcome refused = runOverride(config, recorder, "Leave");
    EXPECT_EQ(refused.action, OverrideAction::None);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_NE(refused.stderrText.find(OverrideTooSoonText), std::string::npos);
    EXPECT_EQ(refused.stderrText.find("Override keyword not found"), std::string::npos);
    // The refused attempt did not change the count.
    EXPECT_EQ(recorder.attempts.wrongKeywords(), 3);

    // "about" is no keyword: it neither waits nor counts.
    EXPECT_EQ(runOverride(config, recorder, "about").action, OverrideAction::About);
    EXPECT_EQ(recorder.calls, std::vector<std::string>({ "about" }));

    // After the wait the right keyword runs and starts the count afresh.
    recorder.now += KeywordAttempts::FirstWaitMilliseconds - 1;
    EXPECT_EQ(runOverride(config, recorder, "Leave").action, OverrideAction::None);
    EXPECT_EQ(recorder.calls, std::vector<std::string>({ "about" }));
    // Now exactly FirstWaitMilliseconds have passed, which is enough.
    recorder.now += 1;
    EXPECT_EQ(runOverride(config, recorder, "Leave").action, OverrideAction::ExitBrowser);
    EXPECT_EQ(recorder.calls, std::vector<std::string>({ "about", "close 1 exit" }));
    // A keyword that ran resets the count of wrong keywords.
    EXPECT_EQ(recorder.attempts.wrongKeywords(), 0);
}

// The dialog's owner is deleted while the dialog is open and "Leave" is already typed. The command
// must return None and call no service.
TEST(OverrideCommand, TheOwnerGoingWhileTheDialogIsShownEndsNothing)
{
    const CZELConfiguration config = makeConfig();
    Recorder recorder;
    // Created on the heap because the answer task deletes it.
    auto *owner = new QWidget;
    owner->show();
    // Runs inside the dialog's modal loop, so the owner goes away while RunOverrideCommand is
    // still waiting on the dialog.
    runSoon([owner] {
        waitUntil([] { return qobject_cast<COverrideDlg *>(QApplication::activeModalWidget()); });
        auto *dialog = qobject_cast<COverrideDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->commandField(), "Leave");
        delete owner;
    });
    EXPECT_EQ(RunOverrideCommand(owner, config, recorder.services()), OverrideAction::None);
    EXPECT_TRUE(recorder.calls.empty());
}

} // namespace
