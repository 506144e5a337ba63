// SPDX-License-Identifier: GPL-3.0-or-later
// zelcheck: tests texts against an administrator's list file exactly as the browser would,
// and lints list files. It loads no add-on library and writes no log.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "access/FilterLint.h"
#include "access/FilterList.h"
#include "config/Configuration.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

using namespace zel;

constexpr const char *kUsage
    = "usage: zelcheck --kind K --list FILE [--value] [--ignore-empty=TRUE|FALSE] TEXT...\n"
      "       zelcheck --ini ZEL.ini --kind K [--value] TEXT...\n"
      "       zelcheck --lint --list FILE [--kind K]\n"
      "       zelcheck --bench --list FILE [--kind K] [--addresses FILE]\n"
      "\n"
      "Checks each TEXT against the list as the browser does and prints\n"
      "RESULT<TAB>LINE<TAB>TEXT (with --value also <TAB>VALUE): RESULT is the answer\n"
      "(0 allow, 1 deny, 4 =, 8 !, 16 #, 32 ^), LINE the list line that decided (the\n"
      "\"+all\" or \"-all\" line when no other line matched; 0 when no line decided or the\n"
      "check decided before reading the list).\n"
      "K is the list kind: 1 URL, 4 execute, 5 new window, 6 on top, 7 open in IE,\n"
      "8 user agent, 9 protocol, 10 JavaScript, 11 printer.\n"
      "With --ini the list file and FilterIgnoreEmpty come from the configuration, and\n"
      "relative names are taken from the browser's program folder as the browser takes\n"
      "them (the folder of the zel program beside zelcheck, followed through links;\n"
      "--program-folder DIR names another). --lint reports lines that do not compile or\n"
      "can never match and exits 1 when it reports anything.\n"
      "A list in UTF-16, or with NUL bytes, is refused with the reason (status 2).\n"
      "--bench prints the time to load the list, the median and 99th percentile time\n"
      "of a check and the memory the process took per list line; --addresses FILE\n"
      "names the texts to check (one a line) instead of ones made from the list.\n"
      "Exit status 2: usage error or unreadable file.\n";

// Status 2 is the usage text's status for usage errors and unreadable files; [[noreturn]] lets
// callers use it where a value would otherwise have to be returned.
[[noreturn]] void fail(const std::string &message)
{
    std::cerr << "zelcheck: " << message << "\n";
    std::exit(2);
}

// kind and ignoreEmpty are optional so that parse() can tell "not given" from any given value;
// check() defaults ignoreEmpty to true.
struct Options {
    std::optional<int> kind;
    std::string list;
    std::string ini;
    std::string programFolder;
    std::string addresses;
    bool lint = false;
    bool bench = false;
    bool value = false;
    std::optional<bool> ignoreEmpty;
    std::vector<std::string> texts;
};

