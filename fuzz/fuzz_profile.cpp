// SPDX-License-Identifier: GPL-3.0-or-later
// Profile-style text files from outside: INI files and .reg hive files. Any bytes must parse
// without a crash, and what the readers hand out must keep their promises.
#include "platform/Profile.h"
#include "platform/Registry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace zel::platform;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

size_t codePoints(std::string_view s)
{
    size_t n = 0;
    for (char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

void checkProfile(std::string_view bytes)
{
    const ProfileFile file = ProfileFile::parse(bytes);
    for (const ProfileSection &section : file.sections()) {
        const ProfileSection *first = file.findSection(section.name);
        check(first != nullptr && equalsIgnoreCase(first->name, section.name));
        check(first->line <= section.line);
        for (const ProfileEntry &entry : section.entries) {
            // A cut value never holds more than 2047 characters (stray bytes count one each, so
            // counting lead bytes may only see fewer).
            check(codePoints(entry.value) <= 2047);
            if (first != &section)
                continue; // later sections of the same name are not looked into
            const auto value = file.value(section.name, entry.key);
            check(value.has_value());
            const ProfileEntry *found = file.findEntry(section.name, entry.key);
            check(found != nullptr && *value == found->value);
        }
        check(file.sectionLines(section.name).size() == first->entries.size());
    }
}

void checkRegistry(std::string_view bytes)
{
    for (Hive hive : { Hive::LocalMachine, Hive::CurrentUser }) {
        std::string error;
        const auto data = HiveData::parse(bytes, hive, &error);
        if (!data) {
            check(!error.empty());
            continue;
        }
        // What a hive writes it must read back as the same hive.
        const std::string text = data->exportText(hive);
        const auto again = HiveData::parse(text, hive, &error);
        check(again.has_value());
        check(again->exportText(hive) == text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    checkProfile(bytes);
    checkRegistry(bytes);
    return 0;
}
