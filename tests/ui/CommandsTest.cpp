// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's commands: accelerators on both key paths, the drop-down menus after pruning, the
// open-address dialog, the favorites menu, Cut/Copy/Paste on the address box, and page text
// that keeps its "&".
#include "TestSupport.h"

#include "bars/CAddressBox.h"
#include "bars/FrameBars.h"

#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "config/Configuration.h"
#include "dialogs/COpenDlg.h"
#include "dialogs/WidgetText.h"
#include "frame/CMainFrame.h"
#include "rules/Commands.h"
#include "rules/Favorites.h"
#include "tabs/CZELView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWebEngineView>

namespace {

using namespace zel;
using namespace zel::test;

// Sends a matching press and release straight to target with QApplication::sendEvent, so both are
// delivered before the call returns, without the window system in between. Any work the frame
// queues in reply still waits for the event loop, which is why callers follow with settle() or
// waitUntil().
void press(QWidget *target, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &down);
    QApplication::sendEvent(target, &up);
}

// The texts of a menu's entries: "-" for a separator, "Title[...]" for a sub-menu.
QString describe(const QMenu *menu)
{
    // Recurses into sub-menus, so nesting shows as brackets. A menu holding "Normal", a separator
    // and a sub-menu "Zoom" with "In" gives "Normal|-|Zoom[In]", and an empty sub-menu gives
    // "Name[]".
    QStringList parts;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator())
            parts << QStringLiteral("-");
        else if (action->menu())
            parts << action->text() + '[' + describe(action->menu()) + ']';
        else
            parts << action->text();
    }
    // The joined form lets a test compare a whole menu as one string, or split it back on "|" as
    // the favorites test does.
    return parts.join(QLatin1Char('|'));
}

// Depth-first search by the command id each action keeps in data(). A sub-menu is searched before
// its own action is checked, so a nested match is returned first. Gives nullptr when nothing
// matches.
QAction *actionFor(const QMenu *menu, int id)
{
    for (QAction *action : menu->actions()) {
        if (action->menu())
            if (QAction *inner = actionFor(action->menu(), id))
                return inner;
        // Separators are passed over even when their data equals id.
        if (action->data().toInt() == id && !action->isSeparator())
            return action;
    }
    return nullptr;
}

// A stand-in for the address box of the bars: an editor the frame finds by its name.
// The text field of the frame's address box.
QLineEdit *addAddressBox(CMainFrame *frame)
{
    // Either link may be absent: a frame without bars, or bars without an address box, gives
    // nullptr.
    CAddressBox *box = frame->bars() ? frame->bars()->addressBox() : nullptr;
    return box ? box->lineEdit() : nullptr;
}

// Closes (and records) every modal dialog that comes up, so that a test that expects none
// never hangs on one.
struct ModalWatch {
    // A member, so it stops when the watch is destroyed at the end of its scope, and the lambda
    // capturing this cannot run after that.
    QTimer timer;
    int seen = 0;
    ModalWatch()
    {
        // A modal dialog's own event loop still fires timers, so the watch runs while the command
        // blocks inside exec().
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // Ticks with no modal widget up count nothing.
            if (QWidget *modal = QApplication::activeModalWidget()) {
                ++seen;
                modal->close();
            }
        });
        timer.start();
    }
};

// Under the multithreaded loop, Ctrl+T typed in the page is answered by the view's table alone, so
// the count goes 1 to 2, not 1 to 3. Ctrl+T in the address box goes to the frame, so 2 to 3.
// Ctrl+W typed in the page leaves 3, since only the frame's table holds it.
TEST(Accelerators, WithTheMultithreadedLoopAPageKeyRunsOnceAndKeysOutsideThePageAreTheFrames)
{
    Session session("[Browser]\nMultithreadedMessageLoop=TRUE\n");
    CMainFrame *frame = session.openFrame();
    QLineEdit *address = addAddressBox(frame);
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, QUrl("about:blank")));
    // The focus proxy is the widget that takes the page's keystrokes, so keys sent to it act as
    // typing in the page.
    QWidget *input = view->browser()->focusProxy();
    ASSERT_NE(input, nullptr);

    // Typed into the page: the view's key table, not the frame as well.
    press(input, Qt::Key_T, Qt::ControlModifier);
    settle();
    EXPECT_EQ(frame->tabHost()->tabCount(), 2);
    // Outside the page the frame's table decides; Ctrl+W is only the frame's.
    press(address, Qt::Key_T, Qt::ControlModifier);
    settle();
    EXPECT_EQ(frame->tabHost()->tabCount(), 3);
    press(input, Qt::Key_W, Qt::ControlModifier);
    settle();
    EXPECT_EQ(frame->tabHost()->tabCount(), 3);
}

