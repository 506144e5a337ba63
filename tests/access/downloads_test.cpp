// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/Downloads.h"

#include "../config/ConfigTestSupport.h"
#include "RecordingHistorySink.h"
#include "access/FilterList.h"
#include "config/Configuration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zel {
namespace {

// The rows below expect these results from the lines: '+' keeps the download and asks for a name,
// '=' refuses without a message, '!' saves to the cache and opens, '#' saves to the cache to load
// in the tab, and '^' saves as view.pdf for the viewer. The final "-all" refuses every other type
// with the restricted-type text.
constexpr std::string_view kExecuteList = "+text/plain\n"
                                          "=application/x-quiet\n"
                                          "!application/x-open\n"
                                          "#text/x-hash\n"
                                          "^application/pdf\n"
                                          "-all\n";
// "-blocked" comes first, so blocked.example is denied before "+all" can allow it. The rows expect
// the '!' line for "report" to let a download start without adding the dialog effect.
constexpr std::string_view kUrlList = "-blocked\n"
                                      "!report\n"
                                      "+all\n";
// Only addresses matching "intranet" are concerned, and only in rows whose setup turns on
// Browser.CheckOpenIE.
constexpr std::string_view kOpenInIEList = "+intranet\n";

// Reduces each effect alternative to a short string so rows can compare effect lists as plain
// vectors; any alternative not named here reads as "other", which no row expects.
std::string describe(const AccessEffect &effect)
{
    if (const auto *e = std::get_if<MessageDialogEffect>(&effect))
        return "dialog " + e->Source;
    if (const auto *e = std::get_if<OpenInIEEffect>(&effect))
        return "ie " + e->Url;
    if (const auto *e = std::get_if<FileOpenDialogEffect>(&effect))
        return "fileopen " + e->Url;
    return "other";
}

// A configuration with the three lists in memory, a cache folder and two target folders that
// exist, and a documents folder that does not exist yet; paths in the expectations are
// written relative to the temporary folder.
class DownloadWorld {
public:
    // Members initialize in declaration order (dir, config, history, files), so config exists
    // before history and files are given it; the settings below are filled in after both are
    // built.
    DownloadWorld()
        : history(config)
        , files(config, &history)
    {
        // Every check starts switched on, so each row's setup only changes the one setting it is
        // about.
        config.Security.WriteHistoryFile = true;
        config.Security.CheckExecuteAccess = true;
        config.Security.CheckURLAccess = true;
        config.Security.ShowAccessDialog = true;
        // The bare file names pass through unchanged: the URL-denial rows expect the effect
        // "dialog denied.html".
        config.Files.HistoryFile = "history.txt";
        config.Files.ExecuteFilterFile = "execute.txt";
        config.Files.CheckURLFile = "urls.txt";
        config.Files.CheckOpenIEFile = "openie.txt";
        config.Files.AccessMessageFile = "denied.html";
        // The cache and both target folders sit under the temporary folder, so relative() turns
        // targets into "cache/...", "saveas/..." or "downloads/..." strings.
        config.CachePath = dir.path() + "cache";
        config.Directories.SaveAsDirectory = dir.path() + "saveas";
        config.Directories.DownloadDirectory = dir.path() + "downloads";
        // The empty .keep files make these three folders exist. The "docs" folder passed to
        // DecideDownload is never made here, so only the rows where both target folders are
        // missing create it.
        dir.write("cache/.keep", "");
        dir.write("saveas/.keep", "");
        dir.write("downloads/.keep", "");

        // The lists are compiled from the in-memory text above and shared through
        // config.FilterLists, so no list file has to be written.
        auto store = std::make_shared<FilterListStore>();
        store->lists[ExecuteList] = CompiledFilterList::fromText(ExecuteList, kExecuteList);
        store->lists[UrlAccessList] = CompiledFilterList::fromText(UrlAccessList, kUrlList);
        store->lists[OpenInIEList] = CompiledFilterList::fromText(OpenInIEList, kOpenInIEList);
        config.FilterLists = store;
    }
    // Copying is deleted, so each test builds its own world with its own temporary folder and
    // sink.
    DownloadWorld(const DownloadWorld &) = delete;
    DownloadWorld &operator=(const DownloadWorld &) = delete;

