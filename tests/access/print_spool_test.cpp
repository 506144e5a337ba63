// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/PrintSpool.h"

#include "config/Configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel {
namespace {

// Requests are aggregate-initialised as queue, file, copies, collate flag, monochrome flag and
// sides, as the expected arguments show.
struct SpoolCase {
    const char *name;
    SpoolRequest request;
    std::vector<std::string> arguments;
};

class SpoolArgumentsTest : public testing::TestWithParam<SpoolCase> { };

TEST_P(SpoolArgumentsTest, NamesQueueCopiesAndOptionsBeforeTheFile)
{
    EXPECT_EQ(SpoolArguments(GetParam().request), GetParam().arguments);
}

using Sides = SpoolRequest::Sides;

// Every list ends with "--" and the file, so a file named like an option stays the file. The queue
// is its own argument after "-d", and an empty queue drops "-d". Zero copies becomes "-n 1".
// Collation appears only with more than one copy, so "LongEdge" asks for it and gets none.
INSTANTIATE_TEST_SUITE_P(PrintSpool, SpoolArgumentsTest,
    testing::Values(SpoolCase { "OneCopy", { "office", "/tmp/page.pdf" },
                        { "-d", "office", "-n", "1", "--", "/tmp/page.pdf" } },
        SpoolCase {
            "DefaultDestination", { "", "/tmp/page.pdf" }, { "-n", "1", "--", "/tmp/page.pdf" } },
        // Names that look like options stay the values they are.
        SpoolCase { "DashedNames", { "-h evil", "-o x.pdf", 1 },
            { "-d", "-h evil", "-n", "1", "--", "-o x.pdf" } },
        SpoolCase { "NoCopiesIsOne", { "office", "a.pdf", 0 },
            { "-d", "office", "-n", "1", "--", "a.pdf" } },
        SpoolCase { "CopiesUncollatedGrayTwoSided",
            { "office", "a.pdf", 3, false, true, Sides::TwoSidedShortEdge },
            { "-d", "office", "-n", "3", "-o", "collate=false", "-o", "print-color-mode=monochrome",
                "-o", "sides=two-sided-short-edge", "--", "a.pdf" } },
        SpoolCase { "CollatedOneSided", { "office", "a.pdf", 2, true, false, Sides::OneSided },
            { "-d", "office", "-n", "2", "-o", "collate=true", "-o", "sides=one-sided", "--",
                "a.pdf" } },
        SpoolCase { "LongEdge", { "office", "a.pdf", 1, true, false, Sides::TwoSidedLongEdge },
            { "-d", "office", "-n", "1", "-o", "sides=two-sided-long-edge", "--", "a.pdf" } }),
    [](const testing::TestParamInfo<SpoolCase> &info) { return info.param.name; });

} // namespace
} // namespace zel