// Under the single-threaded loop, keys typed in the page reach the frame's table, and each is
// expected to run its command exactly once.
TEST(Accelerators, WithTheSingleThreadedLoopTheFrameRunsEachKeyOnce)
{
    Session session("[Browser]\nMultithreadedMessageLoop=FALSE\nEnableTheaterMode="
                    "TRUE\nDisableTabClose=FALSE\n");
    CMainFrame *frame = session.openFrame();
    frame->show();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, QUrl("about:blank")));
    QWidget *input = view->browser()->focusProxy();
    ASSERT_NE(input, nullptr);

    press(input, Qt::Key_T, Qt::ControlModifier);
    settle();
    EXPECT_EQ(frame->tabHost()->tabCount(), 2);
    // Another modifier held: not the accelerator.
    press(input, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(frame->tabHost()->tabCount(), 2);

    // After Ctrl+T the active view is the new tab, whose browser may not have a focus proxy yet.
    // The assignment inside the condition keeps the latest proxy until it is non-null.
    CZELCEFView *active = frame->activeView();
    QWidget *activeInput = active->browser()->focusProxy();
    ASSERT_TRUE(waitUntil([&] { return (activeInput = active->browser()->focusProxy()); }));
    press(activeInput, Qt::Key_Equal, Qt::ControlModifier);
    settle();
    // 112 is one step in from 100; Ctrl+0 goes back to 100.
    EXPECT_EQ(active->zoomPercent(), 112);
    press(activeInput, Qt::Key_0, Qt::ControlModifier);
    settle();
    EXPECT_EQ(active->zoomPercent(), 100);

    // F11 toggles once per key, not once for the view and once for the frame.
    press(activeInput, Qt::Key_F11, Qt::NoModifier);
    settle();
    EXPECT_TRUE(frame->theaterMode());
    press(activeInput, Qt::Key_F11, Qt::NoModifier);
    settle();
    EXPECT_FALSE(frame->theaterMode());

    // Closes the tab Ctrl+T opened: 2 tabs become 1.
    press(activeInput, Qt::Key_W, Qt::ControlModifier);
    settle();
    EXPECT_EQ(frame->tabHost()->tabCount(), 1);
}

// name becomes the test's suffix; ini is appended to the [Browser] section after the loop setting,
// so it may open further sections.
struct RemovedCase {
    const char *name;
    const char *ini;
};

class RemovedCommands : public ::testing::TestWithParam<RemovedCase> { };

