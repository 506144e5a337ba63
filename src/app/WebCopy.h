// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/Startup.h"

#include <string>

namespace zel {

// Files the program fetches from a web server at start (the INI of -urlini=, the URL list of
// [WebFiles] CheckURLFile) are kept in two places: the local file the configuration names, and a
// last good copy beside it (lastGoodCopyPath), replaced only after a complete download.
//
// refreshFromWeb downloads url over target (downloadToFile: certificate checks on, a partial
// answer, an HTTP error, an empty document or one that `check` refuses never replaces
// anything: an error page or random bytes must not become the configuration). Then:
//   - downloaded: the same content becomes the last good copy too (atomically, with the
//     target's permission bits); only a checked document ever becomes the last good copy;
//   - failed, with a last good copy that passes `check`: that copy replaces target when target
//     is missing or differs from it, so the session runs with the last configuration the
//     server gave and not with whatever was left locally (a last good copy that fails the
//     check is left alone and not used);
//   - failed, without one: target stays as it is (and a missing target stays missing: the INI's
//     "not found" message follows, never the defaults).
// A failure writes exactly one warning line to stderr, naming the address, the reason and what
// is used instead.
enum class WebCopyOutcome {
    Downloaded,
    LastGoodCopy, // the download failed; target now holds the last good copy
    LocalFile, // the download failed and there is no last good copy; target untouched
};

struct WebCopyResult {
    WebCopyOutcome outcome = WebCopyOutcome::LocalFile;
    std::string warning; // the line written to stderr (without the line feed); empty when none
};

// "<target>.last-good".
std::string lastGoodCopyPath(const std::string &target);

// The checks: iniDocumentProblem (config/Configuration.h) for an INI, listDocumentProblem
// (access/FilterList.h) for a list.
WebCopyResult refreshFromWeb(
    const std::string &url, const std::string &target, const DocumentCheck &check);

} // namespace zel