    DownloadDecision decide(const AccessViewState &view, const DownloadRequest &request)
    {
        // The documents fallback is always "docs" under the temporary folder.
        return DecideDownload({ config, files, &history }, view, request, dir.path() + "docs");
    }

    // The path relative to the temporary folder (or the path itself when outside it).
    std::string relative(const std::string &path) const
    {
        // With dir.path() "/tmp/x/", "/tmp/x/saveas/a.txt" becomes "saveas/a.txt". An empty
        // TargetPath stays "", matching the rows' "" for no target. The expected strings show that
        // dir.path() ends in a separator.
        return path.starts_with(dir.path()) ? path.substr(dir.path().size()) : path;
    }

    test::TempDir dir;
    CZELConfiguration config;
    test::RecordingHistorySink history;
    CFileAccess files;
};

// Every row starts from this loaded tab; the tests change only SkipNextCheckFlag or Engine on top
// of it.
AccessViewState loadedTab()
{
    AccessViewState view;
    view.HasLoadedFlag = true;
    view.CanGoBackFlag = true;
    return view;
}

// One table row: the inputs (setup, skipNextCheck, url, mime, suggested), followed by the expected
// decision fields.
struct DecisionCase {
    const char *name;
    std::function<void(CZELConfiguration &)> setup;
    bool skipNextCheck;
    std::string url;
    std::string mime;
    std::string suggested;
    DownloadRefusal refusal;
    DownloadDisposition disposition;
    std::string target; // relative to the temporary folder
    bool askForName;
    std::string alert;
    std::vector<std::string> effects;
    bool executeLine; // the "<ea>" line with the MIME type was written
};

// gtest finds PrintTo for a parameter type by lookup in its namespace. Printing only the name
// keeps failure output readable instead of dumping raw bytes of the std::function.
void PrintTo(const DecisionCase &c, std::ostream *os)
{
    *os << c.name;
}

// A no-op setup for rows that run with the world's defaults.
void nothing(CZELConfiguration &) { }

constexpr auto Keep = DownloadDisposition::Keep;
// Starts names DownloadRefusal::None, because the test checks that a decision starts exactly when
// it has no refusal.
constexpr auto Starts = DownloadRefusal::None;
// std::string copies, so rows can hold the alert texts and be compared with AlertText.
const std::string kRestricted(kTypeRestrictedText);
const std::string kDisabled(kDownloadsRestrictedText);

// Orders the rows pin down: DisableFileDownload is applied after the execute list, so the
// text/plain row still writes its "<ea>" line, and a '!' type still goes to the cache. Every
// ViewCheck refusal (viewer exemption, URL denial, open-in-IE) writes no "<ea>" line. This shows
// that the view check decides before the execute list is consulted.
const DecisionCase kDecisionCases[] = {
    { "ExecuteAllowGoesToTheFirstTargetFolder", nothing, false, "https://a.example/notes.txt",
        "text/plain", "notes.txt", Starts, Keep, "saveas/notes.txt", true, "", {}, true },
    { "ExecuteEqualsRefusesSilently", nothing, false, "https://a.example/q", "application/x-quiet",
        "q.bin", DownloadRefusal::ExecuteListQuiet, Keep, "", false, "", {}, true },
    { "ExecuteBangSavesInTheCacheWithoutAsking", nothing, false, "https://a.example/o",
        "application/x-open", "form.odt", Starts, DownloadDisposition::Open, "cache/form.odt",
        false, "", {}, true },
    { "ExecuteHashSavesInTheCacheToLoadInTheTab", nothing, false, "https://a.example/h",
        "text/x-hash", "page.html", Starts, DownloadDisposition::LoadInTab, "cache/page.html",
        false, "", {}, true },
    { "ExecuteCaretIsAlwaysViewPdf", nothing, false, "https://a.example/doc.pdf", "application/pdf",
        "doc.pdf", Starts, DownloadDisposition::ShowInViewer, "cache/view.pdf", false, "", {},
        true },
    { "ExecuteDenyRefusesWithTheTypeMessage", nothing, false, "https://a.example/x.exe",
        "application/x-msdownload", "x.exe", DownloadRefusal::ExecuteListRestricted, Keep, "",
        false, kRestricted, {}, true },
    { "BangWithoutNameDoesNotStart", nothing, false, "https://a.example/o", "application/x-open",
        "", DownloadRefusal::NoSuggestedName, Keep, "", false, "", {}, true },
    { "NoExecuteCheckKeepsEveryType",
        [](CZELConfiguration &c) { c.Security.CheckExecuteAccess = false; }, false,
        "https://a.example/o", "application/x-open", "form.odt", Starts, Keep, "saveas/form.odt",
        true, "", {}, false },
    { "DisabledDownloadsComeAfterTheExecuteList",
        [](CZELConfiguration &c) { c.Security.DisableFileDownload = true; }, false,
        "https://a.example/notes.txt", "text/plain", "notes.txt",
        DownloadRefusal::DownloadsDisabled, Keep, "", false, kDisabled, {}, true },
    { "DisabledDownloadsDoNotStopACacheDisposition",
        [](CZELConfiguration &c) { c.Security.DisableFileDownload = true; }, false,
        "https://a.example/o", "application/x-open", "form.odt", Starts, DownloadDisposition::Open,
        "cache/form.odt", false, "", {}, true },
    { "ViewerWindowBeforeItsFirstNavigationRefuses", nothing, true, "https://a.example/n.txt",
        "text/plain", "n.txt", DownloadRefusal::ViewCheck, Keep, "", false, "", {}, false },
    { "UrlListDenialRefusesWithItsDialog", nothing, false, "https://blocked.example/n.txt",
        "text/plain", "n.txt", DownloadRefusal::ViewCheck, Keep, "", false, "",
        { "dialog denied.html" }, false },
    { "BangLineOfTheUrlListDoesNotOpenTheDialogForADownload", nothing, false,
        "https://a.example/report.txt", "text/plain", "report.txt", Starts, Keep,
        "saveas/report.txt", true, "", {}, true },
    { "OpenInIEHandsTheAddressOver", [](CZELConfiguration &c) { c.Browser.CheckOpenIE = true; },
        false, "https://intranet.example/n.txt", "text/plain", "n.txt", DownloadRefusal::ViewCheck,
        Keep, "", false, "", { "ie https://intranet.example/n.txt" }, false },
};

// TEST_P needs a fixture type; the rows come from ValuesIn below.
class DownloadDecisionTest : public ::testing::TestWithParam<DecisionCase> { };

TEST_P(DownloadDecisionTest, Table)
{
    const DecisionCase &c = GetParam();
    DownloadWorld world;
    c.setup(world.config);
    AccessViewState view = loadedTab();
    // A set SkipNextCheckFlag stands for the viewer window before its first navigation; that row
    // expects a ViewCheck refusal.
    view.SkipNextCheckFlag = c.skipNextCheck;

    // The braced request is the URL, the MIME type and the suggested name, in that order.
    const DownloadDecision decision = world.decide(view, { c.url, c.mime, c.suggested });

    EXPECT_EQ(decision.Refusal, c.refusal);
    // starts() must agree with Refusal being None in every row.
    EXPECT_EQ(decision.starts(), c.refusal == Starts);
    EXPECT_EQ(decision.Disposition, c.disposition);
    EXPECT_EQ(world.relative(decision.TargetPath), c.target);
    EXPECT_EQ(decision.AskForName, c.askForName);
    EXPECT_EQ(decision.AlertText, c.alert);
    // No table row expects a message page; only the folder-fallback test below does.
    EXPECT_EQ(decision.MessageFile, "");
    std::vector<std::string> effects;
    for (const AccessEffect &effect : decision.Effects)
        effects.push_back(describe(effect));
    EXPECT_EQ(effects, c.effects);
    // Only "<ea>" history lines are compared. A row with executeLine expects exactly one, carrying
    // its MIME type; every other row expects none.
    std::vector<std::string> executeLines;
    for (const auto &line : world.history.lines())
        if (line.tag == "<ea>")
            executeLines.push_back(line.text);
    EXPECT_EQ(executeLines,
        c.executeLine ? std::vector<std::string> { c.mime } : std::vector<std::string> {});
    // The viewer window's exemption stays for its navigation.
    EXPECT_EQ(decision.View.SkipNextCheckFlag, c.skipNextCheck);
}

// The generator turns each row's name into the test's suffix, so names must be unique and use only
// letters, digits or underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Downloads, DownloadDecisionTest, ::testing::ValuesIn(kDecisionCases),
    [](const auto &info) { return std::string(info.param.name); });