// Keys of commands the configuration removed open nothing, on both key paths.
TEST_P(RemovedCommands, KeysOpenNothing)
{
    // Each case runs under both loops, each time with a fresh Session and frame.
    for (const char *loop : { "TRUE", "FALSE" }) {
        Session session(
            std::string("[Browser]\nMultithreadedMessageLoop=") + loop + "\n" + GetParam().ini);
        CMainFrame *frame = session.openFrame();
        CZELCEFView *view = frame->activeView();
        ASSERT_TRUE(session.load(view, QUrl("about:blank")));
        QWidget *input = view->browser()->focusProxy();
        // Made after the page has loaded, so only dialogs brought up by the keys below are
        // counted.
        ModalWatch modals;
        press(input, Qt::Key_T, Qt::ControlModifier);
        press(input, Qt::Key_O, Qt::ControlModifier);
        press(input, Qt::Key_L, Qt::ControlModifier);
        press(input, Qt::Key_F, Qt::ControlModifier);
        // Two rounds, so work queued by the first round also runs before the checks.
        settle();
        settle();
        EXPECT_EQ(frame->tabHost()->tabCount(), 1) << loop;
        EXPECT_EQ(modals.seen, 0) << loop;
        // Also catches a non-modal dialog parented under the view, which the watch would not see.
        EXPECT_EQ(view->findChildren<QDialog *>().size(), 0) << loop;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RemovedCommands,
    ::testing::Values(
        RemovedCase { "EmptyCaptions", "MapOpenToAddressBar=FALSE\n[Buttons]\nNewTab=\nFind=\n" },
        RemovedCase { "DisableNewTab",
            "DisableNewTab=TRUE\nMapOpenToAddressBar=FALSE\n"
            "[Buttons]\nFind=\n[MenuItems]\nAppOpen=\n" }),
    [](const auto &info) { return std::string(info.param.name); });

// Ctrl+L and Ctrl+O both move focus to the address box and select all of its text, and no dialog
// appears.
TEST(OpenCommand, MappedToTheAddressBoxItOnlyFocusesIt)
{
    Session session("[Browser]\nMultithreadedMessageLoop=FALSE\n[MenuItems]\nAppOpen=Open\n");
    CMainFrame *frame = session.openFrame();
    QLineEdit *address = addAddressBox(frame);
    // Text is set first, because with an empty box selectedText() == text() would hold without any
    // selection.
    address->setText(QStringLiteral("http://typed.example/"));
    frame->show();
    frame->activateWindow();
    // Focus changes only take effect in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, QUrl("about:blank")));
    view->browser()->setFocus();
    ModalWatch modals;
    for (int key : { Qt::Key_L, Qt::Key_O }) {
        view->browser()->setFocus();
        // Focus goes back to the page each round, so the second key's move to the address box is
        // seen afresh.
        ASSERT_TRUE(waitUntil([&] { return !address->hasFocus(); }));
        press(view->browser()->focusProxy(), key, Qt::ControlModifier);
        EXPECT_TRUE(waitUntil([&] { return address->hasFocus(); }));
        EXPECT_EQ(address->selectedText(), address->text());
    }
    EXPECT_EQ(modals.seen, 0);
}

TEST(OpenCommand, TheDialogOpensTheAddressInTheActiveView)
{
    TestServer server;
    server.page("/opened.html", "<html><title>Opened</title></html>");
    Session session("[Browser]\nMapOpenToAddressBar=FALSE\n[MenuItems]\nAppOpen=Open\n"
                    "[Dialogs]\nOkButtonText=Go\nCancelButtonText=Back\n");
    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, QUrl("about:blank")));

    bool checked = false;
    // The dialog is modal, so OnCommand blocks in its loop; runSoon's lambda runs inside that
    // loop. checked stays false if the lambda had not run by the time OnCommand returned. An
    // ASSERT in the lambda returns from the lambda only.
    runSoon([&] {
        QPointer<COpenDlg> dialog;
        waitUntil([&] {
            dialog = qobject_cast<COpenDlg *>(QApplication::activeModalWidget());
            return !dialog.isNull();
        });
        ASSERT_FALSE(dialog.isNull());
        // Title from the AppOpen caption; button texts from the [Dialogs] section.
        EXPECT_EQ(dialog->windowTitle(), "Open");
        EXPECT_EQ(dialog->okButton()->text(), "Go");
        EXPECT_EQ(dialog->cancelButton()->text(), "Back");
        EXPECT_TRUE(dialog->okButton()->isDefault());
        EXPECT_EQ(dialog->findChild<QLabel *>()->text(),
            "Type the Internet Address of a Document to open.");
        EXPECT_EQ(dialog->addressField()->text(), "");
        QTest::keyClicks(dialog->addressField(), server.url("/opened.html").toString());
        // Return activates the default button, "Go", which accepts and loads the typed address.
        QTest::keyClick(dialog->addressField(), Qt::Key_Return);
        checked = true;
    });
    frame->OnCommand(CommandId::Open);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(waitUntil([&] { return view->title() == "Opened"; }));

    // Cancel: nothing is opened.
    server.clearRequests();
    runSoon([&] {
        QPointer<COpenDlg> dialog;
        waitUntil([&] {
            dialog = qobject_cast<COpenDlg *>(QApplication::activeModalWidget());
            return !dialog.isNull();
        });
        ASSERT_FALSE(dialog.isNull());
        QTest::keyClicks(dialog->addressField(), server.url("/opened.html").toString());
        // Escape rejects the dialog, so the typed address must not be fetched.
        QTest::keyClick(dialog->addressField(), Qt::Key_Escape);
    });
    frame->OnCommand(CommandId::Open);
    settle();
    EXPECT_FALSE(server.wasRequested("/opened.html"));
}

