// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RegCodec.h"

#include "platform/Profile.h"
#include "platform/Text.h"

#include <cstdio>

namespace zel::platform {

namespace {

// The parser accepts either line, after trimming blanks, as the first non-blank line, compared
// with exact case; export always writes kHeader.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";
// Columns a hex line may fill, the trailing "\" included; appendHexData wraps before a byte would
// pass column 79.
constexpr size_t kHexLineWidth = 80;

// --- key paths -------------------------------------------------------------------------------

// normalizeKeyPath and toLowerAscii in one pass: lookups run this for every value asked for.
std::string lowerKey(std::string_view key)
{
    // Same rules as normalizeKeyPath with ASCII letters lowered as they are copied, e.g.
    // "\Soft\\Ware\" gives "soft\ware", the form m_keys is keyed by.
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '\\' && (out.empty() || out.back() == '\\'))
            continue;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

bool hasLineBreakOrNul(std::string_view s)
{
    // The length 3 keeps the NUL in the set of characters; a view built from the literal alone
    // would stop before it.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// --- .reg text ---------------------------------------------------------------------------------

struct RegOp {
    // One change read from the text, kept in file order and applied by HiveData::import; key is
    // already normalised, name "" is the default value, and value is used only by SetValue.
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
    Hive hive;
    std::string key;
    std::string name;
    RegValue value;
};

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hexDigitValue(char c)
{
    // Callers check isHexDigit first, so any character reaching the last return is 'A' to 'F'.
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

class RegTextParser {
public:
    // The whole text is decoded once into m_text and m_lines holds views into it, so m_text must
    // not change while the parser lives.
    explicit RegTextParser(std::string_view bytes)
        : m_text(decodeTextFile(bytes))
    {
        LineReader lines(m_text);
        for (std::string_view line; lines.next(line);) {
            // Removes the CR of a CRLF line end, and any further trailing CRs, before blanks are
            // trimmed.
            while (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            m_lines.push_back(line);
        }
    }

    // Appends the parsed changes to ops; on a syntax error it stops at once, sets error and
    // returns false, and ops may already hold the changes read before that line.
    bool parse(std::vector<RegOp> &ops, std::string &error)
    {
        size_t i = 0;
        // Blank lines before the header are allowed; a file of only blank lines fails as not a
        // registry file.
        while (i < m_lines.size() && trimBlanks(m_lines[i]).empty())
            ++i;
        if (i == m_lines.size()
            || (trimBlanks(m_lines[i]) != kHeader && trimBlanks(m_lines[i]) != kOldHeader)) {
            error = "not a registry file (the first line is not \"" + std::string(kHeader) + "\")";
            return false;
        }
        // haveKey makes value lines legal once any key line was seen; keyWanted says whether the
        // current key's values are kept, false under another root or under a deleted key.
        bool haveKey = false;
        bool keyWanted = false;
        Hive hive = Hive::CurrentUser;
        std::string key;
        for (++i; i < m_lines.size(); ++i) {
            m_lineNumber = i + 1;
            const std::string_view line = trimBlanks(m_lines[i]);
            if (line.empty() || line.front() == ';')
                continue;
            if (line.front() == '[') {
                if (line.back() != ']' || line.size() < 2)
                    return fail(error, "a key line must end with \"]\"");
                std::string_view inner = line.substr(1, line.size() - 2);
                // "[-HKCU\a]" deletes the key "a" with its sub-keys; the "-" is removed before the
                // root is read.
                const bool remove = !inner.empty() && inner.front() == '-';
                if (remove)
                    inner.remove_prefix(1);
                const size_t slash = inner.find('\\');
                // With no backslash the whole inner text is the root and the key is the hive root
                // "".
                const std::string_view root = inner.substr(0, slash);
                const auto rootHive = parseHiveName(root);
                haveKey = true;
                keyWanted = rootHive.has_value();
                if (!keyWanted)
                    continue; // another root (HKEY_CLASSES_ROOT, ...): not ours
                hive = *rootHive;
                // E.g. "[HKEY_CURRENT_USER\Software\\Zel\]" gives hive CurrentUser and key
                // "Software\Zel"; "[HKCU]" gives key "".
                key = slash == std::string_view::npos ? std::string()
                                                      : normalizeKeyPath(inner.substr(slash + 1));
                if (hasLineBreakOrNul(key))
                    return fail(error, "a key path cannot hold CR or NUL characters");
                // A DeleteKey of "" is pushed too; HiveData::deleteKey refuses the root, so it
                // changes nothing.
                ops.push_back({ remove ? RegOp::DeleteKey : RegOp::CreateKey, hive, key, {}, {} });
                if (remove)
                    keyWanted = false; // values below a deleted key are not applied
                continue;
            }
            if (line.front() != '"' && line.front() != '@')
                return fail(error, "not a key or value line");
            if (!haveKey)
                return fail(error, "a value line before the first key line");
            // The value inherits the current hive and key; its kind may become DeleteValue in
            // parseValueLine.
            RegOp op { RegOp::SetValue, hive, key, {}, {} };
            // parseValueLine may advance i past continuation lines of hex data, so the for loop
            // resumes after them.
            if (!parseValueLine(i, op, error))
                return false;
            if (keyWanted)
                ops.push_back(std::move(op));
        }
        return true;
    }

private:
    bool fail(std::string &error, const std::string &what) const
    {
        // m_lineNumber is the first line of the value, also when the error lies in a continuation
        // line of hex data.
        error = "line " + std::to_string(m_lineNumber) + ": " + what;
        return false;
    }

    // A quoted string at s[pos] (which is '"'), with \\ and \" escapes; pos ends after the
    // closing quote. A backslash before any other character stands for itself.
    static bool parseQuoted(std::string_view s, size_t &pos, std::string &out)
    {
        ++pos;
        while (pos < s.size()) {
            const char c = s[pos++];
            if (c == '"')
                return true;
            if (c == '\\' && pos < s.size() && (s[pos] == '\\' || s[pos] == '"')) {
                out += s[pos++];
                continue;
            }
            out += c;
        }
        return false;
    }

    bool parseValueLine(size_t &i, RegOp &op, std::string &error)
    {
        std::string_view line = trimBlanks(m_lines[i]);
        size_t pos = 0;
        // The caller has checked that the line starts with '@' or '"'; '@' leaves op.name empty,
        // the default value.
        if (line.front() == '@') {
            pos = 1;
        } else if (!parseQuoted(line, pos, op.name)) {
            return fail(error, "the value name has no closing quote");
        }
        if (hasLineBreakOrNul(op.name))
            return fail(error, "a value name cannot hold CR or NUL characters");
        // Blanks are allowed between the name and "=", and trimBlanks removes those after it.
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos >= line.size() || line[pos] != '=')
            return fail(error, "\"=\" expected after the value name");
        std::string_view data = trimBlanks(line.substr(pos + 1));

        // "name"=- turns the op into DeleteValue; no value data is read.
        if (data == "-") {
            op.kind = RegOp::DeleteValue;
            return true;
        }
        if (!data.empty() && data.front() == '"') {
            size_t p = 0;
            std::string text;
            if (!parseQuoted(data, p, text))
                return fail(error, "the string has no closing quote");
            if (!trimBlanks(data.substr(p)).empty())
                return fail(error, "text after the closing quote");
            op.value = RegValue::string(std::move(text));
            return true;
        }
        if (data.substr(0, 6) == "dword:") {
            const std::string_view digits = data.substr(6);
            // One to eight digits keep the value within 32 bits, e.g. "dword:2a" gives 42 and
            // "dword:" alone fails.
            if (digits.empty() || digits.size() > 8)
                return fail(error, "dword: needs 1 to 8 hex digits");
            uint32_t v = 0;
            for (char c : digits) {
                if (!isHexDigit(c))
                    return fail(error, "dword: needs 1 to 8 hex digits");
                v = (v << 4) | hexDigitValue(c);
            }
            op.value = RegValue::dword(v);
            return true;
        }
        if (data.substr(0, 3) == "hex")
            return parseHexValue(i, data.substr(3), op, error);
        return fail(error, "unknown value data");
    }

    bool parseHexValue(size_t &i, std::string_view rest, RegOp &op, std::string &error)
    {
        // Without "(type)" the data is REG_BINARY; "hex(7):" would give type 7.
        uint32_t type = 3; // "hex:" is REG_BINARY
        if (!rest.empty() && rest.front() == '(') {
            const size_t close = rest.find(')');
            // close == 1 is an empty "()"; close > 9 would mean more than eight digits, which
            // could not fit in 32 bits.
            if (close == std::string_view::npos || close == 1 || close > 9)
                return fail(error, "bad hex(type)");
            type = 0;
            for (char c : rest.substr(1, close - 1)) {
                if (!isHexDigit(c))
                    return fail(error, "bad hex(type)");
                type = (type << 4) | hexDigitValue(c);
            }
            rest.remove_prefix(close + 1);
        }
        if (rest.empty() || rest.front() != ':')
            return fail(error, "\":\" expected after hex");
        rest.remove_prefix(1);

        // Gather the byte list, following "\" continuations onto the next lines.
        std::string list;
        for (;;) {
            std::string_view part = trimBlanks(rest);
            // A "\" at the end of the trimmed text joins the next raw line, e.g. "01,02,\" and "
            // 03" give "01,02,03"; continuation lines are taken as data even if they start with
            // ';'.
            const bool continued = !part.empty() && part.back() == '\\';
            if (continued)
                part.remove_suffix(1);
            list.append(part);
            if (!continued)
                break;
            // i is advanced here, so the lines consumed as continuation are never read again as
            // key or value lines.
            if (i + 1 >= m_lines.size())
                return fail(error, "the hex data continues past the end of the file");
            rest = m_lines[++i];
        }

        std::string bytes;
        std::string_view items(list);
        while (!items.empty()) {
            const size_t comma = items.find(',');
            const std::string_view item = trimBlanks(items.substr(0, comma));
            const bool last = comma == std::string_view::npos;
            // A trailing comma is accepted since the empty last item is skipped, but "01,,02"
            // fails.
            if (item.empty() && !last)
                return fail(error, "empty item in the hex data");
            if (!item.empty()) {
                // An item is one or two hex digits, so "a" gives 0x0a and "100" fails.
                if (item.size() > 2 || !isHexDigit(item[0])
                    || (item.size() == 2 && !isHexDigit(item[1])))
                    return fail(error, "bad byte \"" + std::string(item) + "\" in the hex data");
                unsigned v = 0;
                for (char c : item)
                    v = (v << 4) | hexDigitValue(c);
                bytes += static_cast<char>(v);
            }
            items = last ? std::string_view() : items.substr(comma + 1);
        }

        switch (type) {
        case 1:
        case 2: {
            // The bytes are UTF-16 LE; an odd count gets a zero byte so the last unit is complete,
            // and one trailing NUL, the terminator that appendValueLine writes, is then dropped.
            std::string text = utf16leToUtf8(bytes.size() % 2 ? bytes + '\0' : bytes);
            if (!text.empty() && text.back() == '\0')
                text.pop_back(); // the terminating NUL
            op.value = type == 1 ? RegValue::string(std::move(text))
                                 : RegValue::expandString(std::move(text));
            return true;
        }
        case 4:
        case 11: {
            const size_t width = type == 4 ? 4 : 8;
            if (bytes.size() != width)
                return fail(
                    error, type == 4 ? "a REG_DWORD needs 4 bytes" : "a REG_QWORD needs 8 bytes");
            uint64_t v = 0;
            // Bytes are little-endian, read from the last down, e.g. "hex(4):2a,00,00,00" gives
            // 42; any other count than 4 or 8 fails.
            for (size_t b = width; b-- > 0;)
                v = (v << 8) | static_cast<unsigned char>(bytes[b]);
            op.value = type == 4 ? RegValue::dword(static_cast<uint32_t>(v)) : RegValue::qword(v);
            return true;
        }
        default:
            // Other types, REG_BINARY included, keep their raw bytes in text with number 0, so
            // export writes them back unchanged.
            op.value = RegValue { static_cast<ValueType>(type), std::move(bytes), 0 };
            return true;
        }
    }

    std::string m_text;
    std::vector<std::string_view> m_lines;
    size_t m_lineNumber = 0;
};

bool parseRegText(std::string_view bytes, std::vector<RegOp> &ops, std::string &error)
{
    RegTextParser parser(bytes);
    return parser.parse(ops, error);
}

std::string quoted(std::string_view s)
{
    // Escapes only "\" and '"', the two escapes parseQuoted reads back.
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// lineStart is the offset in out where the current line starts, so out.size() - lineStart is its
// column; the caller passes the start of the value line, so the name counts toward the first line.
void appendHexData(std::string &out, size_t lineStart, std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A byte takes "xx," or, for the last, "xx" without a comma.
        const size_t piece = i + 1 < bytes.size() ? 3 : 2;
        // Keep each line within 80 columns, "\" included, as regedit does.
        if (out.size() - lineStart + piece > kHexLineWidth - 1 && out.size() - lineStart > 2) {
            out += "\\\n  ";
            // The new line starts two characters back so that its indent of two spaces is counted.
            lineStart = out.size() - 2;
        }
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
        if (i + 1 < bytes.size())
            out += ',';
    }
}

void appendValueLine(std::string &out, std::string_view name, const RegValue &value)
{
    const size_t lineStart = out.size();
    // An empty name is the default value, written as "@" and read back as an empty name.
    out += name.empty() ? std::string("@") : quoted(name);
    out += '=';
    char buffer[32];
    switch (value.type) {
    case ValueType::String:
        // A quoted string must stay on one line, so CR, LF or NUL force hex(1).
        if (!hasLineBreakOrNul(value.text)) {
            out += quoted(value.text);
            break;
        }
        out += "hex(1):";
        // UTF-16 LE with two zero bytes as terminator, which parseHexValue removes again on
        // reading.
        appendHexData(out, lineStart, utf8ToUtf16le(value.text) + std::string(2, '\0'));
        break;
    case ValueType::ExpandString:
        out += "hex(2):";
        appendHexData(out, lineStart, utf8ToUtf16le(value.text) + std::string(2, '\0'));
        break;
    case ValueType::DWord:
        std::snprintf(
            buffer, sizeof buffer, "dword:%08x", static_cast<unsigned>(value.number & 0xFFFFFFFFu));
        out += buffer;
        break;
    case ValueType::QWord: {
        std::string bytes;
        // Little-endian order, e.g. 0x0102 becomes "02,01,00,00,00,00,00,00" after "hex(b):".
        for (int b = 0; b < 8; ++b)
            bytes += static_cast<char>((value.number >> (8 * b)) & 0xFF);
        out += "hex(b):";
        appendHexData(out, lineStart, bytes);
        break;
    }
    default:
        // Type 3 uses the short "hex:" form; others get their code in lowercase hex, e.g.
        // "hex(7):".
        if (static_cast<uint32_t>(value.type) == 3) {
            out += "hex:";
        } else {
            std::snprintf(buffer, sizeof buffer, "hex(%x):", static_cast<unsigned>(value.type));
            out += buffer;
        }
        appendHexData(out, lineStart, value.text);
        break;
    }
    out += '\n';
}

} // namespace

// "\a\\b\" -> "a\b": the form keys are stored and looked up in.
std::string normalizeKeyPath(std::string_view key)
{
    // The same rules as lowerKey, but the case of the path is kept for storing and export.
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '\\' && (out.empty() || out.back() == '\\'))
            continue;
        out += c;
    }
    if (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

std::optional<std::vector<Hive>> hivesNamedIn(std::string_view bytes, std::string *error)
{
    // The whole text is parsed, so a text that fails anywhere names no hive and nullopt is
    // returned.
    std::vector<RegOp> ops;
    std::string message;
    if (!parseRegText(bytes, ops, message)) {
        if (error)
            *error = message;
        return std::nullopt;
    }
    std::vector<Hive> hives;
    // The fixed order of this list gives LocalMachine before CurrentUser in the result, whatever
    // order the text names them in.
    for (Hive hive : { Hive::LocalMachine, Hive::CurrentUser }) {
        bool named = false;
        // Key lines and value lines both count, including "[-KEY]" deletions.
        for (const RegOp &op : ops)
            named = named || op.hive == hive;
        if (named)
            hives.push_back(hive);
    }
    return hives;
}

// --- HiveData ----------------------------------------------------------------------------------

bool HiveData::isValidKeyPath(std::string_view key)
{
    return !hasLineBreakOrNul(key);
}

bool HiveData::isValidValueName(std::string_view name)
{
    return !hasLineBreakOrNul(name);
}

std::optional<RegValue> HiveData::get(std::string_view key, std::string_view name) const
{
    // Key and name are both lowered, so "Software\Zel" and "SOFTWARE\zel" find the same entry; the
    // value is returned by copy.
    const auto k = m_keys.find(lowerKey(key));
    if (k == m_keys.end())
        return std::nullopt;
    const auto v = k->second.values.find(toLowerAscii(name));
    if (v == k->second.values.end())
        return std::nullopt;
    return v->second.second;
}

bool HiveData::keyExists(std::string_view key) const
{
    const std::string lower = lowerKey(key);
    // The root "" always exists; otherwise a key exists as an entry or as the prefix of an entry.
    if (lower.empty() || m_keys.count(lower))
        return true;
    const std::string prefix = lower + "\\";
    // The map is sorted, so the first entry at or after "a\" is a sub-key of "a" exactly when any
    // is; the backslash in the prefix keeps "ab" from counting.
    const auto below = m_keys.lower_bound(prefix);
    return below != m_keys.end() && below->first.compare(0, prefix.size(), prefix) == 0;
}

bool HiveData::createKey(std::string_view key)
{
    if (!isValidKeyPath(key))
        return false;
    std::string path = normalizeKeyPath(key);
    std::string lower = toLowerAscii(path);
    // try_emplace leaves an existing key and its spelling untouched, and true is returned either
    // way.
    m_keys.try_emplace(std::move(lower), Key { std::move(path), {} });
    return true;
}

bool HiveData::set(std::string_view key, std::string_view name, RegValue value)
{
    if (!isValidKeyPath(key) || !isValidValueName(name))
        return false;
    std::string path = normalizeKeyPath(key);
    std::string lower = toLowerAscii(path);
    auto &values
        = m_keys.try_emplace(std::move(lower), Key { std::move(path), {} }).first->second.values;
    // The key is created if needed; a new name stores its spelling as given.
    auto [it, inserted] = values.try_emplace(toLowerAscii(name), std::string(name), value);
    if (!inserted)
        it->second.second = std::move(value); // the name keeps its first spelling
    return true;
}

bool HiveData::deleteValue(std::string_view key, std::string_view name)
{
    const auto k = m_keys.find(lowerKey(key));
    return k != m_keys.end() && k->second.values.erase(toLowerAscii(name)) > 0;
}

bool HiveData::deleteKey(std::string_view key)
{
    const std::string lower = lowerKey(key);
    // The root "" is refused so a whole hive cannot be emptied this way.
    if (lower.empty())
        return false;
    bool removed = m_keys.erase(lower) > 0;
    const std::string prefix = lower + "\\";
    // Deleting "a" also removes "a\b" and "a\b\c" but not "ab"; true even when only sub-keys
    // existed.
    auto it = m_keys.lower_bound(prefix);
    while (it != m_keys.end() && it->first.compare(0, prefix.size(), prefix) == 0) {
        it = m_keys.erase(it);
        removed = true;
    }
    return removed;
}

std::string HiveData::exportKeys(Hive hive) const
{
    std::string out;
    // Keys appear in the order of their lowered paths, each under its first spelling, values in
    // lowered-name order; only keys in the map are written, not keys that exist only through
    // sub-keys.
    for (const auto &[lower, key] : m_keys) {
        out += '[';
        out += hiveRootName(hive);
        // The root key "" is written as the bare root, e.g. "[HKEY_CURRENT_USER]".
        if (!key.path.empty()) {
            out += '\\';
            out += key.path;
        }
        out += "]\n";
        for (const auto &[lowerName, entry] : key.values)
            appendValueLine(out, entry.first, entry.second);
        out += '\n';
    }
    return out;
}

std::string HiveData::exportText(Hive hive) const
{
    return std::string(kHeader) + "\n\n" + exportKeys(hive);
}

std::optional<HiveData> HiveData::parse(std::string_view bytes, Hive hive, std::string *error)
{
    HiveData data;
    if (!data.import(bytes, hive, error))
        return std::nullopt;
    return data;
}

bool HiveData::import(std::string_view bytes, Hive hive, std::string *error)
{
    std::vector<RegOp> ops;
    std::string message;
    if (!parseRegText(bytes, ops, message)) {
        if (error)
            *error = message;
        return false;
    }
    // Changes run in file order, so a later line wins, e.g. "[-KEY]" after values of KEY removes
    // them; the parser already refused CR and NUL, so the results of the calls below are not
    // checked.
    for (RegOp &op : ops) {
        if (op.hive != hive)
            continue;
        switch (op.kind) {
        case RegOp::CreateKey:
            createKey(op.key);
            break;
        case RegOp::DeleteKey:
            deleteKey(op.key);
            break;
        case RegOp::SetValue:
            set(op.key, op.name, std::move(op.value));
            break;
        case RegOp::DeleteValue:
            deleteValue(op.key, op.name);
            break;
        }
    }
    return true;
}

const char *hiveRootName(Hive hive)
{
    // Any hive other than LocalMachine is written as HKEY_CURRENT_USER.
    return hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::optional<Hive> parseHiveName(std::string_view name)
{
    if (equalsIgnoreCase(name, "HKLM") || equalsIgnoreCase(name, "HKEY_LOCAL_MACHINE"))
        return Hive::LocalMachine;
    if (equalsIgnoreCase(name, "HKCU") || equalsIgnoreCase(name, "HKEY_CURRENT_USER"))
        return Hive::CurrentUser;
    return std::nullopt;
}

} // namespace zel::platform
