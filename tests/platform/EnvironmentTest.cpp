// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Environment.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <unistd.h>

using namespace zel::platform;

namespace {

// Returns a lookup over a fixed table, so expansions do not depend on the process environment. The
// map is static, so the returned lambda can still use it after this function returns; std::less<>
// lets find take the string_view without building a std::string.
EnvLookup fakeEnvironment()
{
    static const std::map<std::string, std::string, std::less<>> vars = { { "HOME", "/home/kiosk" },
        { "A", "1" }, { "EMPTY", "" }, { "PCT", "%A%" }, { "UML", "\xC3\xA4" } };
    return [](std::string_view name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        // A missing name gives nullopt, which the expander must tell apart from EMPTY, whose value
        // exists but is empty.
        if (it == vars.end())
            return std::nullopt;
        return it->second;
    };
}

// A name runs from one '%' to the next. A known name is replaced by its value, and an unknown one
// is copied with both its '%'; scanning goes on after the closing '%'. In %A%% the name A gives 1
// and the last '%' has no partner, so it stays: 1%. In %%A% the empty name between the first two
// '%' is unknown and copied, and A% is left without a partner.
TEST(Environment, ExpandsLikeExpandEnvironmentStrings)
{
    const std::pair<const char *, const char *> cases[] = {
        { "", "" },
        { "no variables", "no variables" },
        { "%HOME%\\x", "/home/kiosk\\x" },
        { "%A%%A%", "11" },
        { "x%A%y%A%z", "x1y1z" },
        { "%UNKNOWN%", "%UNKNOWN%" },
        { "%UNKNOWN%A%", "%UNKNOWN%A%" }, // the unknown name is consumed with both its '%'
        { "%home%", "%home%" }, // names are case-sensitive here
        { "100%", "100%" },
        { "%A", "%A" },
        { "%A%%", "1%" },
        { "%%", "%%" },
        { "%%A%", "%%A%" },
        { "%EMPTY%x", "x" },
        { "%PCT%", "%A%" }, // values are not expanded again
        { "%A B%", "%A B%" },
    };
    const EnvLookup env = fakeEnvironment();
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(expandEnvironment(text, env), expected) << text;
}

// The cap counts characters, not bytes, and a result over the cap gives nullopt, not a shortened
// string. %A%2345 expands to 12345, five characters, which fits a cap of 5; with one more digit it
// is six and refused. Three copies of UML are six bytes yet fit a cap of 3.
TEST(Environment, ResultIsCappedInCharacters)
{
    const EnvLookup env = fakeEnvironment();
    EXPECT_EQ(expandEnvironment("%A%2345", env, 5), "12345");
    EXPECT_EQ(expandEnvironment("%A%23456", env, 5), std::nullopt);
    EXPECT_EQ(expandEnvironment("%UML%%UML%%UML%", env, 3), "\xC3\xA4\xC3\xA4\xC3\xA4");
    EXPECT_EQ(expandEnvironment("%UML%%UML%%UML%x", env, 3), std::nullopt);
    EXPECT_EQ(expandEnvironment("%UNKNOWN%", env, 8), std::nullopt); // written-out names count
    // Without a cap argument, 4096 characters are let through and 4097 are refused.
    EXPECT_TRUE(expandEnvironment(std::string(4096, 'x'), env));
    EXPECT_FALSE(expandEnvironment(std::string(4097, 'x'), env));
}

// Without a lookup argument the process environment is read at call time, so setenv and unsetenv
// take effect on the very next expansion.
TEST(Environment, ProcessEnvironment)
{
    ::setenv("ZEL_TEST_VARIABLE", "value", 1);
    EXPECT_EQ(expandEnvironment("[%ZEL_TEST_VARIABLE%]"), "[value]");
    ::unsetenv("ZEL_TEST_VARIABLE");
    EXPECT_EQ(expandEnvironment("[%ZEL_TEST_VARIABLE%]"), "[%ZEL_TEST_VARIABLE%]");
    // "A=B" would otherwise be looked up as the variable A.
    ::setenv("ZEL_TEST_A", "x", 1);
    // processEnvironment() returns the lookup itself, which is called here directly with a name
    // containing '='.
    EXPECT_EQ(processEnvironment()("ZEL_TEST_A=y"), std::nullopt);
    ::unsetenv("ZEL_TEST_A");
}

// The named variable is read through the lookup, and an unset variable or an empty name gives an
// empty string. COMPUTERNAME, in any letter case, falls back to the host name when the lookup has
// no value for it, and a value in the lookup wins.
TEST(Environment, StationName)
{
    // The map is captured by reference, so adding COMPUTERNAME later changes what the same lookup
    // returns.
    std::map<std::string, std::string> vars = { { "KIOSKNAME", "Desk 4" } };
    const EnvLookup env = [&vars](std::string_view name) -> std::optional<std::string> {
        const auto it = vars.find(std::string(name));
        if (it == vars.end())
            return std::nullopt;
        return it->second;
    };
    // gethostname may leave a cut name without a terminator, so the buffer is zero-filled and its
    // last byte is never handed to it.
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);

    EXPECT_EQ(stationName("KIOSKNAME", env), "Desk 4");
    EXPECT_EQ(stationName("NOTSET", env), "");
    EXPECT_EQ(stationName("", env), "");
    EXPECT_EQ(stationName("COMPUTERNAME", env), host);
    EXPECT_EQ(stationName("ComputerName", env), host);
    vars["COMPUTERNAME"] = "Front desk";
    EXPECT_EQ(stationName("COMPUTERNAME", env), "Front desk");
}

} // namespace