// AppSeparator2=FALSE drops a separator and the empty AppZoomDecrease caption drops zoom-out from
// the Zoom sub-menu; the expected string pins the pruned result, including "..." and the key text
// after the Open caption.
TEST(DropDownMenus, ApplicationMenuAfterPruningRunsItsCommands)
{
    Session session("[MenuItems]\nAppOpen=Open\nAppSeparator2=FALSE\nAppZoomDecrease=\n");
    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, QUrl("about:blank")));

    // The caller owns the returned menu; unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(frame->dropDownMenu(CommandId::AppMenu));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(describe(menu.get()),
        "New Tab (IE)\tCtrl+I|Open...\tCtrl-O|Print...\tCtrl-P|Print Preview...|"
        "Zoom[Normal|Zoom In]|-|Policy...");
    // New Tab (IE) is the window's command, in a Chromium tab too; Properties is an IE tab's.
    EXPECT_TRUE(actionFor(menu.get(), CommandId::NewIETab)->isEnabled());
    actionFor(menu.get(), CommandId::ZoomIn)->trigger();
    EXPECT_EQ(view->zoomPercent(), 112);

    std::unique_ptr<QMenu> zoom(frame->dropDownMenu(CommandId::ZoomMenu));
    EXPECT_EQ(describe(zoom.get()), "Normal|Zoom In|Zooms Out");
    actionFor(zoom.get(), CommandId::ZoomNormal)->trigger();
    EXPECT_EQ(view->zoomPercent(), 100);
    std::unique_ptr<QMenu> siteLog(frame->dropDownMenu(CommandId::JotterMenu));
    EXPECT_EQ(describe(siteLog.get()), "&Mark Site\tCtrl-M|Go to my &jotter\tCtrl-E");
    // A command with no drop-down gives nullptr.
    EXPECT_EQ(frame->dropDownMenu(CommandId::Back), nullptr);
}

TEST(DropDownMenus, FavoritesMenuShowsNamesAsWrittenAndOpensEntries)
{
    TestServer server;
    server.page("/fav.html", "<html><title>Favorite</title></html>");
    Session session;
    // The desktop entry's Exec line creates this file, so its appearance shows the program was
    // started.
    const QString marker = session.dir() + "/started";
    QDir(session.dir()).mkpath(QStringLiteral("Favorites/Folder"));
    QDir(session.dir()).mkpath(QStringLiteral("Favorites/Empty"));
    // A name with "&": the menu must show "Q&&A" so the ampersand is drawn and not taken as a
    // mnemonic.
    session.writeFile("Favorites/Q&A.url",
        "[InternetShortcut]\nURL=" + server.url("/fav.html").toEncoded() + "\n");
    session.writeFile("Favorites/Folder/Inner.url", "[InternetShortcut]\nURL=http://inner/\n");
    session.writeFile("Favorites/Tool.desktop",
        "[Desktop Entry]\nType=Application\nName=Tool\nExec=touch " + marker.toUtf8() + "\n");
    // The engine keeps only a pointer to this local manager; it is set back to nullptr at the end,
    // before favorites is destroyed.
    CFavoritesManager favorites;
    ASSERT_TRUE(favorites.Load(session.config()));
    session.engine().setFavorites(&favorites);

    CMainFrame *frame = session.openFrame();
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, QUrl("about:blank")));
    std::unique_ptr<QMenu> menu(frame->dropDownMenu(CommandId::FavoritesMenu));
    ASSERT_NE(menu, nullptr);
    // Sorted because the test does not fix the order of folder entries. An empty folder still
    // appears, as "Empty[]".
    QStringList entries = describe(menu.get()).split(QLatin1Char('|'));
    entries.sort();
    EXPECT_EQ(entries, (QStringList { "Empty[]", "Folder[Inner]", "Q&&A", "Tool" }));

    // Ids are given by the manager, so the entry is looked up by name to find its action.
    const CFavorite *link = nullptr;
    for (const CFavorite &child : favorites.root().children)
        if (child.name == "Q&A")
            link = &child;
    ASSERT_NE(link, nullptr);
    actionFor(menu.get(), link->id)->trigger();
    EXPECT_TRUE(waitUntil([&] { return view->title() == "Favorite"; }));

    // A desktop file starts its program (through the desktop's launcher).
    for (const CFavorite &child : favorites.root().children)
        if (child.kind == CFavorite::Kind::DesktopLink)
            frame->OnCommand(child.id);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
    session.engine().setFavorites(nullptr);
}

