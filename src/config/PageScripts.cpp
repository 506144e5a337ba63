// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/PageScripts.h"

#include "config/IniValues.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <algorithm>

namespace zel {

namespace {

// The UTF-8 byte order mark.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::string_view withoutCarriageReturn(std::string_view line)
{
    // Drops the "\r" of a CRLF line ending; only one is removed.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// The next code point of valid UTF-8 at pos (advanced past it); std::nullopt for a byte that
// starts no valid sequence (pos then moves one byte on).
std::optional<char32_t> nextCodePoint(std::string_view text, size_t &pos)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    size_t length = 0;
    char32_t cp = 0;
    // ASCII: one byte, itself the code point.
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        ++pos;
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is invalid.
    if (pos + length > text.size()) {
        ++pos;
        return std::nullopt;
    }
    for (size_t i = 1; i < length; ++i) {
        // On any failure only one byte is skipped, so the bytes after it are examined again as
        // possible lead bytes.
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return std::nullopt;
        }
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
    // E.g. E0 80 80 decodes to 0, below 0x800, and is rejected; lead bytes C0, C1 and F5 and above
    // are already refused by the ranges above.
    if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        ++pos;
        return std::nullopt;
    }
    pos += length;
    return cp;
}

// The printable characters of the US layout that need Shift.
constexpr std::string_view kShifted = "~!@#$%^&*()_+{}|:\"<>?";

} // namespace

std::optional<ScriptFile> parseScriptFile(std::string_view text)
{
    if (text.substr(0, kUtf8Mark.size()) == kUtf8Mark)
        text.remove_prefix(kUtf8Mark.size());
    platform::LineReader lines(text);
    std::string_view line;
    // No first line means no record; LoadPageScripts then skips the file without error.
    if (!lines.next(line))
        return std::nullopt;
    ScriptFile file;
    file.PageAddress = withoutCarriageReturn(line);
    if (lines.next(line))
        file.Delay = withoutCarriageReturn(line);
    if (lines.next(line))
        file.Kind = withoutCarriageReturn(line);
    // Every body line gets "\n", so a last line without one gains it.
    while (lines.next(line)) {
        file.Body.append(withoutCarriageReturn(line));
        file.Body.push_back('\n');
    }
    return file;
}

std::string scriptFilePath(std::string_view sectionLine, std::string_view appFolder)
{
    const size_t equals = sectionLine.find('=');
    // Only the first "=" splits: "a=b=c.txt" names "b=c.txt".
    std::string path(
        equals == std::string_view::npos ? sectionLine : sectionLine.substr(equals + 1));
    // ".\" is matched anywhere in the path and every occurrence is replaced, not only a leading
    // one.
    if (path.find(".\\") != std::string::npos)
        platform::replaceAll(path, ".\\", appFolder);
    else if (!platform::hasSeparator(path))
        path = std::string(appFolder) + path;
    return platform::toNativeSeparators(path);
}

std::vector<PageScriptRun> PageScriptsFor(
    const std::vector<ScriptFile> &scripts, std::string_view address)
{
    std::vector<PageScriptRun> runs;
    for (const ScriptFile &script : scripts) {
        if (!platform::equalsIgnoreCase(script.PageAddress, address))
            continue;
        PageScriptRun run;
        if (platform::equalsIgnoreCase(script.Kind, "JavaScript"))
            run.Kind = PageScriptKind::JavaScript;
        else if (platform::equalsIgnoreCase(script.Kind, "TextOut"))
            run.Kind = PageScriptKind::TextOut;
        else
            continue;
        // "250ms" gives 250; a negative number or no number gives 0.
        run.DelayMs = std::max(0, leadingDecimal(script.Delay));
        run.Body = script.Body;
        runs.push_back(std::move(run));
    }
    return runs;
}

std::vector<KeyStroke> keyStrokesFor(std::string_view utf8)
{
    std::vector<KeyStroke> strokes;
    // Byte count is an upper bound, as each stroke uses at least one byte.
    strokes.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        const std::optional<char32_t> cp = nextCodePoint(utf8, pos);
        // pos was already moved on by nextCodePoint, so skipping cannot loop forever.
        if (!cp)
            continue;
        KeyStroke stroke;
        stroke.Character = *cp;
        switch (*cp) {
        case '\n':
        case '\r':
            stroke.Key = TypedKey::Return;
            break;
        case '\t':
            stroke.Key = TypedKey::Tab;
            break;
        case '\b':
            stroke.Key = TypedKey::Backspace;
            break;
        case 0x1B:
            stroke.Key = TypedKey::Escape;
            break;
        default:
            // DEL and the C1 range are dropped too, besides the other C0 controls.
            if (*cp < 0x20 || (*cp >= 0x7F && *cp < 0xA0))
                continue; // no key gives the other control characters
            // E.g. "A" and "!" are shifted, "a" and "1" are not; no non-ASCII character is ever
            // shifted.
            stroke.Shift = (*cp >= 'A' && *cp <= 'Z')
                || (*cp < 0x80 && kShifted.find(static_cast<char>(*cp)) != std::string_view::npos);
            break;
        }
        strokes.push_back(stroke);
    }
    return strokes;
}

} // namespace zel
