// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "config/Configuration.h"
#include "platform/Profile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// One thing an administrator should look at; line 0 when it is not tied to a line of the file.
struct ConfigFinding {
    int line = 0;
    std::string text;
    bool operator==(const ConfigFinding &) const = default;
};

// Checks an INI file against the key table and against what it reads as. `config` is the
// configuration read from that file (ReadINI done), which gives the effective file names, the
// presence of the companion program and the file-exists test. Reports, in line order:
// unknown sections and keys (with the closest known name when one is near), sections and
// keys given twice (the first wins), values that read differently from how they look (a
// boolean other than TRUE/FALSE, an integer with trailing text, values limited by the reader),
// a version the start-up check refuses, [jotter] without the companion program, more than 20
// add-ons, and file names that do not exist.
std::vector<ConfigFinding> checkConfiguration(
    const platform::ProfileFile &file, const CZELConfiguration &config);

// The same for the file's bytes as the reader gets them, with also what the reader takes
// differently from how the lines look in most editors: a carriage return without a line feed
// is no line end (a file with CR-only line ends reads as one line), and a line beginning with
// "[" but without "]" is no section header (the keys below it go to the section before it).
std::vector<ConfigFinding> checkConfiguration(
    std::string_view bytes, const CZELConfiguration &config);

// What is wrong with a registry value as the configuration's overlay would read it: empty when
// the key is no overlay place (not below Software\Tarnhelm\Quillon\, nor below `location`,
// [Browser] ConfigRegLocation, when that is set) or the value is one the reader takes. Else:
// an unknown section or key (with the closest known name), or a value that is no string (the
// reader passes over it).
std::string overlayValueProblem(std::string_view keyPath, std::string_view valueName, bool isString,
    std::string_view location = {});

// Every value of both hives in `config`'s registry that overlayValueProblem reports, as
// "HKEY_...\<key> \"<name>\": <problem>" findings (line 0), in hive and key order.
std::vector<ConfigFinding> checkRegistryOverlay(const CZELConfiguration &config);

// "<name>:<line>: <text>" lines ("<name>: <text>" for line 0).
std::string formatFindings(const std::vector<ConfigFinding> &findings, std::string_view fileName);

// Levenshtein distance without regard to ASCII case. A distance above `limit` comes back as
// limit + 1: the work then grows with the length times the limit instead of the product of the
// lengths, and strings whose lengths differ by more than the limit are not compared at all.
size_t editDistance(std::string_view a, std::string_view b, size_t limit = SIZE_MAX);

} // namespace zel
