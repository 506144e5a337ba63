// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Registry.h"

#include "platform/Paths.h"
#include "platform/Profile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zel::platform {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";
constexpr size_t kHexLineWidth = 80;

// --- key paths -------------------------------------------------------------------------------

// "\a\\b\" -> "a\b": the form keys are stored and looked up in.
std::string normalizeKey(std::string_view key)
{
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

// normalizeKey and toLowerAscii in one pass: lookups run this for every value asked for.
std::string lowerKey(std::string_view key)
{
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
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// --- .reg text ---------------------------------------------------------------------------------

struct RegOp {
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
    explicit RegTextParser(std::string_view bytes)
        : m_text(decodeTextFile(bytes))
    {
        LineReader lines(m_text);
        for (std::string_view line; lines.next(line);) {
            while (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            m_lines.push_back(line);
        }
    }

    bool parse(std::vector<RegOp> &ops, std::string &error)
    {
        size_t i = 0;
        while (i < m_lines.size() && trimBlanks(m_lines[i]).empty())
            ++i;
        if (i == m_lines.size()
            || (trimBlanks(m_lines[i]) != kHeader && trimBlanks(m_lines[i]) != kOldHeader)) {
            error = "not a registry file (the first line is not \"" + std::string(kHeader) + "\")";
            return false;
        }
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
                const bool remove = !inner.empty() && inner.front() == '-';
                if (remove)
                    inner.remove_prefix(1);
                const size_t slash = inner.find('\\');
                const std::string_view root = inner.substr(0, slash);
                const auto rootHive = parseHiveName(root);
                haveKey = true;
                keyWanted = rootHive.has_value();
                if (!keyWanted)
                    continue; // another root (HKEY_CLASSES_ROOT, ...): not ours
                hive = *rootHive;
                key = slash == std::string_view::npos ? std::string()
                                                      : normalizeKey(inner.substr(slash + 1));
                if (hasLineBreakOrNul(key))
                    return fail(error, "a key path cannot hold CR or NUL characters");
                ops.push_back({ remove ? RegOp::DeleteKey : RegOp::CreateKey, hive, key, {}, {} });
                if (remove)
                    keyWanted = false; // values below a deleted key are not applied
                continue;
            }
            if (line.front() != '"' && line.front() != '@')
                return fail(error, "not a key or value line");
            if (!haveKey)
                return fail(error, "a value line before the first key line");
            RegOp op { RegOp::SetValue, hive, key, {}, {} };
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
        if (line.front() == '@') {
            pos = 1;
        } else if (!parseQuoted(line, pos, op.name)) {
            return fail(error, "the value name has no closing quote");
        }
        if (hasLineBreakOrNul(op.name))
            return fail(error, "a value name cannot hold CR or NUL characters");
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos >= line.size() || line[pos] != '=')
            return fail(error, "\"=\" expected after the value name");
        std::string_view data = trimBlanks(line.substr(pos + 1));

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
        uint32_t type = 3; // "hex:" is REG_BINARY
        if (!rest.empty() && rest.front() == '(') {
            const size_t close = rest.find(')');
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
            const bool continued = !part.empty() && part.back() == '\\';
            if (continued)
                part.remove_suffix(1);
            list.append(part);
            if (!continued)
                break;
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
            if (item.empty() && !last)
                return fail(error, "empty item in the hex data");
            if (!item.empty()) {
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
            for (size_t b = width; b-- > 0;)
                v = (v << 8) | static_cast<unsigned char>(bytes[b]);
            op.value = type == 4 ? RegValue::dword(static_cast<uint32_t>(v)) : RegValue::qword(v);
            return true;
        }
        default:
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
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

void appendHexData(std::string &out, size_t lineStart, std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
        const size_t piece = i + 1 < bytes.size() ? 3 : 2;
        // Keep each line within 80 columns, "\" included, as regedit does.
        if (out.size() - lineStart + piece > kHexLineWidth - 1 && out.size() - lineStart > 2) {
            out += "\\\n  ";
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
    out += name.empty() ? std::string("@") : quoted(name);
    out += '=';
    char buffer[32];
    switch (value.type) {
    case ValueType::String:
        if (!hasLineBreakOrNul(value.text)) {
            out += quoted(value.text);
            break;
        }
        out += "hex(1):";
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
        for (int b = 0; b < 8; ++b)
            bytes += static_cast<char>((value.number >> (8 * b)) & 0xFF);
        out += "hex(b):";
        appendHexData(out, lineStart, bytes);
        break;
    }
    default:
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

// --- files -------------------------------------------------------------------------------------

std::mutex g_reportedMutex;
std::set<std::string> g_reported; // hive files already reported in this process

void reportOnce(const std::string &path, const std::string &message)
{
    {
        std::lock_guard lock(g_reportedMutex);
        if (!g_reported.insert(path).second)
            return;
    }
    const std::string line = message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void forgetReport(const std::string &path)
{
    std::lock_guard lock(g_reportedMutex);
    g_reported.erase(path);
}

struct HiveFile {
    enum State { Missing, Good, Damaged, Unreadable } state = Missing;
    HiveData data;
    std::string bytes; // what was read (kept for a damaged file)
    std::string error;
    int errorNumber = 0;
};

HiveFile readHiveFile(const std::string &path, Hive hive)
{
    HiveFile file;
    auto bytes = readWholeFile(path);
    if (!bytes) {
        file.errorNumber = errno;
        file.state
            = (errno == ENOENT || errno == ENOTDIR) ? HiveFile::Missing : HiveFile::Unreadable;
        return file;
    }
    file.bytes = std::move(*bytes);
    // A hive file holds its own root only; keys of any other root in it are ignored.
    if (!file.data.import(file.bytes, hive, &file.error)) {
        file.data = HiveData();
        file.state = HiveFile::Damaged;
        return file;
    }
    file.state = HiveFile::Good;
    return file;
}

HiveFile readAndReport(const std::string &path, Hive hive)
{
    HiveFile file = readHiveFile(path, hive);
    if (file.state == HiveFile::Damaged) {
        reportOnce(path,
            "Registry file \"" + path + "\" is damaged (" + file.error
                + "); it reads as empty. The next change to it keeps it as \"" + path
                + ".damaged-<time>\".");
    } else if (file.state == HiveFile::Unreadable) {
        reportOnce(path,
            "Registry file \"" + path + "\" cannot be read (" + std::strerror(file.errorNumber)
                + "); it reads as empty.");
    }
    return file;
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Creates the missing folders of path (which ends in "/") with the given mode.
bool ensureFolder(const std::string &folder, mode_t mode)
{
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos < folder.size() && folder[pos] != '/')
            continue;
        const std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st { };
    if (::stat(folder.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

void syncFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes a new file under a temporary name in the same folder, flushes it and renames it over
// path: readers see the old or the new file, never a part of one.
bool replaceFile(const std::string &path, std::string_view content, mode_t mode)
{
    const std::string folder = folderOf(path);
    std::string temp = folder + "." + path.substr(folder.size()) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = saved;
        return false;
    }
    syncFolder(folder);
    return true;
}

// Keeps the bytes of a damaged hive beside it before the hive is replaced.
bool keepDamaged(const std::string &path, std::string_view bytes, mode_t mode)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    ::localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string name = path + ".damaged-" + stamp;
        if (attempt) {
            // Appended in two steps: g++ 12 at -O3 reports a false -Wrestrict for "-" + to_string.
            name += '-';
            name += std::to_string(attempt);
        }
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
        const int saved = errno;
        ::close(fd);
        if (!ok) {
            ::unlink(name.c_str());
            errno = saved;
        }
        return ok;
    }
    errno = EEXIST;
    return false;
}

std::string envOrEmpty(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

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
    if (lower.empty() || m_keys.count(lower))
        return true;
    const std::string prefix = lower + "\\";
    const auto below = m_keys.lower_bound(prefix);
    return below != m_keys.end() && below->first.compare(0, prefix.size(), prefix) == 0;
}

bool HiveData::createKey(std::string_view key)
{
    if (!isValidKeyPath(key))
        return false;
    std::string path = normalizeKey(key);
    std::string lower = toLowerAscii(path);
    m_keys.try_emplace(std::move(lower), Key { std::move(path), {} });
    return true;
}

bool HiveData::set(std::string_view key, std::string_view name, RegValue value)
{
    if (!isValidKeyPath(key) || !isValidValueName(name))
        return false;
    std::string path = normalizeKey(key);
    std::string lower = toLowerAscii(path);
    auto &values
        = m_keys.try_emplace(std::move(lower), Key { std::move(path), {} }).first->second.values;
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
    if (lower.empty())
        return false;
    bool removed = m_keys.erase(lower) > 0;
    const std::string prefix = lower + "\\";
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
    for (const auto &[lower, key] : m_keys) {
        out += '[';
        out += hiveRootName(hive);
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

// --- Registry ----------------------------------------------------------------------------------

RegistryPaths RegistryPaths::fromEnvironment()
{
    RegistryPaths paths;
    std::string dir = envOrEmpty("ZEL_REGISTRY_DIR");
    if (!dir.empty()) {
        if (dir.front() != '/') {
            // Made absolute now, so that a later change of the working folder changes nothing.
            if (char *cwd = ::getcwd(nullptr, 0)) {
                dir = std::string(cwd) + "/" + dir;
                std::free(cwd);
            }
        }
        const std::string base = dir.back() == '/' ? dir : dir + "/";
        paths.machine = base + "machine.reg";
        paths.user = base + "user.reg";
        return paths;
    }
    paths.machine = "/etc/zel/machine.reg";
    std::string config = envOrEmpty("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/') { // a relative value is to be ignored
        const std::string home = homeFolder();
        if (home.empty())
            return paths; // no user hive: reads are empty, writes fail
        config = home + "/.config";
    }
    paths.user = config + "/zel/user.reg";
    return paths;
}

Registry::Registry(RegistryPaths paths)
    : m_paths(std::move(paths))
{
}

Registry Registry::fromEnvironment()
{
    return Registry(RegistryPaths::fromEnvironment());
}

HiveData Registry::load(Hive hive) const
{
    const std::string &path = m_paths.of(hive);
    if (path.empty())
        return {};
    return readAndReport(path, hive).data;
}

std::optional<RegValue> Registry::get(Hive hive, std::string_view key, std::string_view name) const
{
    return load(hive).get(key, name);
}

bool Registry::keyExists(Hive hive, std::string_view key) const
{
    return load(hive).keyExists(key);
}

bool Registry::canWrite(Hive hive) const
{
    const std::string &path = m_paths.of(hive);
    if (path.empty())
        return false;
    struct stat st { };
    if (::stat(path.c_str(), &st) == 0
        && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    // The file is replaced by a rename, so its folder (or, before it exists, the nearest folder
    // that does) must be writable too.
    std::string folder = folderOf(path);
    while (folder.size() > 1) {
        folder.pop_back(); // the trailing "/"
        if (::stat(folder.c_str(), &st) == 0)
            return S_ISDIR(st.st_mode)
                && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
        if (errno != ENOENT)
            return false; // e.g. a file where a folder should be
        folder = folderOf(folder);
    }
    return ::faccessat(AT_FDCWD, "/", W_OK | X_OK, AT_EACCESS) == 0;
}

namespace {

// One locked read-modify-replace of a hive file. change returns false (errno set) to write
// nothing.
bool modifyHive(const std::string &path, Hive hive, const std::function<bool(HiveData &)> &change)
{
    if (path.empty() || path.front() != '/') {
        errno = EINVAL;
        return false;
    }
    const mode_t fileMode = hive == Hive::CurrentUser ? 0600 : 0644;
    if (!ensureFolder(folderOf(path), hive == Hive::CurrentUser ? 0700 : 0755))
        return false;

    const int lockFd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, fileMode);
    if (lockFd < 0)
        return false;
    while (::flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int saved = errno;
            ::close(lockFd);
            errno = saved;
            return false;
        }
    }
    auto fail = [lockFd](int error) {
        ::close(lockFd);
        errno = error;
        return false;
    };

    HiveFile file = readAndReport(path, hive);
    if (file.state == HiveFile::Unreadable)
        return fail(file.errorNumber); // never replace what could not be read
    if (!change(file.data))
        return fail(errno);

    mode_t mode = fileMode;
    struct stat st { };
    if (::stat(path.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    if (file.state == HiveFile::Damaged && !keepDamaged(path, file.bytes, mode))
        return fail(errno);
    if (!replaceFile(path, file.data.exportText(hive), mode))
        return fail(errno);
    ::close(lockFd); // releases the lock
    if (file.state == HiveFile::Damaged)
        forgetReport(path); // a new damage is worth a new message
    return true;
}

} // namespace

bool Registry::set(Hive hive, std::string_view key, std::string_view name, const RegValue &value)
{
    if (!HiveData::isValidKeyPath(key) || !HiveData::isValidValueName(name)) {
        errno = EINVAL;
        return false;
    }
    return modifyHive(
        m_paths.of(hive), hive, [&](HiveData &data) { return data.set(key, name, value); });
}

bool Registry::deleteValue(Hive hive, std::string_view key, std::string_view name)
{
    return modifyHive(m_paths.of(hive), hive, [&](HiveData &data) {
        if (data.deleteValue(key, name))
            return true;
        errno = ENOENT;
        return false;
    });
}

bool Registry::deleteKey(Hive hive, std::string_view key)
{
    if (normalizeKey(key).empty()) {
        errno = EINVAL;
        return false;
    }
    return modifyHive(m_paths.of(hive), hive, [&](HiveData &data) {
        if (data.deleteKey(key))
            return true;
        errno = ENOENT;
        return false;
    });
}

bool Registry::createKey(Hive hive, std::string_view key)
{
    if (!HiveData::isValidKeyPath(key)) {
        errno = EINVAL;
        return false;
    }
    return modifyHive(m_paths.of(hive), hive, [&](HiveData &data) { return data.createKey(key); });
}

bool Registry::importText(std::string_view bytes, std::string *error)
{
    std::vector<RegOp> ops;
    std::string message;
    if (!parseRegText(bytes, ops, message)) {
        if (error)
            *error = message;
        return false;
    }
    for (Hive hive : { Hive::LocalMachine, Hive::CurrentUser }) {
        bool named = false;
        for (const RegOp &op : ops)
            named = named || op.hive == hive;
        if (!named)
            continue;
        const std::string &path = m_paths.of(hive);
        const bool ok = modifyHive(
            path, hive, [&](HiveData &data) { return data.import(bytes, hive, nullptr); });
        if (!ok) {
            if (error)
                *error = "cannot write \"" + path + "\": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

const char *hiveRootName(Hive hive)
{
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
