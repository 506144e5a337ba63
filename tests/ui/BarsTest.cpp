// SPDX-License-Identifier: GPL-3.0-or-later
// The window's bars and status bar: buttons from captions and shortcut folders, command states,
// the address box's rules, the status panes; and typed addresses through a real frame.
#include "TestSupport.h"

#include "bars/BarHost.h"
#include "bars/CAddressBox.h"
#include "bars/FrameBars.h"
#include "bars/FrameStatusBar.h"
#include "chromium/CZELCEFView.h"
#include "config/Configuration.h"
#include "frame/CMainFrame.h"
#include "rules/Commands.h"
#include "timers/SessionTimers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <map>
#include <memory>

namespace {

using namespace zel;
using namespace zel::test;

// A host that records every call the bars make, so tests can compare exact sequences. States come
// from the states map. An id missing there gets a default-constructed CommandState.
class RecordingHost : public BarHost {
public:
    void onBarCommand(int id) override { commands.push_back(id); }
    CommandState barCommandState(int id) const override
    {
        auto it = states.find(id);
        return it == states.end() ? CommandState {} : it->second;
    }
    QMenu *barDropDownMenu(int id) override
    {
        menus.push_back(id);
        return nullptr;
    }
    void navigateTo(const std::string &text) override { navigations.push_back(text); }
    void loadAddress(const std::string &address) override { loads.push_back(address); }
    void runOverrideCommand() override { ++overrides; }

    // Filled by a test before the bars are built, or before refreshCommandStates().
    std::map<int, CommandState> states;
    std::vector<int> commands, menus;
    std::vector<std::string> navigations, loads;
    // Counts runOverrideCommand calls; the override keyword never goes through navigateTo.
    int overrides = 0;
};

// Parent folders are created first, so nested paths such as "kiosk/Bus.url" work. An ASSERT
// failure inside this void helper returns only from the helper. QFile closes and flushes when it
// goes out of scope.
void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// Every bar is created and shown; a test turns off the ones it doesn't want.
BarSwitches allBars()
{
    BarSwitches s;
    s.CreateNavigation = s.ShowNavigation = true;
    s.CreateTool = s.ShowTool = true;
    s.CreateShell = s.ShowShell = true;
    s.CreateAddress = s.ShowAddress = true;
    s.CreateKiosk = s.ShowKiosk = true;
    return s;
}

// A configuration with every key at its default, its program folder a temporary folder.
std::unique_ptr<CZELConfiguration> defaultConfig(const QTemporaryDir &dir)
{
    // The trailing slash lets folder + "ZEL.ini" and relative folder keys form paths directly.
    const std::string folder = dir.path().toStdString() + "/";
    ConfigEnvironment environment;
    // File checks go to the real file system, so folders written by the fixture are found.
    environment.fileExists
        = [](const std::string &path) { return QFile::exists(QString::fromStdString(path)); };
    environment.programFolder = folder;
    // Configuration warnings are discarded so that defaults read quietly.
    environment.warning = [](const std::string &) {};
    auto config = std::make_unique<CZELConfiguration>(std::move(environment));
    // The INI holds only the version key, and ReadINI below fills in every other key's default.
    // AppFolder and IniPath must be set before that call.
    writeFile(dir.filePath("ZEL.ini"), "[Browser]\nIniFileVersion=3.05\n");
    config->AppFolder = folder;
    config->IniPath = folder + "ZEL.ini";
    config->ReadINI();
    return config;
}

// dir must come before owned, and owned before config. Members are initialized in declaration
// order, and config refers to *owned, which is read from a file in dir.
class Bars : public ::testing::Test {
protected:
    Bars()
        : owned(defaultConfig(dir))
        , config(*owned)
    {
        // The shell folder holds a tilde-prefixed shortcut, a desktop entry and a file with a
        // capital ".URL" extension. The button test shows which of them become buttons and in what
        // order.
        const QString shell = dir.filePath("ShellBar/");
        writeFile(shell + "News.url", "[InternetShortcut]\nURL=https://news.example/\n");
        writeFile(shell + "~Mail.url", "[InternetShortcut]\nURL=https://mail.example/\n");
        writeFile(shell + "Editor.desktop",
            "[Desktop Entry]\nType=Application\nName=Editor\nExec=zel-no-such-editor %F\n");
        writeFile(shell + "Upper.URL", "[InternetShortcut]\nURL=https://upper/\n");
        writeFile(dir.filePath("kiosk/Bus.url"), "[InternetShortcut]\nURL=https://bus.example/\n");
        writeFile(dir.filePath("kiosk/~Map.url"), "[InternetShortcut]\nURL=https://map.example/\n");
        // A relative folder name, resolved against the temporary program folder.
        config.Files.KioskBarFolder = "kiosk";
    }

