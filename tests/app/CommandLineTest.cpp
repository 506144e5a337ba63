// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Startup.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace zel {
namespace {

platform::EnvLookup fakeEnvironment()
{
    // The map is static so the capture-free lambda can reach it after this function returns. Any
    // other name is unset, which leaves "%UNSET%" unexpanded.
    static const std::map<std::string, std::string> vars
        = { { "KIOSK", "/srv/kiosk" }, { "PAGE", "https://a.example/" } };
    return [](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end())
            return std::nullopt;
        return it->second;
    };
}

CommandLine parse(const std::vector<std::string> &args)
{
    // "/opt/zel/" is the program folder that relative ini paths are resolved against.
    return parseCommandLine(args, "/opt/zel/", fakeEnvironment());
}

struct IniCase {
    std::vector<std::string> args;
    std::string iniPath;
    bool copyToTemp;
};

TEST(StartupCommandLine, IniSwitchMakesThePathAbsoluteAndKeepsItsCase)
{
    // Backslashes become '/', and a network path in either spelling also sets copyIniToTemp. With
    // two "-ini" switches the last wins. "-t" and "-temp" ask for the copy without giving a path.
    const IniCase cases[] = {
        { { "-ini=/etc/zel/Branch.ini" }, "/etc/zel/Branch.ini", false },
        { { "--ini=/etc/zel/Branch.ini" }, "/etc/zel/Branch.ini", false },
        { { "-INI=/etc/zel/Branch.ini" }, "/etc/zel/Branch.ini", false },
        { { "-ini:/etc/zel/A.ini" }, "/etc/zel/A.ini", false }, // any one separator character
        { { "-ini=Kiosk.ini" }, "/opt/zel/Kiosk.ini", false },
        { { "-ini=sub\\x.ini" }, "/opt/zel/sub/x.ini", false },
        { { "-ini=%KIOSK%/k.ini" }, "/srv/kiosk/k.ini", false },
        { { "-ini=\\\\server\\share\\a.ini" }, "//server/share/a.ini", true },
        { { "-ini=//server/share/a.ini" }, "//server/share/a.ini", true },
        { { "-ini=/a.ini", "-ini=/b.ini" }, "/b.ini", false },
        { { "/ini=/etc/zel/A.ini" }, "", false }, // "/" starts a path, not a switch
        { { "-t" }, "", true },
        { { "-temp" }, "", true },
    };
    for (const IniCase &k : cases) {
        const CommandLine cl = parse(k.args);
        EXPECT_EQ(cl.iniPath, k.iniPath) << k.args.front();
        EXPECT_EQ(cl.copyIniToTemp, k.copyToTemp) << k.args.front();
    }
}

TEST(StartupCommandLine, PlainArgumentsAndOtherSwitches)
{
    // Only the last plain argument is kept, with %NAME% expanded from the environment. "-C=7x"
    // below shows the "c" switch ignores case and stops at the first non-digit.
    CommandLine cl
        = parse({ "https://first.example/", "-secured", "-c=11001", "-unknown", "%PAGE%" });
    EXPECT_EQ(cl.commandLineURL, "https://a.example/"); // the last one, expanded
    EXPECT_TRUE(cl.securedInstance);
    EXPECT_EQ(cl.emulationOverride, 11001);
    EXPECT_FALSE(cl.copyIniToTemp);

    cl = parse({ "/home/user/page.html", "-C=7x", "%UNSET%" });
    EXPECT_EQ(cl.commandLineURL, "%UNSET%");
    EXPECT_EQ(cl.emulationOverride, 7);

    cl = parse({ "/srv/page.html" });
    EXPECT_EQ(cl.commandLineURL, "/srv/page.html");
    EXPECT_TRUE(cl.iniPath.empty());
}

TEST(StartupCommandLine, LongOptionsAreMatchedByTheirWholeName)
{
    CommandLine cl = parse({ "--dump-config", "--check-config", "--audit", "--quit-after-load",
        "--help", "--version" });
    EXPECT_TRUE(
        cl.dumpConfig && cl.checkConfig && cl.audit && cl.quitAfterLoad && cl.help && cl.version);
    EXPECT_FALSE(cl.copyIniToTemp); // "--t..." prefix rules never saw them
    EXPECT_EQ(cl.emulationOverride, 0);

    // The delay is clamped to 600000 ms; empty, non-numeric or negative text gives 0.
    const std::pair<const char *, int32_t> delays[] = {
        { "--quit-after-load=1500", 1500 },
        { "--quit-after-load=", 0 },
        { "--quit-after-load=x", 0 },
        { "--quit-after-load=-5", 0 },
        { "--quit-after-load=99999999", 600000 },
    };
    for (const auto &[arg, delay] : delays) {
        cl = parse({ arg });
        EXPECT_TRUE(cl.quitAfterLoad) << arg;
        EXPECT_EQ(cl.quitAfterLoadDelayMs, delay) << arg;
        EXPECT_EQ(cl.emulationOverride, 0) << arg;
    }

    cl = parse({ "--check" }); // not a long option: the "c" switch
    EXPECT_FALSE(cl.checkConfig);
    // "--tidy" is no full long-option name either, so it reaches the short-switch rules, where its
    // leading "t" asks for the temporary copy.
    cl = parse({ "--tidy" });
    EXPECT_TRUE(cl.copyIniToTemp);
}

TEST(StartupCommandLine, UrlIniDownloadsOnlyAfterAnIniSwitch)
{
    // A "-urlini" pairs with the most recent "-ini" before it, so one given first has no target
    // and is dropped.
    CommandLine cl = parse({ "-urlini=https://cfg.example/A.ini", "-ini=/etc/zel/a.ini" });
    EXPECT_TRUE(cl.downloads.empty());

    cl = parse({ "-ini=/etc/zel/a.ini", "-URLINI=https://cfg.example/A.ini", "-ini=/etc/zel/b.ini",
        "-urlini=%PAGE%B.ini" });
    // Each download keeps its expanded URL and the ini path current when it appeared, even after a
    // later "-ini" replaces iniPath.
    const std::vector<IniDownload> expected = { { "https://cfg.example/A.ini", "/etc/zel/a.ini" },
        { "https://a.example/B.ini", "/etc/zel/b.ini" } };
    EXPECT_EQ(cl.downloads, expected);
    EXPECT_EQ(cl.iniPath, "/etc/zel/b.ini");
}

} // namespace
} // namespace zel
