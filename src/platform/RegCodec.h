// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The .reg text format of the registry hive files and the in-memory hive it describes. No file
// access here: the store (Registry.h) reads and replaces the files.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel::platform {

enum class Hive { LocalMachine, CurrentUser };

// The value types the program reads and writes; numbers are the Windows REG_* codes.
// A hive file may hold other types too (REG_BINARY, REG_MULTI_SZ, ...): they are kept with their
// code in `type` and their raw bytes in `text`, so rewriting a hive never drops them; they read
// as "not a string".
enum class ValueType : uint32_t { String = 1, ExpandString = 2, DWord = 4, QWord = 11 };

struct RegValue {
    ValueType type = ValueType::String;
    std::string text; // String and ExpandString (UTF-8); the raw bytes of other types
    uint64_t number = 0; // DWord (low 32 bits) and QWord

    static RegValue string(std::string s) { return { ValueType::String, std::move(s), 0 }; }
    static RegValue expandString(std::string s)
    {
        return { ValueType::ExpandString, std::move(s), 0 };
    }
    static RegValue dword(uint32_t v) { return { ValueType::DWord, {}, v }; }
    static RegValue qword(uint64_t v) { return { ValueType::QWord, {}, v }; }
    bool isString() const { return type == ValueType::String || type == ValueType::ExpandString; }
    bool operator==(const RegValue &) const = default;
};

// An in-memory copy of one hive: key paths (backslash separated, compared without regard to
// ASCII case) to named values (names compared without regard to case; "" is the default value).
// Key paths are normalised: leading, trailing and doubled backslashes are dropped ("" is the
// root of the hive). A key exists when it was created or holds a sub-key. Key paths and value
// names may not contain LF, CR or NUL (a .reg line could not carry them): set and createKey
// refuse them and return false.
class HiveData {
public:
    std::optional<RegValue> get(std::string_view key, std::string_view name) const;
    bool keyExists(std::string_view key) const;
    bool set(std::string_view key, std::string_view name, RegValue value); // creates the key
    bool deleteValue(std::string_view key, std::string_view name);
    bool deleteKey(std::string_view key); // with all sub-keys; the root cannot be deleted
    bool createKey(std::string_view key);
    bool empty() const { return m_keys.empty(); }

    static bool isValidKeyPath(std::string_view key);
    static bool isValidValueName(std::string_view name);

    // .reg text ("Windows Registry Editor Version 5.00"), keys prefixed with the hive's root
    // name (HKEY_LOCAL_MACHINE / HKEY_CURRENT_USER). Strings are written "quoted" with \ and "
    // escaped; a string holding LF, CR or NUL is written as hex(1) (UTF-16 LE) instead, since a
    // quoted string cannot span lines. Long hex data is continued with "" on the next line.
    std::string exportText(Hive hive) const;
    // The same without the header line and its blank line (to append a second hive).
    std::string exportKeys(Hive hive) const;
    // Parses .reg text (UTF-8, or UTF-16 LE with BOM). Keys of the other hive are skipped;
    // "[-KEY]" deletes a key and "name"=- deletes a value. std::nullopt with *error set when
    // the text is not a .reg file.
    static std::optional<HiveData> parse(std::string_view bytes, Hive hive, std::string *error);
    // Applies the keys of the named hive from .reg text onto this hive.
    bool import(std::string_view bytes, Hive hive, std::string *error);

    struct Key {
        std::string path; // as first written
        std::map<std::string, std::pair<std::string, RegValue>>
            values; // lower name -> (name, value)
    };
    const std::map<std::string, Key> &keys() const { return m_keys; } // lower path -> key

private:
    std::map<std::string, Key> m_keys;
};

const char *hiveRootName(Hive hive); // "HKEY_LOCAL_MACHINE" / "HKEY_CURRENT_USER"
// Accepts HKLM, HKCU, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER (any case).
std::optional<Hive> parseHiveName(std::string_view name);

// "\a\\b\" -> "a\b": leading, trailing and doubled backslashes dropped, the form keys are
// stored and looked up in ("" is the root of the hive).
std::string normalizeKeyPath(std::string_view key);

// The hives whose root .reg text names in a key line (LocalMachine before CurrentUser), or
// std::nullopt with *error set when the text is not a .reg file.
std::optional<std::vector<Hive>> hivesNamedIn(std::string_view bytes, std::string *error);

} // namespace zel::platform
