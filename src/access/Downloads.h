// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the program decides for a download of a tab of either engine: whether it may start, where
// its file goes, what is done with the file once it is complete, and the status-bar text of its
// progress. The engine moves the bytes; the glue in src/chromium builds the value types below
// from the engine's download, calls these functions and carries out what they return.
//
// All functions run on the user-interface thread; the file-system look-ups they make are the
// existence tests of target folders and names.

#include "access/AccessDecision.h"
#include "access/FilterList.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// A download the engine is about to start.
struct DownloadRequest {
    std::string Url;
    std::string MimeType;
    std::string SuggestedName; // the file name the engine proposes (no folder)
};

// What is done with a download's file once it is complete: the execute list's answer for the
// download's MIME type ([Security] CheckExecuteAccess), 0 without it.
enum class DownloadDisposition : int {
    Keep = FilterAllow, // the normal target; nothing afterwards
    Open = FilterBang, // a unique name in CachePath; opened with the desktop's handler
    LoadInTab = FilterHash, // a unique name in CachePath; loaded in the tab
    ShowInViewer = FilterCaret, // view.pdf in CachePath; shown in a viewer window
};

// Why a download does not start.
enum class DownloadRefusal {
    None, // it starts
    ViewCheck, // the view refused it (viewer window, open-in-IE, the URL list)
    ExecuteListQuiet, // the execute list answered "=": refused without a word
    ExecuteListRestricted, // the execute list denied the type
    NoSuggestedName, // disposition 8 or 16 without a name to save it under
    DownloadsDisabled, // [Security] DisableFileDownload
    NoTarget, // no target folder found
};

inline constexpr std::string_view kDownloadAlertCaption = "Alert";
inline constexpr std::string_view kTypeRestrictedText
    = "Downloading this type of file has been restricted on this computer";
inline constexpr std::string_view kDownloadsRestrictedText
    = "Downloading files has been restricted on this computer";

struct DownloadDecision {
    DownloadRefusal Refusal = DownloadRefusal::None;
    DownloadDisposition Disposition = DownloadDisposition::Keep;
    // The file's full path when the download starts.
    std::string TargetPath;
    // The target came from the target rules (SaveAsDirectory, DownloadDirectory, documents):
    // the person may be asked about the name. Cache targets never ask.
    bool AskForName = false;
    // A message box owned by the window, caption kDownloadAlertCaption, OK (empty: none).
    std::string AlertText;
    // The message dialog to show with this source ([Files] SaveAsErrorMessageFile; empty:
    // none).
    std::string MessageFile;
    // The view check: the view's flags after it and the effects of its access decision
    // (denial dialogs, a redirect, the open-in-IE hand-over), to run after the engine's
    // callback like a navigation's.
    AccessViewState View;
    std::vector<AccessEffect> Effects;

    bool starts() const { return Refusal == DownloadRefusal::None; }
};

// The decision before a download of a Chromium view, in this order:
//  1. The view check: refused while the view's SkipNextCheckFlag is set (a viewer window
//     before its first navigation); refused after handing the URL to an IE tab when
//     ShouldOpenInIE holds; refused when CheckUrlAccess (the file-open dialog of a "!" line
//     suppressed) denies the URL.
//  2. [Security] CheckExecuteAccess: the "<ea>" history line with the MIME type, then the
//     execute list ([Files] ExecuteFilterFile) on the MIME type: "^" saves as view.pdf in
//     CachePath; "!" and "#" save under a unique name in CachePath (no name: no download);
//     "=" refuses silently; "+" goes on; anything else refuses with kTypeRestrictedText.
//  3. [Security] DisableFileDownload refuses with kDownloadsRestrictedText.
//  4. The normal target (DownloadTargetFolder) with a unique name (UniqueNameInFolder, so that
//     no file of the folder is replaced without asking); none: [Files] SaveAsErrorMessageFile
//     as a message dialog when it is set, and no download either way.
// documentsFolder: the person's documents folder (created when missing; empty: none).
//
// An IE view (view.Engine IE) decides with the IE columns: its navigation check has already
// handed addresses of the other engine over, so the view check is CheckUrlAccess alone; the
// execute list is not consulted (no "<ea>" line, every download keeps its normal target); the
// session's zone setting for downloads refuses only with DisableFileDownload and without
// [Security] EnableFileDownload (which wins when both are set); and the target folder is
// DownloadDirectory before SaveAsDirectory (the IE tabs' download folder; the other is the folder
// of their Save As dialogs).
DownloadDecision DecideDownload(const AccessContext &context, const AccessViewState &view,
    const DownloadRequest &request, const std::string &documentsFolder);

// The folder of the normal target, ending in "/", first that applies: [Directories]
// SaveAsDirectory when it names an existing folder; the same for [Directories]
// DownloadDirectory; with [Files] SaveAsErrorMessageFile empty, documentsFolder (created with
// its parents when missing; none when that fails or it is empty). Otherwise none (empty).
// Folders from the configuration may use "\" as separator. For the IE engine DownloadDirectory
// comes before SaveAsDirectory.
std::string DownloadTargetFolder(const CZELConfiguration &config,
    const std::string &documentsFolder, BrowserEngine engine = BrowserEngine::Chromium);

// A path in folder for name that no file system object holds yet: folder (a "/" added when
// missing) + base + extension, else base "[1]" extension, base "[2]" extension, ... The name
// loses any folder part ("/" or "\") and splits at its last "." into base and extension, each
// cut to 256 characters. An empty name (or one that is only a folder part) gives "".
std::string UniqueNameInFolder(const std::string &folder, std::string_view name);

// The progress of a download as the engine reports it.
struct DownloadProgress {
    bool Valid = false;
    bool InProgress = false;
    bool Complete = false;
    bool Canceled = false;
    int Percent = 0;
    int64_t Speed = 0; // bytes per second
    int64_t Received = 0;
    int64_t Total = 0;
};

// The status-bar text of a progress report: "File Download Canceled", else "File Download
// Complete", else "Downloading file. Received <received> of <total>." with each size in
// DownloadSizeText.
std::string DownloadProgressText(const DownloadProgress &progress);
// A size as an unsigned 64-bit number: below 1024 "<n> B"; below 1048576 the KB with one
// decimal ("2.0 KB"); otherwise the MB with two ("1.00 MB"). The decimal point is always ".".
std::string DownloadSizeText(uint64_t bytes);

// What is done with a complete download's file.
struct DownloadCompletion {
    enum class Action {
        None, // disposition 0
        ShowInViewer, // the viewer window on the file
        LoadInTab, // the file loaded in the tab's main frame
        Open, // the external PDF viewer when TryPdfViewer (stop when it started), else the
              // desktop's handler for the file's type; then close the blank tab when asked
    };
    Action What = Action::None;
    bool TryPdfViewer = false; // [PDFViewer] EnablePDFViewer, PDFViewerPath set, a ".pdf" file
    // [Security] ExecuteCloseAboutBlank and the tab shows "about:blank" (any case): the tab a
    // download link opened goes once the file has been opened.
    bool CloseBlankTab = false;
};
DownloadCompletion DecideDownloadCompletion(const CZELConfiguration &config,
    DownloadDisposition disposition, std::string_view path, std::string_view mainFrameUrl);

} // namespace zel