// Every argument that does not start with "--", and every argument after a bare "--", is a TEXT;
// an option takes its value either as "--list=F" or as the next argument.
Options parse(int argc, char **argv)
{
    Options o;
    bool textsOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An argument shorter than two characters, such as "-", is a TEXT as well.
        if (textsOnly || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            o.texts.push_back(arg);
            continue;
        }
        auto valueOf = [&](const std::string &name) -> std::string {
            // "--kind=8" yields "8"; plain "--kind" takes the next argument instead.
            if (arg.size() > name.size() && arg[name.size()] == '=')
                return arg.substr(name.size() + 1);
            if (i + 1 >= argc)
                fail(name + " needs a value");
            // The next argument is taken even when it starts with "--".
            return argv[++i];
        };
        auto is = [&](const std::string &name) {
            // Only the exact name or the name followed by '=' matches, so "--kinds" is not taken
            // for "--kind".
            return arg == name || arg.compare(0, name.size() + 1, name + "=") == 0;
        };
        if (arg == "--") {
            textsOnly = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (is("--kind")) {
            const std::string v = valueOf("--kind");
            char *end = nullptr;
            // The kind must be a whole base-10 number: an empty value, trailing characters as in
            // "8x", a number that does not fit an int (it changes when cast back) and any number
            // isFilterListKind refuses all stop here.
            const long k = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || !isFilterListKind(static_cast<int>(k))
                || k != static_cast<int>(k))
                fail("unknown list kind '" + v + "' (one of 1, 4, 5, 6, 7, 8, 9, 10, 11)");
            o.kind = static_cast<int>(k);
        } else if (is("--list")) {
            o.list = valueOf("--list");
        } else if (is("--ini")) {
            o.ini = valueOf("--ini");
        } else if (is("--addresses")) {
            o.addresses = valueOf("--addresses");
        } else if (is("--program-folder")) {
            o.programFolder = valueOf("--program-folder");
        } else if (arg == "--lint") {
            o.lint = true;
        } else if (arg == "--bench") {
            o.bench = true;
        } else if (arg == "--value") {
            o.value = true;
        } else if (is("--ignore-empty")) {
            const std::string v = valueOf("--ignore-empty");
            if (platform::equalsIgnoreCase(v, "TRUE"))
                o.ignoreEmpty = true;
            else if (platform::equalsIgnoreCase(v, "FALSE"))
                o.ignoreEmpty = false;
            else
                fail("--ignore-empty takes TRUE or FALSE, not '" + v + "'");
        } else {
            fail("unknown option '" + arg + "' (see --help)");
        }
    }
    if (o.lint && o.bench)
        fail("--lint and --bench do not go together");
    if (!o.addresses.empty() && !o.bench)
        fail("--addresses goes with --bench");
    if (o.lint || o.bench) {
        // The optional ignoreEmpty converts to true whenever it was given, so
        // "--ignore-empty=FALSE" is refused here too.
        if (o.list.empty() || !o.ini.empty() || o.value || o.ignoreEmpty || !o.texts.empty())
            fail(std::string(o.lint ? "--lint" : "--bench")
                + " takes --list FILE and optionally --kind K"
                + (o.bench ? " and --addresses FILE" : "") + ", nothing else");
        return o;
    }
    if (!o.kind)
        fail("--kind K is missing (see --help)");
    // Exactly one source is required: neither one and both together are refused alike.
    if (o.list.empty() == o.ini.empty())
        fail("give either --list FILE or --ini ZEL.ini");
    // As above, giving --ignore-empty at all is what counts here, not its value.
    if (!o.ini.empty() && o.ignoreEmpty)
        fail("--ignore-empty goes with --list; with --ini the configuration decides");
    if (o.texts.empty())
        fail("no TEXT to check");
    return o;
}

std::shared_ptr<const CompiledFilterList> loadList(FilterListKind kind, const std::string &path)
{
    std::optional<std::string> contents = platform::readWholeFile(path);
    // errno is saved right after the read, before the failure message is built, so the message
    // shows the read's own error.
    const int error = errno;
    if (!contents)
        fail("cannot read " + path + ": " + std::strerror(error));
    // The browser refuses such a file (and denies every check against it); its lines would
    // only produce errors that hide the reason.
    if (const std::string problem = listEncodingProblem(*contents); !problem.empty())
        fail(path + ": " + problem + "; the browser denies every check against this list");
    return CompiledFilterList::fromOwnText(kind, std::move(*contents));
}

// The folder the browser takes relative list names from: its own, the resolved /proc/self/exe.
// Installed, zelcheck is /usr/bin/zelcheck and /usr/bin/zel a link to the program in
// /usr/lib/zel; in a build folder both are programs of the same tree.
std::string browserFolder(const Options &o)
{
    if (!o.programFolder.empty()) {
        std::string folder = o.programFolder;
        // The trailing slash lets relative list names be appended directly.
        if (folder.back() != '/')
            folder.push_back('/');
        return folder;
    }
    const std::string own = platform::folderOf(platform::appPath());
    // The zel program beside zelcheck is tried first, then the one two folders up; realpath
    // follows links, so an installed /usr/bin/zel leads to the folder of the program it points to.
    for (const std::string &candidate : { own + "zel", own + "../../zel" }) {
        // realpath returns null for a candidate that does not exist, so the next one is tried; the
        // string it returns is malloc'd and freed below.
        if (char *real = ::realpath(candidate.c_str(), nullptr)) {
            const std::string folder = platform::folderOf(real);
            std::free(real);
            return folder;
        }
    }
    // Reached only when neither candidate exists.
    fail("cannot find the zel program beside zelcheck to take relative list names from its "
         "folder; name the folder with --program-folder DIR");
}