TEST(EditCommands, AddressBoxSelectionAndClipboardDecideAfterAClickInIt)
{
    Session session;
    CMainFrame *frame = session.openFrame();
    QLineEdit *address = addAddressBox(frame);
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, QUrl("about:blank")));

    // Focus in the page: the view decides (its browser exists).
    EXPECT_TRUE(frame->commandState(CommandId::Copy).Enabled);

    address->setText(QStringLiteral("http://a.example/"));
    address->setFocus();
    ASSERT_TRUE(waitUntil([&] { return address->hasFocus(); }));
    // The click makes the address box the editor that Copy, Cut and Paste consult.
    QTest::mouseClick(address, Qt::LeftButton);
    // No selection disables Copy and Cut; an empty clipboard disables Paste.
    address->deselect();
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(frame->commandState(CommandId::Copy).Enabled);
    EXPECT_FALSE(frame->commandState(CommandId::Cut).Enabled);
    EXPECT_FALSE(frame->commandState(CommandId::Paste).Enabled);

    address->setSelection(7, 9); // "a.example"
    EXPECT_TRUE(frame->commandState(CommandId::Copy).Enabled);
    frame->OnCommand(CommandId::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a.example");
    EXPECT_TRUE(frame->commandState(CommandId::Paste).Enabled);
    // Cut and Paste act on the address box too, not on the page.
    frame->OnCommand(CommandId::Cut);
    EXPECT_EQ(address->text(), "http:///");
    frame->OnCommand(CommandId::Paste);
    EXPECT_EQ(address->text(), "http://a.example/");

    // With DisableDynamicMenus set, the state stops following the selection: Cut is enabled with
    // nothing selected.
    session.config().Browser.DisableDynamicMenus = true;
    address->deselect();
    EXPECT_TRUE(frame->commandState(CommandId::Cut).Enabled);
}

TEST(PageText, AnAmpersandIsShownNotUsedAsAMnemonic)
{
    // Each "&" is doubled: a single one becomes "&&" and "&&" becomes "&&&&".
    EXPECT_EQ(plainWidgetText(QStringLiteral("Fish & Chips && more")),
        QStringLiteral("Fish && Chips &&&& more"));
    TestServer server;
    // The page decodes "&amp;" to "R&D"; the tab text must double it to "R&&D". trimmed() because
    // tab text may carry padding.
    server.page("/amp.html", "<html><title>R&amp;D</title></html>");
    Session session;
    CMainFrame *frame = session.openFrame();
    ASSERT_TRUE(session.load(frame->activeView(), server.url("/amp.html")));
    ASSERT_TRUE(waitUntil([&] { return frame->activeView()->title() == "R&D"; }));
    EXPECT_TRUE(waitUntil([&] { return frame->tabHost()->tabText(0).trimmed() == "R&&D"; }));
}

} // namespace
