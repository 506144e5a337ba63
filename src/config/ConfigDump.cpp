// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/ConfigDump.h"

#include "config/ConfigTable.h"

namespace zel {

std::string escapeControlCharacters(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes are compared as unsigned, so UTF-8 bytes (0x80 and above) pass unchanged and only
        // C0 controls and DEL are escaped. TAB is escaped too, so the first TAB in a dump line is
        // always the separator before the source. Example: a line feed (0x0A) becomes hex[0] and
        // hex[10], "\x0A".
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string dumpConfiguration(
    const CZELConfiguration &config, const std::vector<ValueSource> *sources)
{
    std::string out;
    out.reserve(48 * 1024);
    const std::span<const KeyInfo> keys = keyTable();
    // A sources vector without exactly one entry per key is dropped rather than indexed out of
    // range, and no line then gets a source column.
    if (sources && sources->size() != keys.size())
        sources = nullptr;
    for (size_t i = 0; i < keys.size(); ++i) {
        const KeyInfo &key = keys[i];
        std::string value = valueText(key, config);
        // Secret values are never printed: an empty secret prints nothing, any other prints
        // "(set)".
        if (key.is(kSecret))
            value = value.empty() ? std::string() : std::string("(set)");
        out.append("[").append(key.section).append("] ").append(key.key).append("=");
        out.append(escapeControlCharacters(value));
        if (sources)
            out.append("\t; ").append(sourceText((*sources)[i]));
        out.append("\n");
    }
    // These values are not in the key table, so they are listed here by hand and never get a
    // source, even when `sources` is given.
    const std::pair<const char *, const std::string *> derived[] = {
        { "AppPath", &config.AppPath },
        { "AppFolder", &config.AppFolder },
        { "IniPath", &config.IniPath },
        { "CommandLineURL", &config.CommandLineURL },
        { "CachePath", &config.CachePath },
    };
    for (const auto &[name, value] : derived)
        out.append("[Derived] ")
            .append(name)
            .append("=")
            .append(escapeControlCharacters(*value))
            .append("\n");
    return out;
}

} // namespace zel
