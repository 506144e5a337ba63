// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/Startup.h"
#include "config/Configuration.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace zel {

// Where the user interface takes over once prepareSession has run (the configuration read and
// accepted, the command-line home page and the temporary INI copy in place); it runs the rest of
// start-up and the session and returns the exit status. A temporary INI copy left when it
// returns is removed. Without one, a normal start prints the effective configuration as
// --dump-config does.
using UiEntry = std::function<int(CZELConfiguration &config, StartupState &state)>;

// The program: --help, --version, --dump-config, --check-config, or a normal start. engines is
// what --version says of the toolkit and the web engine below the program's own version (the
// program without them passes none).
int appMain(int argc, char **argv, const UiEntry &ui = {}, const std::string &engines = {});

// The same with explicit parts, for tests: the arguments after the program name, the program
// file, the configuration object to fill, and where the reports go.
int appMain(const std::vector<std::string> &arguments, const std::string &appPath,
    CZELConfiguration &config, const UiEntry &ui, std::FILE *out, const std::string &engines = {});

// Usage text of --help.
std::string usageText();

} // namespace zel