    QTemporaryDir dir;
    std::unique_ptr<CZELConfiguration> owned;
    CZELConfiguration &config;
    RecordingHost host;
    // The window the bars are placed in; a test that needs a second set of bars uses its own
    // window.
    QMainWindow window;
};

// Clearing the Back and Cut captions removes those buttons, and a Stop caption adds one to the
// kiosk bar. In these id lists 0 is a separator.
TEST_F(Bars, ButtonsFollowCaptionsAndFoldersInOrderWithTheirCommandIds)
{
    config.Buttons.Back.clear();
    config.Buttons.Cut.clear();
    config.KioskButtons.Stop = "Halt";
    FrameBars bars(window, config, host, allBars());

    EXPECT_EQ(FrameBars::commandsOf(bars.navigationBar()),
        (std::vector<int> { 41002, 0, 41007, 41005, 41003, 32821 }));
    EXPECT_EQ(FrameBars::commandsOf(bars.toolBar()),
        (std::vector<int> { 32823, 0, 32773, 32772, 32842, 0, 57603, 0, 57634, 57637, 0, 32865,
            57636, 57607, 57609, 0, 32851 }));
    // Folder buttons in name order; "~Mail" ends a group; the capital extension is ignored.
    EXPECT_EQ(FrameBars::commandsOf(bars.shellBar()), (std::vector<int> { 2816, 2817, 2818, 0 }));
    // Sorted by name, "~Mail" comes after "Editor" and "News", so it takes the third id, 2818. Its
    // caption is shown without the tilde.
    EXPECT_EQ(FrameBars::actionOf(bars.shellBar(), 2818)->text(), "Mail");
    // The kiosk bar keeps its own Back, gains Stop, and takes its folder buttons before its
    // last button; the "~" separator goes after the last button.
    EXPECT_EQ(FrameBars::commandsOf(bars.kioskBar()),
        (std::vector<int> { 41001, 41002, 0, 41007, 41005, 41003, 0, 57607, 0, 32792, 32791, 32793,
            0, 2004, 2003, 32777, 3072, 3073, 57665, 0 }));
    EXPECT_EQ(FrameBars::actionOf(bars.kioskBar(), 3073)->text(), "Map");
    // Kiosk buttons are drawn at 48×48 and the kiosk bar can't be moved.
    EXPECT_EQ(bars.kioskBar()->iconSize(), QSize(48, 48));
    EXPECT_FALSE(bars.kioskBar()->isMovable());
    // A kiosk bar turns the tooltips of every bar off.
    EXPECT_FALSE(bars.tooltipsEnabled());

    // Two plain buttons and one drop-down button are triggered, but only the plain ones reach
    // onBarCommand.
    FrameBars::actionOf(bars.navigationBar(), CommandId::Home)->trigger();
    FrameBars::actionOf(bars.shellBar(), 2817)->trigger();
    FrameBars::actionOf(bars.toolBar(), CommandId::ZoomMenu)->trigger();
    EXPECT_EQ(host.commands, (std::vector<int> { CommandId::Home, 2817 }));
    // A drop-down button asks for its menu and sends no command of its own.
    EXPECT_EQ(host.menus, (std::vector<int> { CommandId::ZoomMenu }));

    // Folder commands: an address goes to the view as it stands.
    EXPECT_TRUE(bars.runFolderCommand(2816 + 1));
    // runFolderCommand returns true for a folder id and passes its address to loadAddress
    // unchanged. A non-folder id such as Home returns false and loads nothing.
    EXPECT_TRUE(bars.runFolderCommand(3073));
    EXPECT_EQ(
        host.loads, (std::vector<std::string> { "https://news.example/", "https://map.example/" }));
    EXPECT_FALSE(bars.runFolderCommand(CommandId::Home));
}

// KioskBarInsertAt 0 puts the folder buttons first. A folder that doesn't exist gives no shell bar
// at all.
TEST_F(Bars, KioskInsertAtAndMissingShellFolder)
{
    config.ToolBars.KioskBarInsertAt = 0;
    config.Files.ShellBarFolder = "nowhere";
    FrameBars first(window, config, host, allBars());
    EXPECT_EQ(first.shellBar(), nullptr);
    EXPECT_EQ(FrameBars::commandsOf(first.kioskBar()).front(), 3072);

    QMainWindow other;
    // An index past the end puts the folder buttons last, still followed by the "~" separator.
    config.ToolBars.KioskBarInsertAt = 500;
    FrameBars second(other, config, host, allBars());
    const std::vector<int> kiosk = FrameBars::commandsOf(second.kioskBar());
    EXPECT_EQ(
        (std::vector<int>(kiosk.end() - 3, kiosk.end())), (std::vector<int> { 3072, 3073, 0 }));
}

// Button states are taken from the host when the bars are built, on every bar carrying that
// command. They change only when refreshCommandStates() asks the host again.
TEST_F(Bars, ButtonsFollowTheCommandStates)
{
    host.states[CommandId::Back].Enabled = false;
    host.states[CommandId::DisableNewWindows].Checked = true;
    FrameBars bars(window, config, host, allBars());
    QAction *back = FrameBars::actionOf(bars.navigationBar(), CommandId::Back);
    QAction *popup = FrameBars::actionOf(bars.toolBar(), CommandId::DisableNewWindows);
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(FrameBars::actionOf(bars.kioskBar(), CommandId::Back)->isEnabled());
    EXPECT_TRUE(popup->isChecked());

    host.states[CommandId::Back].Enabled = true;
    host.states[CommandId::DisableNewWindows].Checked = false;
    bars.refreshCommandStates();
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(popup->isChecked());
}

TEST_F(Bars, LayoutKeysPlaceTheBands)
{
    config.ToolBars.AlignBottom = true;
    config.ToolBars.NavigationBarGripper = false;
    config.ToolBars.ShowButtonText = true;
    config.ToolBars.ShowButtonTips = true;
    BarSwitches switches = allBars();
    // Without a kiosk bar, ShowButtonTips keeps tooltips on. ShowTool off leaves the tool bar
    // created but hidden.
    switches.CreateKiosk = switches.ShowKiosk = false;
    switches.ShowTool = false;
    FrameBars bars(window, config, host, switches);
    EXPECT_EQ(window.toolBarArea(bars.navigationBar()), Qt::BottomToolBarArea);
    EXPECT_FALSE(bars.navigationBar()->isMovable());
    EXPECT_TRUE(bars.toolBar()->isMovable());
    EXPECT_TRUE(bars.toolBar()->isHidden());
    EXPECT_EQ(bars.navigationBar()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_TRUE(bars.tooltipsEnabled());
    // The address row starts a new row by default.
    EXPECT_TRUE(window.toolBarBreak(bars.addressBand()));

    // AlignLeft moves the bands to the left area, where RebarWidth caps their width.
    QMainWindow left;
    config.ToolBars.AlignLeft = true;
    config.ToolBars.RebarWidth = 150;
    FrameBars leftBars(left, config, host, switches);
    EXPECT_EQ(left.toolBarArea(leftBars.navigationBar()), Qt::LeftToolBarArea);
    EXPECT_EQ(leftBars.navigationBar()->maximumWidth(), 150);

    // Showing and hiding the address row toggles its whole band.
    bars.setAddressBarShown(false);
    EXPECT_TRUE(bars.addressBand()->isHidden());
    bars.setAddressBarShown(true);
    EXPECT_FALSE(bars.addressBand()->isHidden());
}

TEST_F(Bars, AddressBoxEnterRules)
{
    config.Browser.HomePage = "https://home.example/";
    config.Overrides.OverrideURLKeyword = "Sesame";
    CAddressBox box(config, host);
    EXPECT_EQ(box.entries(), (std::vector<std::string> { "https://home.example/" }));

    // Keys go to the combo box, the focus widget a person's keys reach, not to its line edit.
    const auto type = [&](const QString &text, Qt::KeyboardModifiers modifiers = {}) {
        box.clearEditText();
        QTest::keyClicks(&box, text);
        QTest::keyClick(&box, Qt::Key_Return, modifiers);
    };
    type("example", Qt::ControlModifier);
    type("https://HOME.example"); // an entry begins with it: the list stays
    type("Sesame");
    EXPECT_TRUE(box.lineEdit()->text().isEmpty());
    type("sesame");
    type("");

    EXPECT_EQ(host.overrides, 1);
    EXPECT_EQ(host.navigations,
        (std::vector<std::string> { "www.example.com", "https://HOME.example", "sesame" }));
    EXPECT_EQ(box.entries(),
        (std::vector<std::string> { "https://home.example/", "www.example.com", "sesame" }));

    // Choosing an entry navigates and leaves the list as it is.
    host.navigations.clear();
    // Choosing an entry sends its text to navigateTo and appends nothing.
    box.setCurrentIndex(0);
    box.goToSelection();
    EXPECT_EQ(host.navigations, (std::vector<std::string> { "https://home.example/" }));
    EXPECT_EQ(box.entries().size(), 3u);

    // Set after the box was built and still honoured, so the box reads this key at each Enter.
    // With it, Ctrl+Enter sends the word as typed.
    config.Browser.DisableCtrlEnter = true;
    host.navigations.clear();
    type("word", Qt::ControlModifier);
    EXPECT_EQ(host.navigations, (std::vector<std::string> { "word" }));
}

// With AddressBarReadOnly, typed keys leave the line edit empty.
TEST_F(Bars, ReadOnlyAddressBox)
{
    config.Browser.AddressBarReadOnly = true;
    CAddressBox box(config, host);
    EXPECT_TRUE(box.lineEdit()->isReadOnly());
    QTest::keyClicks(&box, "typed");
    EXPECT_TRUE(box.lineEdit()->text().isEmpty());
}

// The timers are never opened; the countdowns are set directly and the panes read from them.
// Trace: 9 seconds is below 10, so the pane alarms. 125 * 60 + 3 = 7503 is above the full 600, so
// the activity pane is blank and has no icon. The clock uses StatusBarTimeFormat.
TEST_F(Bars, StatusPanesShowCountdownsClockZoomAndSecurity)
{
    config.Inactivity.InactivityTimer = true;
    config.Inactivity.InactivitySeconds = 60;
    config.Activity.ActivityTimer = true;
    config.Activity.ActivitySeconds = 600;
    config.Browser.StatusBarTimeFormat = "%H.%M";
    FrameStatusBar status(config, host);
    SessionTimers timers(config);
    timers.InactivityCountdown = 9;
    timers.ActivityCountdown = 125 * 60 + 3; // above the full time: blank

    std::tm local {};
    local.tm_hour = 14;
    local.tm_min = 5;
    status.updateTimerPanes(&timers, local);
    StatusPane *inactivity = status.pane(FrameStatusBar::Inactivity);
    EXPECT_EQ(inactivity->text(), " 00:09 ");
    EXPECT_TRUE(inactivity->alarm());
    EXPECT_TRUE(inactivity->hasIcon());
    EXPECT_EQ(inactivity->toolTip(), "Inactivity timer");
    EXPECT_EQ(status.pane(FrameStatusBar::Activity)->text(), "");
    EXPECT_FALSE(status.pane(FrameStatusBar::Activity)->hasIcon());
    EXPECT_EQ(status.pane(FrameStatusBar::Clock)->text(), " 14.05 ");
    EXPECT_EQ(status.pane(FrameStatusBar::Clock)->toolTip(), "Current Time");

    timers.InactivityCountdown = 10;
    timers.ActivityCountdown = 599;
    status.updateTimerPanes(&timers, local);
    EXPECT_FALSE(inactivity->alarm());
    EXPECT_EQ(status.pane(FrameStatusBar::Activity)->text(), " 09:59 ");

    status.setZoomPercent(150);
    EXPECT_EQ(status.pane(FrameStatusBar::Zoom)->text(), " 150% ");
    // A double-click on the zoom pane sends a command to the host.
    QTest::mouseDClick(status.pane(FrameStatusBar::Zoom), Qt::LeftButton);
    EXPECT_EQ(host.commands, (std::vector<int> { CommandId::ZoomPane }));

    status.setSecureAddress("HTTPS://bank.example/");
    EXPECT_EQ(status.pane(FrameStatusBar::Security)->toolTip(), "Secure");
    EXPECT_TRUE(status.pane(FrameStatusBar::Security)->hasIcon());
    status.setSecureAddress("http://plain.example/");
    EXPECT_FALSE(status.pane(FrameStatusBar::Security)->hasIcon());

    // The progress bar exists only while a load is under way. At 100 it is removed and the message
    // pane returns to "Ready".
    status.setProgress(40);
    ASSERT_NE(status.progressBar(), nullptr);
    EXPECT_EQ(status.progressBar()->value(), 40);
    status.setProgress(100);
    EXPECT_EQ(status.progressBar(), nullptr);
    EXPECT_EQ(status.pane(FrameStatusBar::Message)->text(), "Ready");
}

// With the clock off, its pane has width 0 and no tooltip. With no timers passed in, the
// inactivity pane shows a single blank.
TEST_F(Bars, StatusPanesWithoutClockIconsOrTimers)
{
    config.Browser.ShowStatusBarTime = false;
    config.Browser.ShowStatusBarIcons = false;
    FrameStatusBar status(config, host);
    EXPECT_EQ(status.pane(FrameStatusBar::Clock)->paneWidth(), 0);
    EXPECT_TRUE(status.pane(FrameStatusBar::Clock)->toolTip().isEmpty());
    EXPECT_FALSE(status.pane(FrameStatusBar::Activity)->hasIcon());
    EXPECT_TRUE(status.pane(FrameStatusBar::Inactivity)->toolTip().isEmpty());
    std::tm local {};
    status.updateTimerPanes(nullptr, local);
    EXPECT_EQ(status.pane(FrameStatusBar::Inactivity)->text(), " ");
}

// Both locales' short formats lose the seconds. The English one also loses the day-period marker,
// leaving the 12-hour " 3:07 ".
TEST(ShortClock, DropsSecondsAndTheDayPeriodMarker)
{
    std::tm afternoon {};
    afternoon.tm_hour = 15;
    afternoon.tm_min = 7;
    afternoon.tm_sec = 42;
    EXPECT_EQ(FrameStatusBar::shortClockText(QLocale(QLocale::German, QLocale::Germany), afternoon),
        " 15:07 ");
    EXPECT_EQ(
        FrameStatusBar::shortClockText(QLocale(QLocale::English, QLocale::UnitedStates), afternoon),
        " 3:07 ");
}

// Through the real frame: what is typed passes the same access decision as a link.
TEST(FrameAddressBox, TypedAddressesPassTheAccessDecision)
{
    // The URL list refuses any address containing "denied" and passes the rest.
    TestServer server;
    server.page("/allowed.html", "<html><title>Allowed</title></html>");
    server.page("/denied.html", "<html><title>Denied</title></html>");
    server.page("/start.html", "<html><title>Start</title></html>");
    Session session("[Security]\nCheckURLAccess=TRUE\n[Files]\nCheckURLFile=urls.txt\n",
        { { "urls.txt", "-denied\n+all\n" } });
    CMainFrame *frame = session.openFrame();
    ASSERT_NE(frame->bars(), nullptr);
    CAddressBox *box = frame->bars()->addressBox();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(frame->frameStatusBar(), nullptr);
    CZELCEFView *view = frame->activeView();
    ASSERT_TRUE(session.load(view, server.url("/start.html")));

    // Captures the box pointer, since the box belongs to the frame.
    const auto type = [box](const QString &text) {
        box->clearEditText();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    };
    // The refused address is typed first, and then an allowed one. The wait below ends only on the
    // allowed page's title.
    type(server.url("/denied.html").toString());
    type(server.url("/allowed.html").toString());
    ASSERT_TRUE(waitUntil([&] { return view->title() == "Allowed"; }));
    // The server never saw the refused address, so the refusal comes before any request is sent.
    EXPECT_FALSE(server.wasRequested("/denied.html"));
    // The address box follows the page.
    EXPECT_EQ(box->lineEdit()->text(), server.url("/allowed.html").toString());
}

} // namespace