// The IE tabs' downloads: no execute list, the zone setting for DisableFileDownload, their
// download folder first.
TEST(IEDownloadDecision, Table)
{
    struct Case {
        const char *name;
        std::function<void(CZELConfiguration &)> setup;
        std::string url;
        std::string mime;
        DownloadRefusal refusal;
        std::string target; // relative to the temporary folder
        std::string alert;
        std::vector<std::string> effects;
    };
    // Every row expects Keep and no "<ea>" line. The download folder is tried before the save-as
    // folder, the reverse of the default table, and the save-as folder is used only when the
    // download folder is missing.
    const Case cases[] = {
        { "EveryTypeKeepsItsNormalTargetInTheDownloadFolder", nothing, "https://a.example/x.exe",
            "application/x-msdownload", Starts, "downloads/x.exe", "", {} },
        { "ExecuteListDispositionsDoNotApply", nothing, "https://a.example/doc.pdf",
            "application/pdf", Starts, "downloads/x.exe", "", {} },
        { "SaveAsFolderWhenTheDownloadFolderIsMissing",
            [](CZELConfiguration &c) { c.Directories.DownloadDirectory += "-missing"; },
            "https://a.example/x.exe", "application/x-msdownload", Starts, "saveas/x.exe", "", {} },
        { "DisabledDownloadsRefuse",
            [](CZELConfiguration &c) { c.Security.DisableFileDownload = true; },
            "https://a.example/x.exe", "application/x-msdownload",
            DownloadRefusal::DownloadsDisabled, "", kDisabled, {} },
        { "EnableFileDownloadWinsOverDisable",
            [](CZELConfiguration &c) {
                // Both flags are set and the row expects the download to start, so
                // EnableFileDownload takes precedence over DisableFileDownload.
                c.Security.DisableFileDownload = true;
                c.Security.EnableFileDownload = true;
            },
            "https://a.example/x.exe", "application/x-msdownload", Starts, "downloads/x.exe", "",
            {} },
        { "UrlListDenialRefusesWithItsDialog", nothing, "https://blocked.example/x.exe",
            "application/x-msdownload", DownloadRefusal::ViewCheck, "", "",
            { "dialog denied.html" } },
        // The navigation check hands such addresses to the other engine before they load.
        { "OpenInIEListIsNotAsked", [](CZELConfiguration &c) { c.Browser.CheckOpenIE = true; },
            "https://intranet.example/x.exe", "application/x-msdownload", Starts, "downloads/x.exe",
            "", {} },
    };
    // A fresh world per row, so a changed folder or flag cannot leak into the next row.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DownloadWorld world;
        c.setup(world.config);
        AccessViewState view = loadedTab();
        // The IE engine makes the same request follow the IE-tab rules instead of the default
        // ones.
        view.Engine = BrowserEngine::IE;
        // The suggested name stays the same, so one target serves the PDF case too.
        const DownloadDecision decision = world.decide(view, { c.url, c.mime, "x.exe" });
        EXPECT_EQ(decision.Refusal, c.refusal);
        EXPECT_EQ(decision.Disposition, Keep);
        EXPECT_EQ(world.relative(decision.TargetPath), c.target);
        EXPECT_EQ(decision.AlertText, c.alert);
        std::vector<std::string> effects;
        for (const AccessEffect &effect : decision.Effects)
            effects.push_back(describe(effect));
        EXPECT_EQ(effects, c.effects);
        // The execute list is never consulted for IE tabs, so no row may write an "<ea>" line.
        for (const auto &line : world.history.lines())
            EXPECT_NE(line.tag, "<ea>");
    }
}