std::string absolute(const std::string &path)
{
    if (platform::isAbsolutePath(path))
        return path;
    char *cwd = ::getcwd(nullptr, 0);
    // A relative name is joined to the working folder: "lists/u.txt" run from /home/a gives
    // "/home/a/lists/u.txt"; "." stands in when getcwd fails.
    const std::string result = std::string(cwd ? cwd : ".") + "/" + path;
    std::free(cwd);
    return result;
}

int lint(const Options &o)
{
    // Without --kind, lint and bench treat the list as a URL list.
    const auto kind = static_cast<FilterListKind>(o.kind.value_or(UrlAccessList));
    const auto list = loadList(kind, o.list);
    const std::vector<LintFinding> findings = lintFilterList(*list);
    for (const LintFinding &f : findings) {
        std::cout << o.list << ":" << f.line;
        if (f.column)
            std::cout << ":" << f.column;
        std::cout << ": " << (f.error ? "error" : "warning") << ": " << f.message << "\n";
    }
    // Exit status 1 is returned for any finding, warnings included.
    return findings.empty() ? 0 : 1;
}

// Addresses for timing: half of them carry a literal of a list line (so the lines that can
// match are reached), half are random.
std::vector<std::string> benchAddresses(const CompiledFilterList &list)
{
    std::vector<std::string> addresses;
    // The fixed seed makes the same list yield the same addresses on every run, so timings are
    // comparable.
    std::mt19937 rng(1);
    const std::string chars = "abcdefghijklmnopqrstuvwxyz0123456789./-_?=";
    auto randomPart = [&](size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += chars[rng() % chars.size()];
        return s;
    };
    for (size_t i = 0; i < list.size() && addresses.size() < 2000; i += 1 + list.size() / 2000) {
        const FilterLine &line = list.line(i);
        // Only pattern lines with a required literal give an address that one of their patterns
        // can reach; the literal is put into the host name.
        if (line.type == FilterLine::Type::Pattern && !line.pattern.requiredLiteral().empty())
            addresses.push_back("https://www." + std::string(line.pattern.requiredLiteral()) + "/"
                + randomPart(20));
    }
    const size_t literal = addresses.size();
    // At least 1000 random addresses and no fewer than the literal ones: 300 literal ones add 1000
    // random, 2000 add 2000.
    for (size_t i = 0; i < std::max<size_t>(literal, 1000); ++i)
        addresses.push_back("https://" + randomPart(12) + ".example.com/" + randomPart(30));
    return addresses;
}

// The addresses of a file, one a line (a CR before the line end dropped, empty lines skipped).
std::vector<std::string> addressesOfFile(const std::string &path)
{
    const std::optional<std::string> contents = platform::readWholeFile(path);
    const int error = errno;
    if (!contents)
        fail("cannot read " + path + ": " + std::strerror(error));
    std::vector<std::string> addresses;
    size_t start = 0;
    while (start < contents->size()) {
        size_t end = contents->find('\n', start);
        if (end == std::string::npos)
            end = contents->size();
        std::string line = contents->substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            addresses.push_back(std::move(line));
        // Past a last line without a newline, start becomes the size plus one and the loop ends.
        start = end + 1;
    }
    if (addresses.empty())
        fail(path + " holds no address");
    return addresses;
}

// Kilobytes of the process's peak resident set and of its resident set now.
std::pair<long, long> residentKb()
{
    long peak = 0, now = 0;
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            // Each sscanf only stores a value when its label matches the line; if the file cannot
            // be opened both values stay 0.
            std::sscanf(line, "VmHWM: %ld kB", &peak);
            std::sscanf(line, "VmRSS: %ld kB", &now);
        }
        std::fclose(status);
    }
    return { peak, now };
}

