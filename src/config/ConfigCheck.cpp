// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/ConfigCheck.h"

#include "config/ConfigTable.h"
#include "config/IniValues.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace zel {

namespace {

using platform::equalsIgnoreCase;
using platform::toLowerAscii;

// The number of [Addons] lines that are loaded; the finding for a longer section points at
// entries[kMaxAddons], the first line passed over.
constexpr size_t kMaxAddons = 20;

// Close enough to suggest: a third of the name may be wrong, at least one character.
size_t suggestionLimit(std::string_view name)
{
    // Example: a ten-character name may be three edits from its suggestion, while a two-character
    // name still gets one.
    return std::max<size_t>(1, name.size() / 3);
}

bool nearEnough(size_t distance, std::string_view name)
{
    return distance <= suggestionLimit(name);
}

std::string suggestSection(std::string_view name)
{
    // Section names of both kinds are scanned for the smallest distance; on a tie the first
    // candidate seen is kept, so keyed sections win over whole ones. Passing the limit lets
    // editDistance stop early and return limit + 1 for anything too far.
    const char *best = nullptr;
    size_t bestDistance = SIZE_MAX;
    auto consider = [&](const char *candidate) {
        const size_t d = editDistance(name, candidate, suggestionLimit(name));
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    };
    for (const char *s : keyedSections())
        consider(s);
    for (const char *s : wholeSections())
        consider(s);
    // Example: a six-character name gets a suggestion only if some section is at most two edits
    // away.
    if (best && nearEnough(bestDistance, name))
        return std::string(" (did you mean [") + best + "]?)";
    return {};
}

std::string suggestKey(std::string_view section, std::string_view name)
{
    // Two bests are kept apart: the nearest key of the section the entry was written under, and
    // the nearest key anywhere else, both compared without letter case.
    const KeyInfo *inSection = nullptr;
    const KeyInfo *elsewhere = nullptr;
    size_t inDistance = SIZE_MAX, elseDistance = SIZE_MAX;
    for (const KeyInfo &k : keyTable()) {
        const size_t d = editDistance(name, k.key, suggestionLimit(name));
        if (equalsIgnoreCase(k.section, section)) {
            if (d < inDistance) {
                inDistance = d;
                inSection = &k;
            }
        } else if (d < elseDistance) {
            elseDistance = d;
            elsewhere = &k;
        }
    }
    // A key of another section is suggested only when strictly nearer than the best of the written
    // section; on a tie the key is suggested without a section name.
    if (elsewhere && elseDistance < inDistance && nearEnough(elseDistance, name))
        return std::string(" (did you mean [") + elsewhere->section + "] " + elsewhere->key + "?)";
    if (inSection && nearEnough(inDistance, name))
        return std::string(" (did you mean ") + inSection->key + "?)";
    return {};
}

std::string keyName(const KeyInfo &key)
{
    return std::string("[") + key.section + "] " + key.key;
}

// A plain decimal number inside the 32-bit range reads as it looks.
bool isPlainInteger(std::string_view text)
{
    // from_chars alone rejects a leading plus, so it is dropped first. The whole text must be read
    // and must fit int32_t: "12abc", "3000000000", "" and "+" all fail, while "-5" passes.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

void checkValue(const KeyInfo &key, const platform::ProfileEntry &entry,
    const CZELConfiguration &config, std::vector<ConfigFinding> &out)
{
    const std::string &value = entry.value;
    const std::string shown = keyName(key) + "=" + value;
    switch (key.kind) {
    case KeyKind::String:
        return;
    case KeyKind::Bool:
        // Values such as 1 or yes are reported, since only the two words are recognised.
        if (!equalsIgnoreCase(value, "TRUE") && !equalsIgnoreCase(value, "FALSE"))
            out.push_back(
                { entry.line, shown + " reads as FALSE (only TRUE, in any letter case, is true)" });
        return;
    case KeyKind::Int: {
        // Empty, TRUE and FALSE produce no finding for a number key; read is what iniInt makes of
        // the text, given the key's default.
        if (value.empty() || equalsIgnoreCase(value, "TRUE") || equalsIgnoreCase(value, "FALSE"))
            return;
        const int32_t read = iniInt(value, key.defaultInt);
        // A value iniInt accepts but that is not plain decimal, such as "12abc", is reported
        // together with the number it becomes, so the user sees the difference.
        if (!isPlainInteger(value)) {
            out.push_back({ entry.line, shown + " reads as " + std::to_string(read) });
            return;
        }
        // The cast is there only to call member(), whose result is compared with member addresses:
        // the key table names a key by the configuration field it fills. Example:
        // DefaultFontSize=7 is reported as 4 and -1 as 0.
        auto &c = const_cast<CZELConfiguration &>(config);
        if (key.member(c) == &c.Browser.DefaultFontSize && (read < 0 || read > 4))
            out.push_back({ entry.line,
                shown + " reads as " + std::to_string(std::clamp(read, 0, 4))
                    + " (limited to 0..4)" });
        // Only an upper bound is checked here: 2000 is reported as 1024, and a negative value
        // gives no finding.
        if (key.member(c) == &c.Browser.TabLabelLength && read > 1024)
            out.push_back({ entry.line, shown + " reads as 1024 (limited to at most 1024)" });
        return;
    }
    }
}

// Findings sort by line; those without a line come last.
void sortByLine(std::vector<ConfigFinding> &findings)
{
    std::stable_sort(
        findings.begin(), findings.end(), [](const ConfigFinding &a, const ConfigFinding &b) {
            const unsigned la = a.line > 0 ? unsigned(a.line) : UINT32_MAX;
            const unsigned lb = b.line > 0 ? unsigned(b.line) : UINT32_MAX;
            return la < lb;
        });
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Lines as the reader splits them (at LF only; trailing CRs and blanks belong to the line end),
// looked at for what an editor shows differently.
void checkLineLayout(
    std::string_view bytes, const platform::ProfileFile &file, std::vector<ConfigFinding> &out)
{
    const std::string text = platform::decodeTextFile(bytes);
    platform::LineReader lines(text);
    int lineNumber = 0;
    for (std::string_view line; lines.next(line);) {
        ++lineNumber;
        // Stripping trailing CRs and blanks first means a normal CR LF ending is not counted; any
        // CR left inside the line is a lone one.
        while (!line.empty() && (line.back() == '\r' || isBlank(line.back())))
            line.remove_suffix(1);
        while (!line.empty() && isBlank(line.front()))
            line.remove_prefix(1);

        const auto returns = size_t(std::count(line.begin(), line.end(), '\r'));
        if (returns > 0)
            out.push_back({ lineNumber,
                std::to_string(returns) + " carriage return" + (returns == 1 ? "" : "s")
                    + " without line feed: the text after " + (returns == 1 ? "it" : "them")
                    + " reads as part of this line, not as lines of its own "
                      "(line ends must be LF or CR LF)" });

        // The keys below belong to the last section the parser recorded at or before this line.
        // The walk assumes sections() is in line order and stops at the first later one.
        if (!line.empty() && line.front() == '[' && line.find(']') == std::string_view::npos) {
            const platform::ProfileSection *before = nullptr;
            for (const platform::ProfileSection &section : file.sections()) {
                if (section.line > lineNumber)
                    break;
                before = &section;
            }
            out.push_back({ lineNumber,
                std::string("line begins with \"[\" but has no \"]\": it is no section "
                            "header, and the keys below it ")
                    + (before ? "belong to [" + before->name + "]"
                              : std::string("belong to no section and are not read")) });
        }
    }
}

// What the reader decodes that other tools may not: UTF-16 without a byte-order mark, and
// NUL bytes in what is read as 8-bit text.
void checkEncoding(std::string_view bytes, std::vector<ConfigFinding> &out)
{
    const platform::TextEncoding encoding = platform::detectTextEncoding(bytes);
    if (encoding == platform::TextEncoding::Utf16Le || encoding == platform::TextEncoding::Utf16Be)
        out.push_back({ 0,
            std::string("the file is ") + platform::textEncodingName(encoding)
                + ": ZEL reads it as such, but most other tools and editors do not; save it "
                  "as UTF-8" });
    else if (!platform::isUtf16(encoding) && bytes.find('\0') != std::string_view::npos)
        out.push_back({ 0, "the file holds NUL bytes: it is no text file" });
}

} // namespace

size_t editDistance(std::string_view a, std::string_view b, size_t limit)
{
    const size_t n = a.size(), m = b.size();
    limit = std::min(limit, std::max(n, m)); // no distance is larger; limit + 1 cannot overflow
    const size_t over = limit + 1;
    // The difference in length alone is a lower bound: "ab" against "abcdef" with limit 2 returns
    // 3 without building the table.
    if ((n > m ? n - m : m - n) > limit)
        return over;
    // Only ASCII A to Z fold to lower case; all other bytes must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };

    // One row of the table, over b. Only the band |i - j| <= limit can hold a value within the
    // limit; cells outside it count as `over`, so a huge name against a short one costs little.
    std::vector<size_t> row(m + 1, over);
    // Row 0 is the cost of building each prefix of b from nothing, j insertions; cells past the
    // limit stay at over.
    for (size_t j = 0; j <= std::min(m, limit); ++j)
        row[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        // from..to is this row's band: with limit 2, row 5 covers columns 3 to 7, clipped at m.
        const size_t from = i > limit ? i - limit : 1;
        const size_t to = std::min(m, i + limit);
        // diagonal takes the previous row's cell left of the band before it is overwritten. That
        // cell becomes this row's left edge: i deletions in column 0, otherwise over because it
        // lies outside the band.
        size_t diagonal = row[from - 1];
        row[from - 1] = from == 1 ? std::min(i, over) : over;
        size_t rowMinimum = row[from - 1];
        // above is the previous row's value in this column, and it becomes the diagonal for the
        // next column. Every cell is capped at over, so no value grows past limit + 1.
        for (size_t j = from; j <= to; ++j) {
            const size_t above = row[j];
            const size_t substitute = diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
            row[j] = std::min({ above + 1, row[j - 1] + 1, substitute, over });
            diagonal = above;
            rowMinimum = std::min(rowMinimum, row[j]);
        }
        // Rows never get cheaper: once all of one is over the limit, so is the result.
        if (rowMinimum >= over)
            return over;
    }
    // Example: "Zoom" and "zom" with limit 1 give 1, because case is ignored and one deletion is
    // enough.
    return std::min(row[m], over);
}

std::vector<ConfigFinding> checkConfiguration(
    const platform::ProfileFile &file, const CZELConfiguration &config)
{
    std::vector<ConfigFinding> out;
    std::map<std::string, int> firstSectionLine; // lower name -> line of the section that is read
    std::map<const KeyInfo *, int> keyLine; // keys given in the sections that are read

    for (const platform::ProfileSection &section : file.sections()) {
        const std::string lower = toLowerAscii(section.name);
        // Names match without letter case, so a later [browser] after [Browser] is reported as a
        // repeat and its keys are skipped unchecked.
        if (auto it = firstSectionLine.find(lower); it != firstSectionLine.end()) {
            out.push_back({ section.line,
                "section [" + section.name + "] given again; only the first, at line "
                    + std::to_string(it->second) + ", is read" });
            continue;
        }
        firstSectionLine.emplace(lower, section.line);

        // Whole sections get no key checks; only [Addons] is checked, for length. With 25 entries,
        // the finding points at the line of the 21st.
        if (const char *whole = findWholeSection(section.name)) {
            if (std::string_view(whole) == "Addons" && section.entries.size() > kMaxAddons)
                out.push_back({ section.entries[kMaxAddons].line,
                    "[Addons] has " + std::to_string(section.entries.size())
                        + " lines; only the first 20 are loaded" });
            continue;
        }
        const char *keyed = findKeyedSection(section.name);
        if (!keyed) {
            out.push_back({ section.line,
                "unknown section [" + section.name + "]" + suggestSection(section.name) });
            continue;
        }
        // The section is still checked key by key below, even when it is reported as unread.
        if (std::string_view(keyed) == "jotter" && config.JotterProgramPath.empty())
            out.push_back({ section.line,
                "section [jotter] is not read: the companion program zeljotter is "
                "not installed beside the program" });

        std::map<std::string, int> seen; // lower key -> first line
        for (const platform::ProfileEntry &entry : section.entries) {
            const KeyInfo *key = findKey(keyed, entry.key);
            if (!key) {
                out.push_back({ entry.line,
                    "unknown key [" + std::string(keyed) + "] " + entry.key
                        + suggestKey(keyed, entry.key) });
                continue;
            }
            // Repeated keys match without case; only the first occurrence enters keyLine and has
            // its value checked.
            const auto [it, inserted] = seen.emplace(toLowerAscii(entry.key), entry.line);
            if (!inserted) {
                out.push_back({ entry.line,
                    "key " + keyName(*key) + " given again; the first, at line "
                        + std::to_string(it->second) + ", is read" });
                continue;
            }
            keyLine[key] = entry.line;
            checkValue(*key, entry, config, out);
        }
    }

    auto lineOf = [&](const KeyInfo *key) {
        auto it = keyLine.find(key);
        return it == keyLine.end() ? 0 : it->second;
    };

    // The version is judged on the loaded configuration, not on the file text. For a wrong value,
    // the finding points at the IniFileVersion line when the file gave one.
    switch (checkIniVersion(config)) {
    case IniVersionCheck::Passes:
        break;
    case IniVersionCheck::NotStated:
        out.push_back({ 0,
            "the file does not state [Browser] IniFileVersion=" + std::string(kRequiredIniVersion)
                + ": ZEL refuses to start with it (an empty file, no text, or no [Browser] "
                  "section would otherwise run without any restrictions)" });
        break;
    case IniVersionCheck::Wrong: {
        const KeyInfo *key = keyOfMember(config, &config.Browser.IniFileVersion);
        out.push_back({ lineOf(key),
            "[Browser] IniFileVersion=" + config.Browser.IniFileVersion
                + " fails the version check (this version of ZEL requires "
                + std::string(kRequiredIniVersion) + ")" });
        break;
    }
    }

    // Resolved file names the program reads; the history file is one it writes, so it may be
    // missing until the first session.
    const auto &exists = config.environment().fileExists;
    // Every key flagged kResolve is checked except the history file. Empty paths, values beginning
    // with "http", and environments without a file test are passed over.
    for (const KeyInfo &key : keyTable()) {
        if (!key.is(kResolve)
            || key.member(const_cast<CZELConfiguration &>(config)) == &config.Files.HistoryFile)
            continue;
        const std::string &path = key.stringIn(config);
        if (path.empty() || path.compare(0, 4, "http") == 0 || !exists || exists(path))
            continue;
        out.push_back({ lineOf(&key), keyName(key) + ": file not found: " + path });
    }

    sortByLine(out);
    return out;
}

// The byte-level checks add findings after those from the parsed file, so the list is sorted
// again.
std::vector<ConfigFinding> checkConfiguration(
    std::string_view bytes, const CZELConfiguration &config)
{
    const platform::ProfileFile file = platform::ProfileFile::parse(bytes);
    std::vector<ConfigFinding> out = checkConfiguration(file, config);
    checkLineLayout(bytes, file, out);
    checkEncoding(bytes, out);
    sortByLine(out);
    return out;
}

std::string overlayValueProblem(
    std::string_view keyPath, std::string_view valueName, bool isString, std::string_view location)
{
    const std::string path = platform::normalizeKeyPath(keyPath);
    std::string section;
    // The key path must lie directly below one of two roots, compared without case: the fixed one,
    // or the configured location when it is not empty. The first match gives the section. Example:
    // <root>\Browser gives Browser, while <root>\Browser\Sub or the root itself give nothing and
    // no problem.
    for (std::string_view root : { std::string_view("Software\\Tarnhelm\\Quillon"), location }) {
        const std::string normalRoot = platform::normalizeKeyPath(root);
        if (normalRoot.empty() || path.size() <= normalRoot.size() + 1
            || !equalsIgnoreCase(std::string_view(path).substr(0, normalRoot.size()), normalRoot)
            || path[normalRoot.size()] != '\\')
            continue;
        section = path.substr(normalRoot.size() + 1);
        break;
    }
    if (section.empty() || section.find('\\') != std::string::npos)
        return {};
    const char *keyed = findKeyedSection(section);
    if (!keyed)
        return "unknown section [" + section + "]" + suggestSection(section)
            + ": the overlay reads no value below this key";
    const KeyInfo *key = findKey(keyed, valueName);
    if (!key)
        return "unknown key [" + std::string(keyed) + "] " + std::string(valueName)
            + suggestKey(keyed, valueName) + ": the overlay never reads it";
    // A known key that holds a value which is not a string is reported; a known key with a string
    // value returns empty, meaning no problem.
    if (!isString)
        return keyName(*key)
            + " is no string value (REG_SZ or REG_EXPAND_SZ): the overlay passes over it";
    return {};
}

std::vector<ConfigFinding> checkRegistryOverlay(const CZELConfiguration &config)
{
    std::vector<ConfigFinding> out;
    const std::optional<platform::Registry> &registry = config.environment().registry;
    // Without a registry in the environment, the result is an empty list.
    if (!registry)
        return out;
    for (platform::Hive hive : { platform::Hive::LocalMachine, platform::Hive::CurrentUser }) {
        const platform::HiveData data = registry->load(hive);
        for (const auto &[lower, key] : data.keys()) {
            for (const auto &[lowerName, value] : key.values) {
                const std::string problem = overlayValueProblem(key.path, value.first,
                    value.second.isString(), config.Browser.ConfigRegLocation);
                if (!problem.empty())
                    out.push_back({ 0,
                        std::string(platform::hiveRootName(hive)) + "\\" + key.path + " \""
                            + value.first + "\": " + problem });
            }
        }
    }
    return out;
}

std::string formatFindings(const std::vector<ConfigFinding> &findings, std::string_view fileName)
{
    std::string out;
    for (const ConfigFinding &f : findings) {
        out.append(fileName);
        if (f.line > 0)
            out.append(":").append(std::to_string(f.line));
        out.append(": ").append(f.text).append("\n");
    }
    return out;
}

} // namespace zel
