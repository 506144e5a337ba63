// SPDX-License-Identifier: GPL-3.0-or-later
// The URL list when it is applied to every request a page makes: 100 000 host rules of the
// form administrators write ("-^https?://([^/]*\.)?example\.com(/|:|$)", distinct hosts) with
// a few hundred other lines and an "all" line, against 20 000 generated addresses (hits on
// many different lines, so that most hits reach their line for the first time; near misses;
// misses; http and https, sub-domains, ports, paths, queries). Everything is generated from
// fixed seeds.
//
// Reports, in one run: load and index time of the list; the median and mean of one check over
// the 20 000 addresses on the freshly loaded list (the mean includes the first reaches), and
// the same over a second, warm pass. A check is what a view runs: CheckFilterListDetailed on
// the address as the engine gives it (copied, lowered, decided).
//
// --callgrind runs a small driver instead, for instruction counts under
// valgrind --tool=callgrind: the load, 1 000 checks that each reach a host rule for the first
// time, and the same 1 000 checks again, each phase in a dump of its own (all threads).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ZEL_HAVE_CALLGRIND 1
#else
#define ZEL_HAVE_CALLGRIND 0
#endif

#include "access/FilterList.h"
#include "access/Pattern.h"
#include "config/Configuration.h"

namespace {

using namespace zel;
using Clock = std::chrono::steady_clock;

constexpr size_t kHostRules = 100000;
constexpr size_t kAddresses = 20000;

struct Corpus {
    std::vector<std::string> hosts; // one per host rule, in list order
    std::string listText;
    std::vector<std::string> addresses;
};

std::string escapedHost(const std::string &host, bool upper)
{
    std::string out;
    for (char c : host) {
        if (c == '.')
            out += '\\';
        out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

Corpus makeCorpus()
{
    Corpus c;
    std::mt19937_64 rng(20241213);
    auto below = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    static const char *const kWords[]
        = { "ads", "track", "cdn", "stat", "pix", "metric", "beacon", "tag", "media", "img", "srv",
              "collect", "casino", "games", "bet", "shop", "video", "chat", "news", "mail" };
    static const char *const kTlds[]
        = { "com", "net", "org", "io", "de", "info", "xyz", "co.uk", "com.au", "fr" };
    constexpr size_t kWordCount = sizeof kWords / sizeof *kWords;
    constexpr size_t kTldCount = sizeof kTlds / sizeof *kTlds;
    for (size_t i = 0; i < kHostRules; ++i) {
        std::string host;
        if (below(10) == 0) // a sub-domain of its own
            (host += kWords[below(kWordCount)]) += '.';
        (host += kWords[below(kWordCount)]) += std::to_string(i);
        if (below(2))
            (host += '-') += kWords[below(kWordCount)];
        (host += '.') += kTlds[below(kTldCount)];
        c.hosts.push_back(std::move(host));
    }

    // The other lines a school's list holds: allowed sites first, then words, file types and
    // paths; the host rules after them, and "+all" last.
    std::string &list = c.listText;
    list += "; URL list of the library terminals\n";
    list += "+^https?://([^/]*\\.)?school\\.example\\.org(/|:|$)\n";
    list += "+^https?://intranet\\.school\\.example/\n";
    list += "+^https?://catalogue\\.library\\.example/\n";
    for (int i = 0; i < 120; ++i)
        list += "+^https?://([^/]*\\.)?partner" + std::to_string(i) + "\\.edu\\.example(/|:|$)\n";
    static const char *const kOther[]
        = { "-\\.exe$", "-\\.msi$", "-^ftp://", "-^file:", "-proxy\\d+\\.", "-/wp-admin/",
              "-[?&]download=", "-^https?://[^/]*\\.onion(/|:|$)",
              "-^https?://\\d+\\.\\d+\\.\\d+\\.\\d+(/|:|$)", "-^https?://([^/]*\\.)?bit\\.ly/",
              "-(sex|porn|xxx)", "#^https?://print\\.", "!\\.pdf$", "-^http://[^/]*:8[0-9]+/",
              "-javascript:", "-[?&](q|query)=[^&]*(casino|poker)" };
    for (const char *line : kOther)
        (list += line) += '\n';
    static const char *const kBadWords[] = { "casino", "poker", "torrent", "warez", "crack",
        "keygen", "betting", "lottery", "dating", "gore" };
    for (const char *word : kBadWords) {
        for (int i = 0; i < 12; ++i) {
            (list += '-') += word;
            if (i)
                (list += '-') += std::to_string(i);
            list += '\n';
        }
    }
    for (int i = 0; i < 60; ++i)
        list += "-^https?://[^/]*/(cgi-bin|admin)/tool" + std::to_string(i) + "\\.cgi\n";
    for (size_t i = 0; i < kHostRules; ++i) {
        // A few administrators write their domains in capitals, and a few lines allow.
        const bool upper = i % 97 == 0;
        list += std::string(i % 50 == 0 ? "+" : "-") + "^https?://([^/]*\\.)?"
            + escapedHost(c.hosts[i], upper) + "(/|:|$)\n";
    }
    list += "+all\n";

    static const char *const kPopular[] = { "www.google.com", "www.youtube.com", "en.wikipedia.org",
        "www.bbc.co.uk", "github.com", "www.amazon.de", "www.reddit.com", "docs.python.org",
        "www.debian.org", "mail.school.example.org", "www.spiegel.de" };
    constexpr size_t kPopularCount = sizeof kPopular / sizeof *kPopular;
    auto path = [&] {
        std::string p = "/";
        static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789/-_.";
        for (size_t n = 3 + below(40); n > 0; --n)
            p += kChars[below(sizeof kChars - 1)];
        if (below(3) == 0)
            p += "?id=" + std::to_string(below(100000)) + "&lang=en";
        return p;
    };
    auto scheme = [&]() -> std::string { return below(4) ? "https://" : "http://"; };
    auto sub = [&]() -> std::string {
        switch (below(6)) {
        case 0:
        case 1:
            return "";
        case 2:
            return "www.";
        case 3:
            return "cdn" + std::to_string(below(9)) + ".";
        case 4:
            return "a.b.";
        default:
            return "static.eu.";
        }
    };
    auto port = [&]() -> std::string { return below(8) == 0 ? ":8443" : ""; };
    // Lines hit are drawn without repetition as long as possible, so that nearly every hit
    // is its line's first reach.
    std::vector<size_t> order(kHostRules);
    for (size_t i = 0; i < kHostRules; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    size_t nextHost = 0;
    auto someHost
        = [&]() -> const std::string & { return c.hosts[order[nextHost++ % kHostRules]]; };
    for (size_t i = 0; i < kAddresses; ++i) {
        std::string a;
        const size_t what = below(100);
        if (what < 55) { // a hit on a host rule
            a = scheme() + sub() + someHost() + port() + path();
        } else if (what < 70) { // near misses
            const std::string &h = someHost();
            switch (below(6)) {
            case 0: // the domain followed by more domain
                a = scheme() + sub() + h + ".evil.example" + path();
                break;
            case 1: // a longer label ending in the domain
                a = scheme() + "not" + h + path();
                break;
            case 2: // the domain in the query of another site
                a = scheme() + std::string(kPopular[below(kPopularCount)]) + "/redirect?u=" + h
                    + "/x";
                break;
            case 3: // no path at all: the rule wants a "/", ":" or "$" after the domain
                a = scheme() + sub() + h;
                break;
            case 4: // a letter more
                a = scheme() + sub() + h + "x" + path();
                break;
            default: // another scheme
                a = "ftp://" + h + path();
                break;
            }
        } else { // misses
            a = scheme() + std::string(kPopular[below(kPopularCount)]) + port() + path();
        }
        if (below(10) == 0) { // addresses come in capitals now and then
            for (size_t k = 0; k < a.size() && k < 30; ++k) {
                if (a[k] >= 'a' && a[k] <= 'z' && below(2))
                    a[k] = static_cast<char>(a[k] - 'a' + 'A');
            }
        }
        c.addresses.push_back(a);
    }
    return c;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

double mean(const std::vector<double> &v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return sum / static_cast<double>(v.size());
}

std::shared_ptr<const CompiledFilterList> loadList(const std::string &text)
{
    return CompiledFilterList::fromText(UrlAccessList, text);
}

// One check per address as a view makes it.
void checks(const CFileAccess &access, const std::vector<std::string> &addresses,
    std::vector<double> *ns, size_t &matched)
{
    const std::string key = "urls.txt";
    for (const std::string &a : addresses) {
        const auto start = Clock::now();
        const FilterCheck check = access.CheckFilterListDetailed(UrlAccessList, key, a);
        if (ns)
            ns->push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        matched += check.decision == FilterCheck::Decision::Matched;
    }
}

// Under callgrind, the instructions of each phase (all threads) go to a dump of their own.
void phaseDone([[maybe_unused]] const char *name)
{
#if ZEL_HAVE_CALLGRIND
    CALLGRIND_DUMP_STATS_AT(name);
#endif
}

int callgrindDriver(const Corpus &corpus)
{
#if ZEL_HAVE_CALLGRIND
    CALLGRIND_ZERO_STATS;
#endif
    CZELConfiguration config;
    auto store = std::make_shared<FilterListStore>();
    store->lists[UrlAccessList] = loadList(corpus.listText);
    config.FilterLists = store;
    phaseDone("load");
    const CFileAccess access(config);
    // 1 000 addresses that each hit a host rule no earlier check reached.
    std::vector<std::string> hits;
    for (size_t i = 0; i < 1000; ++i)
        hits.push_back("https://www." + corpus.hosts[i * 97 + 13] + "/index.html");
    phaseDone("addresses");
    size_t matched = 0;
    checks(access, hits, nullptr, matched);
    phaseDone("first reaches");
    checks(access, hits, nullptr, matched);
    phaseDone("warm checks");
    std::printf("matched %zu of %zu\n", matched, 2 * hits.size());
    return matched == 2 * hits.size() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const Corpus corpus = makeCorpus();
    if (argc > 1 && std::strcmp(argv[1], "--callgrind") == 0)
        return callgrindDriver(corpus);

    std::vector<double> loadMs;
    std::shared_ptr<const CompiledFilterList> list;
    for (int i = 0; i < 3; ++i) {
        list.reset();
        const auto start = Clock::now();
        list = loadList(corpus.listText);
        loadMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    CZELConfiguration config;
    auto store = std::make_shared<FilterListStore>();
    store->lists[UrlAccessList] = list;
    config.FilterLists = store;
    const CFileAccess access(config);

    std::vector<double> cold, warm;
    size_t matchedCold = 0, matchedWarm = 0;
    checks(access, corpus.addresses, &cold, matchedCold);
    checks(access, corpus.addresses, &warm, matchedWarm);

    std::printf(
        "list: %zu lines (%zu host rules), %zu bytes; %zu addresses, %.1f%% matched a line\n",
        list->size(), kHostRules, corpus.listText.size(), corpus.addresses.size(),
        100.0 * static_cast<double>(matchedCold) / static_cast<double>(corpus.addresses.size()));
    std::printf("load and index: %.1f ms (median of 3; min %.1f ms)\n", percentile(loadMs, 0.5),
        *std::min_element(loadMs.begin(), loadMs.end()));
    std::printf("first pass (first reaches included): median %.3f us, mean %.3f us, p99 %.3f us\n",
        percentile(cold, 0.5) / 1000, mean(cold) / 1000, percentile(cold, 0.99) / 1000);
    std::printf("warm pass:                           median %.3f us, mean %.3f us, p99 %.3f us\n",
        percentile(warm, 0.5) / 1000, mean(warm) / 1000, percentile(warm, 0.99) / 1000);
    for (const auto *pass : { &cold, &warm }) {
        size_t slow = 0;
        double slowNs = 0;
        for (double x : *pass) {
            if (x > 20000) {
                ++slow;
                slowNs += x;
            }
        }
        std::printf("%s pass: %zu checks over 20 us, %.1f%% of the time\n",
            pass == &cold ? "first" : "warm", slow,
            100 * slowNs / (mean(*pass) * static_cast<double>(pass->size())));
    }
    std::printf("index: %.1f bytes per line, %zu lines tried for every text\n",
        static_cast<double>(list->indexMemoryBytes()) / static_cast<double>(list->size()),
        list->linesTriedAlways());
    return matchedCold == matchedWarm ? 0 : 1;
}