int bench(const Options &o)
{
    using Clock = std::chrono::steady_clock;
    const auto kind = static_cast<FilterListKind>(o.kind.value_or(UrlAccessList));
    // Read before the list, so that the peak below is the list's (and the file's while it loads).
    const std::vector<std::string> given
        = o.addresses.empty() ? std::vector<std::string>() : addressesOfFile(o.addresses);
    // The baseline is taken after the address file is read and before the list loads, so the
    // difference below is the list's alone.
    const long baseKb = residentKb().second;
    const auto start = Clock::now();
    const auto list = loadList(kind, o.list);
    const double loadMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const auto [peakKb, loadedKb] = residentKb();

    CZELConfiguration config;
    // Empty texts are ignored, as in a check with --list and no --ignore-empty.
    config.Security.FilterIgnoreEmpty = true;
    auto store = std::make_shared<FilterListStore>();
    store->lists[static_cast<size_t>(kind)] = list;
    config.FilterLists = store;
    const CFileAccess access(config);
    const std::vector<std::string> addresses = given.empty() ? benchAddresses(*list) : given;
    for (const std::string &a : addresses) // the first check of a line builds its automaton
        access.CheckFilterList(kind, o.list, a);
    std::vector<double> micros;
    // Five timed rounds over every address, each check timed on its own, after the untimed pass
    // above.
    for (int round = 0; round < 5; ++round) {
        for (const std::string &a : addresses) {
            const auto t = Clock::now();
            access.CheckFilterList(kind, o.list, a);
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
        }
    }
    // Sorted so that index size/2 is the median and size*99/100 the 99th percentile: with 5000
    // checks those are 2500 and 4950.
    std::sort(micros.begin(), micros.end());
    std::printf("list: %s, %zu lines\n", o.list.c_str(), list->size());
    std::printf("load and index: %.1f ms (index %zu bytes, %zu lines tried for every text)\n",
        loadMs, list->indexMemoryBytes(), list->linesTriedAlways());
    std::printf("median check: %.3f us, 99th percentile %.3f us, over %zu checks of %zu "
                "addresses (%s)\n",
        micros[micros.size() / 2], micros[micros.size() * 99 / 100], micros.size(),
        addresses.size(),
        given.empty() ? "built from the list's own literals and random ones" : o.addresses.c_str());
    // The peak counts what loading needed for a while (the file's bytes among it); the loaded
    // list is what stays, measured before any check.
    const double lines = static_cast<double>(std::max<size_t>(list->size(), 1));
    std::printf("memory: %.0f bytes per line (peak resident set %.1f MB / lines), %.0f bytes per "
                "line held by the loaded list\n",
        static_cast<double>(peakKb) * 1024 / lines, static_cast<double>(peakKb) / 1024,
        static_cast<double>(loadedKb - baseKb) * 1024 / lines);
    return 0;
}

int check(const Options &o)
{
    const auto kind = static_cast<FilterListKind>(*o.kind);
    // A configuration of its own: no add-on function, no history log.
    CZELConfiguration config;
    std::string fileKey;
    if (!o.ini.empty()) {
        // The INI path is made absolute from the working folder before any reading.
        config.IniPath = absolute(o.ini);
        if (!platform::fileExists(config.IniPath))
            fail("cannot read " + o.ini + ": " + std::strerror(ENOENT));
        // The program folder is set before ReadINI, since relative list names are resolved against
        // it.
        config.AppFolder = browserFolder(o);
        config.ReadINI();
        fileKey = filterListFileKey(config, kind);
        if (fileKey.empty()) {
            // The checks still run: with no list each text gets the configuration's answer for an
            // empty key.
            std::cerr << "zelcheck: " << filterListFileKeyName(kind)
                      << " is empty: no list is configured, every text is allowed\n";
        }
    } else {
        fileKey = o.list;
        // Without --ini, empty texts are ignored unless --ignore-empty=FALSE was given.
        config.Security.FilterIgnoreEmpty = o.ignoreEmpty.value_or(true);
    }
    auto store = std::make_shared<FilterListStore>();
    if (!fileKey.empty()) {
        // A --list path is used as given; a name from the INI is resolved against the program
        // folder.
        const std::string path
            = o.ini.empty() ? o.list : resolveListPath(fileKey, config.AppFolder);
        // With no file key the store holds no list for this kind.
        store->lists[static_cast<size_t>(kind)] = loadList(kind, path);
    }
    config.FilterLists = store;

    const CFileAccess access(config);
    for (const std::string &text : o.texts) {
        const FilterCheck result = access.CheckFilterListDetailed(kind, fileKey, text);
        // The "+all" or "-all" line that gave the answer when no line matched.
        const size_t line
            = result.decision == FilterCheck::Decision::Default ? result.defaultLine : result.line;
        std::cout << result.result << '\t' << line << '\t' << text;
        if (o.value)
            std::cout << '\t' << (result.valueSet ? result.value : std::string());
        std::cout << '\n';
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const Options o = parse(argc, argv);
    // --lint and --bench exclude each other (parse() refuses both), so one of the three runs.
    const int status = o.lint ? lint(o) : (o.bench ? bench(o) : check(o));
    // Output is flushed before main returns the status.
    std::cout.flush();
    return status;
}
