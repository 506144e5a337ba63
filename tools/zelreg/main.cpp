// SPDX-License-Identifier: GPL-3.0-or-later
// zelreg: the administrator's tool for the registry hive files.
#include "config/ConfigCheck.h"
#include "platform/Files.h"
#include "platform/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace zel::platform;

namespace {

// Printed whole by --help. The argument counts that run and setValue check, and the type names
// typeFromName accepts, have to match this text.
constexpr const char *kUsage
    = "usage: zelreg set [--force] HIVE KEY NAME TYPE DATA\n"
      "       zelreg get HIVE KEY NAME\n"
      "       zelreg delete HIVE KEY [NAME]\n"
      "       zelreg export [HIVE]\n"
      "       zelreg import FILE|-\n"
      "HIVE is HKLM, HKCU, HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER; NAME \"\" is the default\n"
      "value; TYPE is REG_SZ, REG_EXPAND_SZ, REG_DWORD or REG_QWORD (numbers decimal or 0x hex).\n"
      "The hives are /etc/zel/machine.reg and $XDG_CONFIG_HOME/zel/user.reg, or both in\n"
      "$ZEL_REGISTRY_DIR when it is set.\n"
      "Below Software\\Tarnhelm\\Quillon\\SECTION (the configuration's overlay), set refuses\n"
      "a section or key the browser does not know, and a value that is no string (the\n"
      "browser passes over both), with status 1; --force stores it anyway.\n";

// Thrown by the argument checks; main turns it into status 2, while run-time failures return 1
// through fail.
struct UsageError {
    std::string message;
};

int fail(const std::string &message)
{
    std::fprintf(stderr, "zelreg: %s\n", message.c_str());
    return 1;
}

// An unknown hive name is a usage error (status 2).
Hive hiveArgument(const std::string &name)
{
    if (const auto hive = parseHiveName(name))
        return *hive;
    throw UsageError { "unknown hive \"" + name + "\" (HKLM or HKCU)" };
}

// Only these four types can be written with set, even though get can print more.
std::optional<ValueType> typeFromName(const std::string &name)
{
    if (name == "REG_SZ")
        return ValueType::String;
    if (name == "REG_EXPAND_SZ")
        return ValueType::ExpandString;
    if (name == "REG_DWORD")
        return ValueType::DWord;
    if (name == "REG_QWORD")
        return ValueType::QWord;
    return std::nullopt;
}

// Switches on the raw number, so a value read from a file with a type outside the known names
// still prints. For example, 9 gives "REG_TYPE_0x9"; 32 bytes hold the prefix, eight hex digits
// and the terminator.
std::string typeName(ValueType type)
{
    switch (static_cast<uint32_t>(type)) {
    case 0:
        return "REG_NONE";
    case 1:
        return "REG_SZ";
    case 2:
        return "REG_EXPAND_SZ";
    case 3:
        return "REG_BINARY";
    case 4:
        return "REG_DWORD";
    case 5:
        return "REG_DWORD_BIG_ENDIAN";
    case 6:
        return "REG_LINK";
    case 7:
        return "REG_MULTI_SZ";
    case 8:
        return "REG_RESOURCE_LIST";
    case 11:
        return "REG_QWORD";
    default: {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "REG_TYPE_0x%x", static_cast<unsigned>(type));
        return buffer;
    }
    }
}

