// SPDX-License-Identifier: GPL-3.0-or-later
// The indexed check on real block lists: the "||host^" rules of EasyList and EasyPrivacy as
// host lines of our dialect, at 100, 10 000, 100 000 and 1 000 000 lines (beyond the real
// hosts, generated ones), against a mixed stream of addresses (popular sites with random
// paths, the URLhaus malware entries, hosts from the lists). Reports the median and 99th
// percentile of a check, the in-order check in the same run, load and index time, and the
// bytes the index allocates per line. Run by bench/run_filter_index.sh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "access/FilterList.h"
#include "access/Pattern.h"

namespace {

using namespace zel;
using Clock = std::chrono::steady_clock;

const std::string kAssets = "/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/"
                            "uBlock0@raymondhill.net/assets/thirdparties/";

std::vector<std::string> fileLines(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "||host^" without options: the host.
std::vector<std::string> blockedHosts()
{
    std::vector<std::string> hosts;
    for (const char *name : { "easylist/easylist.txt", "easylist/easyprivacy.txt" }) {
        for (const std::string &line : fileLines(kAssets + name)) {
            if (line.size() < 4 || line.compare(0, 2, "||") != 0 || line.back() != '^')
                continue;
            const std::string host = line.substr(2, line.size() - 3);
            if (host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-")
                == std::string::npos)
                hosts.push_back(host);
        }
    }
    return hosts;
}

std::vector<std::string> malwareEntries()
{
    std::vector<std::string> entries;
    for (const std::string &line :
        fileLines(kAssets + "urlhaus-filter/urlhaus-filter-online.txt")) {
        if (!line.empty() && line[0] != '!' && line[0] != '#')
            entries.push_back(line);
    }
    return entries;
}

// The host and its sub-domains, in the host part of an address only: "$" ends a pattern only
// as its last character, so the end of the host is "not followed by a host character".
std::string hostLine(const std::string &host)
{
    std::string line = "-^[a-z]+://([^/?#]*\\.)?";
    for (char c : host) {
        if (c == '.')
            line += '\\';
        line += c;
    }
    return line + "![-a-z0-9_.%]";
}

struct Corpus {
    std::vector<std::string> hosts; // real, then generated
    std::vector<std::string> stream;
};

Corpus &corpus()
{
    static Corpus c = [] {
        Corpus c;
        c.hosts = blockedHosts();
        std::mt19937_64 rng(7);
        std::shuffle(c.hosts.begin(), c.hosts.end(), rng);
        static const char *const kWords[] = { "ads", "track", "cdn", "stat", "pix", "metric",
            "beacon", "tag", "media", "img", "srv", "collect" };
        static const char *const kTlds[] = { "com", "net", "org", "io", "de", "info", "xyz" };
        for (size_t i = 0; c.hosts.size() < 1'000'000; ++i)
            c.hosts.push_back(std::string(kWords[rng() % 12]) + std::to_string(rng() % 100000) + "-"
                + kWords[rng() % 12] + "." + kTlds[rng() % 7]);

        static const char *const kPopular[] = { "www.google.com", "www.youtube.com",
            "en.wikipedia.org", "www.bbc.co.uk", "github.com", "www.amazon.de",
            "news.ycombinator.com", "www.reddit.com", "docs.python.org", "www.debian.org",
            "mail.school.example.org", "www.spiegel.de" };
        const std::vector<std::string> malware = malwareEntries();
        auto path = [&] {
            std::string p = "/";
            static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789/-_.?=&";
            for (size_t n = 5 + rng() % 60; n > 0; --n)
                p += kChars[rng() % (sizeof kChars - 1)];
            return p;
        };
        for (size_t i = 0; i < 20000; ++i) {
            switch (rng() % 3) {
            case 0:
                c.stream.push_back("https://" + std::string(kPopular[rng() % 12]) + path());
                break;
            case 1: {
                const std::string &m
                    = malware.empty() ? c.hosts[0] : malware[rng() % malware.size()];
                c.stream.push_back(
                    m.find('/') == std::string::npos ? "http://" + m + path() : "http://" + m);
                break;
            }
            default: // hosts of the lists: the small lists' hosts come first
                c.stream.push_back("https://" + std::string(rng() % 2 ? "" : "www.")
                    + c.hosts[rng() % (rng() % 2 ? 100 : 100000)] + path());
                break;
            }
        }
        for (std::string &s : c.stream)
            lowerAscii(s);
        return c;
    }();
    return c;
}

struct Loaded {
    std::shared_ptr<const CompiledFilterList> list;
    double loadMs = 0;
    size_t textBytes = 0;
};

Loaded &listOf(size_t lines)
{
    static std::map<size_t, Loaded> lists;
    Loaded &l = lists[lines];
    if (!l.list) {
        std::string text;
        for (size_t i = 0; i < lines; ++i)
            text += hostLine(corpus().hosts[i]) + "\n";
        text += "+all\n";
        l.textBytes = text.size();
        const auto start = Clock::now();
        l.list = CompiledFilterList::fromText(UrlAccessList, text);
        l.loadMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    return l;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void BM_IndexedCheck(benchmark::State &state)
{
    const auto lines = static_cast<size_t>(state.range(0));
    Loaded &l = listOf(lines);
    const std::vector<std::string> &stream = corpus().stream;
    for (const std::string &s : stream) // first use builds each line's automaton
        benchmark::DoNotOptimize(l.list->decide(s));
    std::vector<double> ns;
    size_t i = 0, matched = 0;
    for (auto _ : state) {
        const std::string &s = stream[i++ % stream.size()];
        const auto start = Clock::now();
        const LineDecision d = l.list->decide(s);
        ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        matched += d.outcome == MatchOutcome::Match;
    }
    // The in-order check, on a sample of the same stream.
    std::vector<double> inOrder;
    const size_t sample = lines >= 100000 ? 20 : 400;
    for (size_t k = 0; k < sample; ++k) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(l.list->decideInOrder(stream[k * 37 % stream.size()]));
        inOrder.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    const double median = percentile(ns, 0.5);
    state.counters["median_us"] = median / 1000;
    state.counters["p99_us"] = percentile(ns, 0.99) / 1000;
    state.counters["inorder_median_us"] = percentile(inOrder, 0.5) / 1000;
    state.counters["speedup"] = percentile(inOrder, 0.5) / median;
    state.counters["load_ms"] = l.loadMs;
    state.counters["index_B_per_line"]
        = static_cast<double>(l.list->indexMemoryBytes()) / static_cast<double>(lines);
    state.counters["matched_pct"] = 100.0 * static_cast<double>(matched)
        / static_cast<double>(std::max<size_t>(1, ns.size()));
    state.counters["always_tried"] = static_cast<double>(l.list->linesTriedAlways());
}

BENCHMARK(BM_IndexedCheck)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(200000)
    ->Unit(benchmark::kMicrosecond);

// A 64 KB address against the patterns known to be expensive for backtracking matchers, in
// one indexed list.
void BM_IndexedHostile(benchmark::State &state)
{
    static const char *const kPatterns[] = { "(a+)+$", "(a|a)*b", "(a|aa)+$", "(a*)*c", "^(a+)+$",
        "(.*a)+x", "(a+)+!a/", "(a|a)+!a/", "([a-z]+)+!(\\?[0-9])#", "(\\w+\\.?)+$",
        "^([a-z]+:?/*)+[0-9]$", "(x+x+)+y", "(.*)*#", "(.*)(.*)(.*)(.*)(.*)=", "([^/]*)*\\.exe$",
        "^(([a-z])+.)+[a-z]([a-z])+$", "{[a-z]+}\\.\\0", "^http://{a+}\\0!b",
        "(a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s|t|u|v|w|x|y|z)*[0-9]$",
        "^[^?]*\\?(a*a*a*a*a*a*)*&" };
    std::string text;
    for (const char *p : kPatterns)
        text += std::string("-") + p + "\n";
    const auto list = CompiledFilterList::fromText(UrlAccessList, text);
    std::string address = "http://x/?" + std::string(64 * 1024 - 11, 'a') + "!";
    for (auto _ : state)
        benchmark::DoNotOptimize(list->decide(address));
}
BENCHMARK(BM_IndexedHostile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
