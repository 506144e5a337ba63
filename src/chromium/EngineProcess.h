// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

// Process preparation that must happen before the QApplication (and so the engine) exists.
// Nobody at the terminal may reach the toolkit's or the engine's own switches: they would let a
// command line or a launcher entry open a debugging port, change the display platform or hand
// the engine arbitrary flags.

// The arguments with the toolkit's options (-platform X, -style X, -reverse, ...), the engine's
// debugging switches (--remote-debugging-*, --inspect*) and --webEngineArgs with everything after
// it removed. The first element (the program) is kept. Both "-" and "--" spellings are matched.
std::vector<std::string> withoutEngineArguments(const std::vector<std::string> &arguments);

// The engine flag text with its debugging switches (--remote-debugging-*, --inspect*) removed.
std::string withoutDebuggingFlags(std::string_view flags);

// Applies both to argv (compacted in place, argc updated) and to the environment
// (QTWEBENGINE_REMOTE_DEBUGGING removed, QTWEBENGINE_CHROMIUM_FLAGS cleaned); then makes the
// program's own error scheme known to the engine, which must happen before the QApplication.
void prepareEngineProcess(int &argc, char **argv);

// The engine's renderer sandbox stays on; only as root, where the engine refuses to start with
// it, it is switched off (QTWEBENGINE_DISABLE_SANDBOX=1), and that is said once on stderr.
// Before the engine starts.
void applySandboxRule();

// Appends engine flags to QTWEBENGINE_CHROMIUM_FLAGS (the engine reads it when its first profile
// is created). Flags already present are not repeated.
void addEngineFlags(const std::vector<std::string> &flags);

} // namespace zel