// Decimal or 0x hex, no sign, within max.
uint64_t numberArgument(const std::string &text, uint64_t max)
{
    // The same parser as in zelmsg: "0x" alone is read as decimal and rejected, and an empty
    // argument fails.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const int base = hex ? 16 : 10;
    uint64_t value = 0;
    bool ok = !digits.empty();
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else {
            ok = false;
            break;
        }
        // Overflow is checked before the multiply: value * base + d <= max exactly when value <=
        // (max - d) / base.
        if (value > (max - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) {
            ok = false;
            break;
        }
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    if (!ok)
        throw UsageError { "\"" + text + "\" is no number up to " + std::to_string(max) };
    return value;
}

// The string types print their text as stored, and the two number types print their number in
// decimal. Every other type prints the bytes of text as comma-separated hex pairs: bytes 01 and ff
// give "01,ff", and no bytes give an empty string.
std::string dataText(const RegValue &value)
{
    switch (static_cast<uint32_t>(value.type)) {
    case 1:
    case 2:
        return value.text;
    case 4:
    case 11:
        return std::to_string(value.number);
    default: {
        std::string out;
        char buffer[4];
        for (unsigned char b : value.text) {
            // Each byte is at most 0xff, so two digits plus the terminator fit in the four-byte
            // buffer.
            std::snprintf(buffer, sizeof buffer, "%02x", b);
            if (!out.empty())
                out += ',';
            out += buffer;
        }
        return out;
    }
    }
}

void expectArguments(const std::vector<std::string> &args, size_t min, size_t max)
{
    if (args.size() < min || args.size() > max)
        throw UsageError { "wrong number of arguments for \"" + args[0]
            + "\" (see zelreg --help)" };
}

// --force has already been taken out of args, so the positions are fixed: hive 1, key 2, name 3,
// type 4, data 5. Every check that can throw runs before anything is written.
int setValue(Registry &registry, const std::vector<std::string> &args, bool force)
{
    expectArguments(args, 6, 6);
    const Hive hive = hiveArgument(args[1]);
    const auto type = typeFromName(args[4]);
    if (!type)
        throw UsageError { "unknown type \"" + args[4]
            + "\" (REG_SZ, REG_EXPAND_SZ, REG_DWORD or REG_QWORD)" };
    if (!HiveData::isValidKeyPath(args[2]) || !HiveData::isValidValueName(args[3]))
        throw UsageError { "key paths and value names cannot hold line breaks" };
    RegValue value;
    switch (*type) {
    case ValueType::String:
        value = RegValue::string(args[5]);
        break;
    case ValueType::ExpandString:
        value = RegValue::expandString(args[5]);
        break;
    case ValueType::DWord:
        // DWORD data is capped at 0xFFFFFFFF, so the cast is lossless; QWORD data may use all 64
        // bits.
        value = RegValue::dword(static_cast<uint32_t>(numberArgument(args[5], 0xFFFFFFFFu)));
        break;
    case ValueType::QWord:
        value = RegValue::qword(numberArgument(args[5], ~0ull));
        break;
    }
    // What the browser would never read is refused: a misspelled key is otherwise stored
    // silently and the terminal runs without the setting.
    if (const std::string problem = zel::overlayValueProblem(args[2], args[3], value.isString());
        !problem.empty() && !force)
        return fail(problem + " (--force stores it anyway)");
    // Reached with a problem only under --force, which then stores the value without any warning.
    // On failure, errno explains why the hive file could not be written.
    if (!registry.set(hive, args[2], args[3], value))
        return fail("cannot write \"" + registry.paths().of(hive) + "\": " + std::strerror(errno));
    return 0;
}

int run(const std::vector<std::string> &args)
{
    if (args.empty())
        throw UsageError { "no command (see zelreg --help)" };
    const std::string &command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Built only once the command is something other than help.
    Registry registry = Registry::fromEnvironment();

    if (command == "set") {
        std::vector<std::string> rest = args;
        // --force is recognised only as the first word after "set". Removing it gives "set --force
        // HKCU K N REG_SZ x" the same six arguments as the form without it.
        const bool force = rest.size() > 1 && rest[1] == "--force";
        if (force)
            rest.erase(rest.begin() + 1);
        return setValue(registry, rest, force);
    }
    if (command == "get") {
        expectArguments(args, 4, 4);
        const Hive hive = hiveArgument(args[1]);
        const auto value = registry.get(hive, args[2], args[3]);
        // A missing value is a run-time failure with status 1, not a usage error.
        if (!value)
            return fail(
                "no value \"" + args[3] + "\" under " + hiveRootName(hive) + "\\" + args[2]);
        std::cout << typeName(value->type) << ' ' << dataText(*value) << '\n';
        return 0;
    }
    if (command == "delete") {
        expectArguments(args, 3, 4);
        const Hive hive = hiveArgument(args[1]);
        // With NAME only that value is deleted; without it the call goes to deleteKey for the key.
        const bool ok = args.size() == 4 ? registry.deleteValue(hive, args[2], args[3])
                                         : registry.deleteKey(hive, args[2]);
        if (ok)
            return 0;
        // ENOENT and EINVAL are reported as a missing value or key; any other errno as a failed
        // write of the hive file.
        if (errno == ENOENT || errno == EINVAL)
            return fail(std::string(args.size() == 4 ? "no such value" : "no such key") + " under "
                + hiveRootName(hive) + "\\" + args[2]);
        return fail("cannot write \"" + registry.paths().of(hive) + "\": " + std::strerror(errno));
    }
    if (command == "export") {
        expectArguments(args, 1, 2);
        if (args.size() == 2) {
            const Hive hive = hiveArgument(args[1]);
            std::cout << registry.load(hive).exportText(hive);
        } else {
            // Without HIVE the machine hive is written first through exportText, and the user hive
            // follows through exportKeys, in one stream.
            std::cout << registry.load(Hive::LocalMachine).exportText(Hive::LocalMachine)
                      << registry.load(Hive::CurrentUser).exportKeys(Hive::CurrentUser);
        }
        // The flush is checked, so a failed write to stdout ends with status 1 instead of 0.
        return std::cout.flush() ? 0 : fail("cannot write the export");
    }
    if (command == "import") {
        expectArguments(args, 2, 2);
        std::string bytes;
        // "-" reads standard input to its end as raw bytes.
        if (args[1] == "-") {
            bytes.assign(
                std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        } else {
            const auto file = readWholeFile(args[1]);
            if (!file)
                return fail("cannot read \"" + args[1] + "\": " + std::strerror(errno));
            bytes = *file;
        }
        std::string error;
        // importText fills error; the message is prefixed with the file argument, or with "-" for
        // standard input.
        if (!registry.importText(bytes, &error))
            return fail(args[1] + ": " + error);
        return 0;
    }
    throw UsageError { "unknown command \"" + command + "\" (see zelreg --help)" };
}

} // namespace

int main(int argc, char **argv)
{
    try {
        // argv + 1 drops the program name, so run sees the command at index 0.
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError &e) {
        std::fprintf(stderr, "zelreg: %s\n", e.message.c_str());
        return 2;
    }
}
