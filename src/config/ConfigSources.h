// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where each value of the effective configuration came from: its built-in default, a line of
// the INI file or a value of the registry overlay, and the post-processing step that changed it
// afterwards. What `zel --dump-config` prints beside each value.

#include <string>
#include <vector>

namespace zel {

class CZELConfiguration;

struct ValueSource {
    enum class Origin {
        Default, // the key's built-in default: neither the file nor the overlay has it
        IniFile, // a line of the file (also when it reads TRUE, "the default")
        Registry, // a string value of the overlay, which wins over the file
        NotRead, // not read at all ([jotter] without the companion program)
    };
    Origin origin = Origin::Default;
    std::string iniFile; // IniFile: the file's name as shown
    int line = 0; // IniFile: the 1-based line
    std::string registryKey; // Registry: the full key, "HKCU\Software\Tarnhelm\Quillon\Browser"
    std::string valueName; // Registry: the name of the value (the key's name)
    std::string hiveFile; // Registry: the hive file that holds it
    // What changed the value after it was read ("[Inactivity] InactivityAction=restart"); empty
    // when nothing did.
    std::string changedBy;
};

// The source of every key, in key table order (ConfigTable.h keyTable()), for `config` as the
// first ReadINI of a process left it: the file at `iniPath` and the registry overlay of
// config.environment() are read again key by key the way ReadINI reads them, and each value
// read is compared with the one `config` holds to name what changed it since (the steps of
// ReadINI's post-processing, the command line's home page); file names resolved against the
// program folder and the home page's environment expansion count as unchanged. `iniName` is the
// file's name as shown (the file given on the command line when the session runs from a
// temporary copy of it).
std::vector<ValueSource> valueSources(
    const CZELConfiguration &config, const std::string &iniPath, const std::string &iniName);

// "built-in default", "ZEL.ini:12" (the file's last path component and the line),
// "registry HKCU\Software\Tarnhelm\Quillon\Browser value KioskMode (/home/k/.config/zel/user.reg)"
// or "not read: ...", each followed by ", then changed by ..." when something changed the value.
std::string sourceText(const ValueSource &source);

} // namespace zel
