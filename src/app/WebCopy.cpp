// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WebCopy.h"

#include "app/Startup.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace zel {

namespace {

// The mode a new copy of path gets: path's own permission bits, else owner read and write only
// (the INI may hold the administrator's password).
mode_t modeFor(const std::string &path)
{
    // Zero-initialised; it is only read when stat succeeds.
    struct stat st { };
    // The mask 07777 keeps the permission bits plus setuid, setgid and sticky, and drops the
    // file-type bits. A path that cannot be stat'ed, such as a missing one, gets 0600.
    if (::stat(path.c_str(), &st) == 0)
        return st.st_mode & 07777;
    return 0600;
}

} // namespace

std::string lastGoodCopyPath(const std::string &target)
{
    return target + ".last-good";
}

WebCopyResult refreshFromWeb(
    const std::string &url, const std::string &target, const DocumentCheck &check)
{
    WebCopyResult result;
    const std::string lastGood = lastGoodCopyPath(target);
    std::string error;
    if (downloadToFile(url, target, &error, check)) {
        result.outcome = WebCopyOutcome::Downloaded;
        // The last good copy is read back from target, not taken from the download, so it holds
        // exactly what the session will load. If the read or the write fails, the outcome is still
        // Downloaded and only a warning is added.
        const std::optional<std::string> content = platform::readWholeFile(target);
        if (!content || !platform::writeFileAtomically(lastGood, *content, modeFor(target)))
            result.warning = "Downloaded " + url + " but could not keep a last good copy in "
                + lastGood + ": " + std::strerror(errno);
    } else {
        result.warning = "Could not download " + url + ": " + error;
        const std::optional<std::string> good = platform::readWholeFile(lastGood);
        // Without a check function every last good copy counts as usable; with one, a non-empty
        // answer names the problem.
        const std::string goodProblem = good && check ? check(*good) : std::string();
        // A refused copy is never written, and target keeps whatever it held.
        if (good && !goodProblem.empty()) {
            result.warning += "; the last good copy " + lastGood + " is not usable either ("
                + goodProblem + "), " + target
                + (platform::readWholeFile(target) ? " is used as it is" : " is missing");
        } else if (good) {
            const std::optional<std::string> current = platform::readWholeFile(target);
            // If the content is already identical, nothing is written, but the outcome is still
            // LastGoodCopy.
            if (current && *current == *good) {
                result.outcome = WebCopyOutcome::LastGoodCopy;
                result.warning += "; using the last good copy " + lastGood;
            } else if (platform::writeFileAtomically(target, *good, modeFor(lastGood))) {
                result.outcome = WebCopyOutcome::LastGoodCopy;
                result.warning += "; " + target + " restored from the last good copy " + lastGood;
            } else {
                result.warning += "; could not restore " + target + " from the last good copy "
                    + lastGood + " (" + std::strerror(errno) + ")";
            }
        } else {
            // With no last good copy at all, the outcome stays at its default, LocalFile.
            result.warning += "; no last good copy (" + lastGood + "), " + target
                + (platform::readWholeFile(target) ? " is used as it is" : " is missing");
        }
    }
    // Only failure paths set a warning; oneLine keeps the report to a single stderr line.
    if (!result.warning.empty())
        std::fprintf(stderr, "%s\n", platform::oneLine(result.warning).c_str());
    return result;
}

} // namespace zel