TEST(DownloadTarget, MissingFoldersAreSkippedInOrder)
{
    struct Case {
        const char *name;
        bool saveAsExists;
        bool downloadExists;
        std::string errorFile;
        bool documentsCreatable;
        std::string target; // relative; "" for none
        std::string messageFile;
    };
    // The rows walk the fallback chain: the save-as folder, then the download folder, then the
    // documents folder made on demand. A SaveAsErrorMessageFile replaces the documents step, but
    // only when both folders are missing.
    const Case cases[] = {
        { "SaveAsFirst", true, true, "", true, "saveas/a.txt", "" },
        { "DownloadWhenSaveAsIsMissing", false, true, "", true, "downloads/a.txt", "" },
        { "DocumentsFolderMadeWhenBothAreMissing", false, false, "", true, "docs/sub/a.txt", "" },
        { "ErrorPageInsteadOfDocuments", false, false, "saveas-error.html", true, "",
            "saveas-error.html" },
        { "NoDocumentsFolderNoMessage", false, false, "", false, "", "" },
        { "ErrorPageNotUsedWhenAFolderExists", false, true, "saveas-error.html", true,
            "downloads/a.txt", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DownloadWorld world;
        // The execute check is off, so text/plain is judged by the folder chain alone and no list
        // line affects the result.
        world.config.Security.CheckExecuteAccess = false;
        world.config.Files.SaveAsErrorMessageFile = c.errorFile;
        // Pointing a key at a name that was never created makes that folder count as missing.
        if (!c.saveAsExists)
            world.config.Directories.SaveAsDirectory = world.dir.path() + "missing-saveas";
        if (!c.downloadExists)
            world.config.Directories.DownloadDirectory = world.dir.path() + "missing-downloads";
        // A documents folder below a plain file cannot be made.
        const std::string documents = c.documentsCreatable
            ? world.dir.path() + "docs/sub"
            : world.dir.write("plain-file", "x") + "/docs";
        // DecideDownload is called directly rather than through world.decide, so each row can pass
        // its own documents folder.
        const DownloadDecision decision
            = DecideDownload({ world.config, world.files, &world.history }, loadedTab(),
                { "https://a.example/a.txt", "text/plain", "a.txt" }, documents);
        EXPECT_EQ(world.relative(decision.TargetPath), c.target);
        // A decision starts exactly when it got a target path, whether or not a message page was
        // chosen.
        EXPECT_EQ(decision.starts(), !c.target.empty());
        EXPECT_EQ(decision.MessageFile, c.messageFile);
        // For the documents rows, the folder must exist afterwards, so DecideDownload has to
        // create both "docs" and "sub".
        if (c.target.starts_with("docs/")) {
            EXPECT_TRUE(platform::fileExists(world.dir.path() + "docs/sub"));
        }
    }
}

TEST(DownloadTarget, FolderKeysMayUseBackslashesAndEndInASeparator)
{
    DownloadWorld world;
    // A trailing backslash and a trailing slash must both give "saveas/", so the folder is reduced
    // to one forward-slash separator.
    world.config.Directories.SaveAsDirectory = world.dir.path() + "saveas\\";
    EXPECT_EQ(world.relative(DownloadTargetFolder(world.config, "")), "saveas/");
    world.config.Directories.SaveAsDirectory = world.dir.path() + "saveas/";
    EXPECT_EQ(world.relative(DownloadTargetFolder(world.config, "")), "saveas/");
}

TEST(DownloadTarget, AnExistingFileIsNeverTheTarget)
{
    DownloadWorld world;
    world.config.Security.CheckExecuteAccess = false;
    // This file already exists in the first target folder, so the decision must choose a new name.
    world.dir.write("saveas/notes.txt", "kept");
    const DownloadDecision decision
        = world.decide(loadedTab(), { "https://a.example/notes.txt", "text/plain", "notes.txt" });
    // "[1]" goes before the extension, and the existing file's content stays "kept".
    EXPECT_EQ(world.relative(decision.TargetPath), "saveas/notes[1].txt");
    EXPECT_EQ(test::readFile(world.dir.path() + "saveas/notes.txt"), "kept");
}

TEST(UniqueNameInFolder, CountsUpBeforeTheExtension)
{
    test::TempDir dir;
    // The folder has no trailing separator and the expected paths add "/", so UniqueNameInFolder
    // inserts it itself.
    const std::string folder = dir.path() + "f"; // without a trailing "/"
    dir.write("f/report.pdf", "");
    dir.write("f/report[1].pdf", "");
    dir.write("f/README", "");
    dir.write("f/archive.tar.gz", "");
    struct Case {
        std::string name;
        std::string expected; // relative to folder; "" for no path
    };
    // report.pdf and report[1].pdf both exist, so the count continues to [2]. A name without an
    // extension gets the counter at its end. Only the last dot splits, giving archive.tar[1].gz.
    // Folder parts with either slash are dropped, leaving passwd or boot.ini. An empty name, or
    // one ending in a separator, yields no path. A free name starting with a dot stays as it is.
    const Case cases[] = {
        { "new.pdf", "new.pdf" },
        { "report.pdf", "report[2].pdf" },
        { "README", "README[1]" },
        { "archive.tar.gz", "archive.tar[1].gz" },
        { "../../etc/passwd", "passwd" },
        { "..\\..\\boot.ini", "boot.ini" },
        { "", "" },
        { "only/folder/", "" },
        { ".profile", ".profile" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = UniqueNameInFolder(folder, c.name);
        EXPECT_EQ(path, c.expected.empty() ? "" : folder + "/" + c.expected);
    }
}

TEST(UniqueNameInFolder, BaseAndExtensionAreCutTo256Characters)
{
    test::TempDir dir;
    // Two-byte characters: the cut counts characters, not bytes, and splits none.
    std::string base;
    // 300 two-byte characters make a 600-byte base. The expected path keeps substr(0, 512), which
    // is 256 characters, and ".txt" survives the cut.
    for (int i = 0; i < 300; ++i)
        base += "\xC3\xA9"; // é
    const std::string path = UniqueNameInFolder(dir.path(), base + ".txt");
    EXPECT_EQ(path, dir.path() + base.substr(0, 512) + ".txt");
}

TEST(DownloadProgressText, SizesAndStates)
{
    struct Case {
        uint64_t bytes;
        const char *text;
    };
    // Below 1024 the size shows as bytes. Below 1048576 it shows KB with one decimal, so 1048575
    // rounds to "1024.0 KB". From 1048576 it shows MB with two decimals: 5767168 / 1048576 = 5.50,
    // and the uint64 maximum / 1048576 rounds to 2^44 = 17592186044416.00.
    const Case sizes[] = {
        { 0, "0 B" },
        { 512, "512 B" },
        { 1023, "1023 B" },
        { 1024, "1.0 KB" },
        { 2048, "2.0 KB" },
        { 1536, "1.5 KB" },
        { 1048575, "1024.0 KB" },
        { 1048576, "1.00 MB" },
        { 5767168, "5.50 MB" },
        { std::numeric_limits<uint64_t>::max(), "17592186044416.00 MB" },
    };
    for (const Case &c : sizes)
        EXPECT_EQ(DownloadSizeText(c.bytes), c.text) << c.bytes;

    DownloadProgress progress;
    // With both sizes set, the in-progress text shows received and total through the same size
    // format.
    progress.Valid = progress.InProgress = true;
    progress.Received = 512;
    progress.Total = 2048;
    EXPECT_EQ(DownloadProgressText(progress), "Downloading file. Received 512 B of 2.0 KB.");
    progress.Complete = true;
    EXPECT_EQ(DownloadProgressText(progress), "File Download Complete");
    // Canceled and Complete are now both set, and the Canceled text wins.
    progress.Canceled = true;
    EXPECT_EQ(DownloadProgressText(progress), "File Download Canceled");
    // Sizes are unsigned: a negative count reads as a huge one, never as a minus sign.
    DownloadProgress odd;
    // -1 stored in the unsigned count becomes the uint64 maximum, so it prints as the largest size
    // row does.
    odd.Received = -1;
    odd.Total = 0;
    EXPECT_EQ(DownloadProgressText(odd), "Downloading file. Received 17592186044416.00 MB of 0 B.");
}

TEST(DownloadCompletion, WhatFollowsEachDisposition)
{
    using Action = DownloadCompletion::Action;
    struct Case {
        const char *name;
        std::function<void(CZELConfiguration &)> setup;
        DownloadDisposition disposition;
        std::string path;
        std::string tabUrl;
        Action action;
        bool pdfViewer;
        bool closeTab;
    };
    // The viewer lambda sets both the switch and the program. The ViewerOff and
    // ViewerWithoutProgram rows each set only one, and both expect no PDF viewer, so both settings
    // are needed.
    auto viewer = [](CZELConfiguration &c) {
        c.PDFViewer.EnablePDFViewer = true;
        c.PDFViewer.PDFViewerPath = "/usr/bin/viewer";
    };
    auto closeBlank = [](CZELConfiguration &c) { c.Security.ExecuteCloseAboutBlank = true; };
    // The rows expect TryPdfViewer only for Open with a ".pdf" extension in any letter case: a.PDF
    // qualifies, a.pdfx does not. They expect CloseBlankTab only for Open when
    // ExecuteCloseAboutBlank is set and the tab address is about:blank in any letter case. Keep
    // does nothing, even with the viewer set and a blank tab.
    const Case cases[] = {
        { "KeepDoesNothing", viewer, Keep, "/c/a.pdf", "about:blank", Action::None, false, false },
        { "Viewer", nothing, DownloadDisposition::ShowInViewer, "/c/view.pdf", "",
            Action::ShowInViewer, false, false },
        { "LoadInTab", nothing, DownloadDisposition::LoadInTab, "/c/a.html", "", Action::LoadInTab,
            false, false },
        { "OpenPdfWithTheViewer", viewer, DownloadDisposition::Open, "/c/a.PDF", "", Action::Open,
            true, false },
        { "OpenOtherTypesWithTheDesktop", viewer, DownloadDisposition::Open, "/c/a.pdfx", "",
            Action::Open, false, false },
        { "ViewerOff", [](CZELConfiguration &c) { c.PDFViewer.PDFViewerPath = "/usr/bin/viewer"; },
            DownloadDisposition::Open, "/c/a.pdf", "", Action::Open, false, false },
        { "ViewerWithoutProgram", [](CZELConfiguration &c) { c.PDFViewer.EnablePDFViewer = true; },
            DownloadDisposition::Open, "/c/a.pdf", "", Action::Open, false, false },
        { "BlankTabCloses", closeBlank, DownloadDisposition::Open, "/c/a.odt", "ABOUT:Blank",
            Action::Open, false, true },
        { "PageTabStays", closeBlank, DownloadDisposition::Open, "/c/a.odt", "https://a.example/",
            Action::Open, false, false },
        { "BlankTabStaysWithoutTheKey", nothing, DownloadDisposition::Open, "/c/a.odt",
            "about:blank", Action::Open, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh default configuration per row, so only that row's setup differs from the
        // defaults.
        CZELConfiguration config;
        c.setup(config);
        const DownloadCompletion completion
            = DecideDownloadCompletion(config, c.disposition, c.path, c.tabUrl);
        EXPECT_EQ(completion.What, c.action);
        EXPECT_EQ(completion.TryPdfViewer, c.pdfViewer);
        EXPECT_EQ(completion.CloseBlankTab, c.closeTab);
    }
}

} // namespace
} // namespace zel
