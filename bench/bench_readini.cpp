// SPDX-License-Identifier: GPL-3.0-or-later
// ReadINI on a 600-key INI file with registry overlay values in both hives.
#include "config/ConfigTable.h"
#include "config/Configuration.h"
#include "platform/Paths.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace zel;

// Fixture builds a temporary folder holding a generated INI file and two .reg hive files, and
// removes the whole folder when it goes out of scope.
struct Fixture {
    std::string dir;
    std::string ini;
    platform::RegistryPaths registry;

    Fixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelbench-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which is why pattern.data() is passed; if
        // no folder can be made, the benchmark aborts instead of writing elsewhere.
        if (!::mkdtemp(pattern.data()))
            std::abort();
        dir = pattern + "/";
        ini = dir + "ZEL.ini";
        registry = { dir + "machine.reg", dir + "user.reg" };

        // Every key of the table with a value of its kind (file names point at files that
        // exist, so no warning is shown), then whole sections up to 600 keys.
        std::ofstream(dir + "page.html") << "<p>";
        std::ofstream out(ini);
        std::string section;
        int keys = 0;
        for (const KeyInfo &key : keyTable()) {
            // A section header is written whenever a key's section differs from the previous
            // key's.
            if (section != key.section) {
                section = key.section;
                out << "\n[" << section << "]\n";
            }
            out << key.key << "=";
            switch (key.kind) {
            case KeyKind::String:
                // Keys marked kResolve get page.html, written just above, so the file-existence
                // check finds it and raises no warning.
                out << (key.is(kResolve) ? "page.html" : "some text value");
                break;
            case KeyKind::Int:
                out << 42;
                break;
            case KeyKind::Bool:
                out << "TRUE";
                break;
            }
            out << "\n";
            ++keys;
        }
        out << "\n[MultipleHomeTabs]\n";
        // The count continues from the table's keys: with 300 table keys, tab0 to tab249 bring it
        // to 550; with 550 or more, nothing is written here.
        for (int i = 0; keys < 550; ++i, ++keys)
            out << "tab" << i << "=https://site" << i << ".example/\n";
        out << "\n[TabNamesForced]\n";
        for (int i = 0; keys < 600; ++i, ++keys)
            out << "name" << i << "=label " << i << "\n";
        out << "[Browser]\nIniFileVersion=3.05\n";

        // Both hives set Browser Title; the check after the timed loop expects "User title", so
        // the user hive's value must win over the machine hive and the INI.
        std::ofstream(registry.machine)
            << "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Tarnhelm\\Quillon\\Browser]\r\n"
               "\"Title\"=\"Machine title\"\r\n\"TabWidth\"=\"180\"\r\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Tarnhelm\\Quillon\\Security]\r\n"
               "\"CheckURLAccess\"=\"TRUE\"\r\n"
               "\"LogAccess\"=dword:00000001\r\n";
        std::ofstream(registry.user)
            << "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Tarnhelm\\Quillon\\Browser]\r\n"
               "\"Title\"=\"User title\"\r\n\"KioskMode\"=\"TRUE\"\r\n"
               "[HKEY_CURRENT_USER\\Software\\Tarnhelm\\Quillon\\Buttons]\r\n"
               "\"Back\"=\"Go back\"\r\n";
    }
    ~Fixture() { std::filesystem::remove_all(dir); }

    // The configuration reads the fixture's hive files, the real process environment and the real
    // file system, and drops every warning.
    CZELConfiguration configuration() const
    {
        ConfigEnvironment e;
        e.registry = platform::Registry(registry);
        e.environment = platform::processEnvironment();
        e.fileExists = [](const std::string &path) { return platform::fileExists(path); };
        e.programFolder = dir;
        e.warning = [](const std::string &) {};
        CZELConfiguration c(std::move(e));
        // AppFolder and IniPath are set after construction so that ReadINI reads the generated
        // file.
        c.AppFolder = dir;
        c.IniPath = ini;
        return c;
    }
};

void BM_ReadINI(benchmark::State &state)
{
    // The fixture and configuration are built once, outside the timed loop; each iteration calls
    // ReadINI again on the same object.
    const Fixture fixture;
    CZELConfiguration c = fixture.configuration();
    for (auto _ : state) {
        c.ReadINI();
        benchmark::DoNotOptimize(c.Browser.Title);
    }
    // After timing, the overlay value and the generated multi-key section are checked, so a run
    // that read nothing is reported as an error instead of a time.
    if (c.Browser.Title != "User title" || c.MultipleHomeTabs.empty())
        state.SkipWithError("the INI was not read as generated");
}
BENCHMARK(BM_ReadINI)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
