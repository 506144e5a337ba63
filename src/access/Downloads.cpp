// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/Downloads.h"

#include "config/Configuration.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <system_error>
#include <utility>

namespace zel {

namespace {

// Appends "/" only when the last character is not one already, so an empty folder becomes "/" and
// a folder that already ends in "/" is returned unchanged.
std::string withTrailingSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool isFolder(const std::string &path)
{
    struct stat st { };
    // stat follows symbolic links, so a link that points at a folder also counts as a folder here.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p: the documents folder is made when it is missing, as the person's shell folder is.
bool makeFolders(const std::string &folder)
{
    // An empty path counts as failure, so DownloadTargetFolder gives no target instead of making
    // the folder "/".
    if (folder.empty())
        return false;
    if (isFolder(folder))
        return true;
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    // Checked again because EEXIST also comes back when a file that is not a folder holds the
    // name.
    return isFolder(folder);
}

// The first `count` characters of a UTF-8 text (a byte that is not valid UTF-8 counts as one).
std::string_view firstCharacters(std::string_view text, size_t count)
{
    size_t pos = 0;
    for (size_t n = 0; n < count && pos < text.size(); ++n) {
        // Each character takes its lead byte and then skips the continuation bytes (10xxxxxx). For
        // "éa" with count 1, pos moves past C3 and A9 and stops at 2.
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
            ++pos;
    }
    return text.substr(0, pos);
}

std::string fixed(double value, int decimals)
{
    // to_chars, not printf: the program runs with the environment's locale, whose decimal
    // separator may be a comma.
    char buffer[64];
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // result.ptr is the end of the written digits. For 1.5 with one decimal the result is "1.5".
    return std::string(buffer, result.ptr);
}

DownloadDecision refused(DownloadDecision decision, DownloadRefusal why)
{
    // Clears the target path and sets the disposition back to Keep, so a refused decision never
    // names a file. View, Effects, AlertText and MessageFile are kept for the caller to act on.
    decision.Refusal = why;
    decision.TargetPath.clear();
    decision.Disposition = DownloadDisposition::Keep;
    return decision;
}

} // namespace

std::string DownloadTargetFolder(
    const CZELConfiguration &config, const std::string &documentsFolder, BrowserEngine engine)
{
    const std::string *first = &config.Directories.SaveAsDirectory;
    const std::string *second = &config.Directories.DownloadDirectory;
    // Only the search order changes. The IE engine looks at DownloadDirectory first, and Chromium
    // looks at SaveAsDirectory first.
    if (engine == BrowserEngine::IE)
        std::swap(first, second);
    for (const std::string *configured : { first, second }) {
        if (configured->empty())
            continue;
        // The configured value is converted to native separators before the folder test, so a
        // value written with "\" is tested as a "/" path.
        std::string folder = withTrailingSlash(platform::toNativeSeparators(*configured));
        if (isFolder(folder))
            return folder;
    }
    // A configured message file replaces the documents-folder fallback. DecideDownload then shows
    // that file and refuses with NoTarget.
    if (!config.Files.SaveAsErrorMessageFile.empty())
        return {};
    if (!makeFolders(documentsFolder))
        return {};
    return withTrailingSlash(documentsFolder);
}

std::string UniqueNameInFolder(const std::string &folder, std::string_view name)
{
    if (name.empty())
        return {};
    // Removes any folder part with either separator, so "x\\y/report.pdf" becomes "report.pdf".
    const size_t folderPart = name.find_last_of("/\\");
    if (folderPart != std::string_view::npos)
        name.remove_prefix(folderPart + 1);
    // The split is at the last dot: "a.tar.gz" gives base "a.tar" and extension ".gz", and
    // ".profile" gives an empty base with extension ".profile".
    const size_t dot = name.rfind('.');
    const std::string_view baseOfName = dot == std::string_view::npos ? name : name.substr(0, dot);
    const std::string_view extOfName
        = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    const std::string base(firstCharacters(baseOfName, 256));
    const std::string extension(firstCharacters(extOfName, 256));
    // Reached for a name such as "dir/", which is nothing but a folder part.
    if (base.empty() && extension.empty())
        return {};
    const std::string prefix = withTrailingSlash(folder);
    std::string path = prefix + base + extension;
    // Counting starts at 1 and stops at the first free path. With "a.pdf" and "a[1].pdf" both
    // present, the result is "a[2].pdf".
    for (unsigned counter = 1; platform::fileExists(path); ++counter)
        path = prefix + base + "[" + std::to_string(counter) + "]" + extension;
    return path;
}

DownloadDecision DecideDownload(const AccessContext &context, const AccessViewState &view,
    const DownloadRequest &request, const std::string &documentsFolder)
{
    const CZELConfiguration &config = context.Config;
    DownloadDecision decision;
    // A copy of the view is kept, so a refusal before CheckUrlAccess hands back the flags
    // unchanged.
    decision.View = view;

    const bool ie = view.Engine == BrowserEngine::IE;

    // 1. The view's check.
    if (view.SkipNextCheckFlag)
        return refused(std::move(decision), DownloadRefusal::ViewCheck);
    if (!ie && config.Browser.CheckOpenIE && ShouldOpenInIE(context, request.Url)) {
        decision.Effects.push_back(OpenInIEEffect { request.Url });
        return refused(std::move(decision), DownloadRefusal::ViewCheck);
    }
    AccessDecision access = CheckUrlAccess(context, view, request.Url, true);
    // The flags and effects are taken over even when the check cancels, so that denial dialogs and
    // redirects still run.
    decision.View = std::move(access.View);
    decision.Effects = std::move(access.Effects);
    if (access.cancelled())
        return refused(std::move(decision), DownloadRefusal::ViewCheck);

    // 2. The execute list on the MIME type (never for the IE engine's downloads).
    if (config.Security.CheckExecuteAccess && !ie) {
        // The history line is written before the list is consulted, whatever the list answers.
        if (context.History)
            context.History->WriteHistoryLine(config.Files.HistoryFile, request.MimeType, "<ea>");
        const int result = context.Files.CheckFilterList(
            ExecuteList, config.Files.ExecuteFilterFile, request.MimeType);
        switch (result) {
        case FilterCaret:
            decision.Disposition = DownloadDisposition::ShowInViewer;
            // The name is always the same, so each such download replaces the previous view.pdf in
            // CachePath.
            decision.TargetPath = withTrailingSlash(config.CachePath) + "view.pdf";
            return decision;
        case FilterBang:
        case FilterHash:
            decision.TargetPath = UniqueNameInFolder(config.CachePath, request.SuggestedName);
            if (decision.TargetPath.empty())
                return refused(std::move(decision), DownloadRefusal::NoSuggestedName);
            // The cast holds because Open and LoadInTab are defined as FilterBang and FilterHash.
            decision.Disposition = static_cast<DownloadDisposition>(result);
            return decision;
        case FilterEquals:
            return refused(std::move(decision), DownloadRefusal::ExecuteListQuiet);
        case FilterAllow:
            break;
        default:
            // Any answer of the list not matched by a case above, including unknown values,
            // refuses the type with the alert.
            decision.AlertText = kTypeRestrictedText;
            return refused(std::move(decision), DownloadRefusal::ExecuteListRestricted);
        }
    }

    // 3. Downloads switched off (for IE tabs through the zone setting, which EnableFileDownload
    //    turns back on).
    if (config.Security.DisableFileDownload && !(ie && config.Security.EnableFileDownload)) {
        decision.AlertText = kDownloadsRestrictedText;
        return refused(std::move(decision), DownloadRefusal::DownloadsDisabled);
    }

    // 4. The normal target.
    const std::string folder = DownloadTargetFolder(config, documentsFolder, view.Engine);
    // An empty folder leaves TargetPath empty, which leads to the NoTarget refusal. MessageFile
    // may itself be empty, and then there is no dialog.
    if (!folder.empty())
        decision.TargetPath = UniqueNameInFolder(folder, request.SuggestedName);
    if (decision.TargetPath.empty()) {
        decision.MessageFile = config.Files.SaveAsErrorMessageFile;
        return refused(std::move(decision), DownloadRefusal::NoTarget);
    }
    // Only targets from the normal rules ask for a name. Cache targets return before this line.
    decision.AskForName = true;
    return decision;
}

std::string DownloadSizeText(uint64_t bytes)
{
    // 1023 gives "1023 B", 1536 gives "1.5 KB", and 1048576 gives "1.00 MB".
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    if (bytes < 1048576)
        return fixed(static_cast<double>(bytes) / 1024.0, 1) + " KB";
    return fixed(static_cast<double>(bytes) / 1048576.0, 2) + " MB";
}

std::string DownloadProgressText(const DownloadProgress &progress)
{
    // Canceled is checked before Complete, so a report with both flags set reads as canceled.
    if (progress.Canceled)
        return "File Download Canceled";
    if (progress.Complete)
        return "File Download Complete";
    return "Downloading file. Received "
        + DownloadSizeText(static_cast<uint64_t>(progress.Received)) + " of "
        + DownloadSizeText(static_cast<uint64_t>(progress.Total)) + ".";
}

DownloadCompletion DecideDownloadCompletion(const CZELConfiguration &config,
    DownloadDisposition disposition, std::string_view path, std::string_view mainFrameUrl)
{
    DownloadCompletion completion;
    switch (disposition) {
    // Keep leaves What as None, so nothing happens once the file is complete.
    case DownloadDisposition::Keep:
        break;
    case DownloadDisposition::ShowInViewer:
        completion.What = DownloadCompletion::Action::ShowInViewer;
        break;
    case DownloadDisposition::LoadInTab:
        completion.What = DownloadCompletion::Action::LoadInTab;
        break;
    case DownloadDisposition::Open:
        completion.What = DownloadCompletion::Action::Open;
        // The length test guards substr. The suffix comparison ignores case, so "REPORT.PDF"
        // qualifies.
        completion.TryPdfViewer = config.PDFViewer.EnablePDFViewer && path.size() >= 4
            && platform::equalsIgnoreCase(path.substr(path.size() - 4), ".pdf")
            && !config.PDFViewer.PDFViewerPath.empty();
        // Only the Open disposition closes a blank tab; the other actions leave CloseBlankTab
        // false.
        completion.CloseBlankTab = config.Security.ExecuteCloseAboutBlank
            && platform::equalsIgnoreCase(mainFrameUrl, "about:blank");
        break;
    }
    return completion;
}

} // namespace zel
