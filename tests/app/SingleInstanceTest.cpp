// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstance.h"
#include "../ScopedEnv.h"
#include "../ServedWindow.h"
#include "platform/MessageBox.h"
#include "platform/MessageBus.h"
#include "platform/MessageWire.h"

#include "../config/ConfigTestSupport.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

using platform::Hive;
// The key the instance is published under; the tests read it back from the current-user hive of
// the configuration's own registry.
constexpr const char *kKey = "Software\\Tarnhelm\\ZEL";

// A private message folder and a configuration with its own registry; message boxes are
// collected instead of shown.
class SingleInstanceTest : public ::testing::Test {
protected:
    // XDG_RUNTIME_DIR points at a private folder for each test, so the lock taken here never meets
    // one held by another run of the same user.
    SingleInstanceTest()
        : m_runtime("XDG_RUNTIME_DIR", runtime.path())
    {
        m_previous = platform::setMessagePresenter(
            [this](const std::string &text, platform::MessageIcon, platform::MessageButtons) {
                messages.push_back(text);
                return platform::MessageResult::Ok;
            });
        // Shared defaults: the second-instance rule is on and secure mode does not override it.
        // The home page is what a forwarded request without an address opens.
        config.Browser.SecureMode = false;
        config.Security.DisableSecondInstance = true;
        config.Browser.HomePage = "https://home.example/";
    }
    ~SingleInstanceTest() override { platform::setMessagePresenter(m_previous); }

    // Only App_Handle64 is written, because that is the value the refusal cases vary.
    void setHandle(const std::string &value)
    {
        config.environment().registry->set(
            Hive::CurrentUser, kKey, "App_Handle64", platform::RegValue::string(value));
    }

    test::TempDir runtime;
    test::ConfigWorld world;
    // world is declared before config, so make() runs on a world that is already set up.
    CZELConfiguration config = world.make();
    std::vector<std::string> messages;

private:
    test::ScopedEnv m_runtime;
    platform::MessagePresenter m_previous;
};

TEST_F(SingleInstanceTest, FirstStartTakesTheLockAndASecondHandsItsAddressOver)
{
    SingleInstanceLock first;
    // The first start takes the lock and is told to run.
    ASSERT_EQ(enforceSingleInstance(config, "", first), InstanceCheck::Run);
    EXPECT_TRUE(first.held());

    // A window served by the test. publishInstance stores its handle where a later start can find
    // it, and the window records the code and text it receives.
    test::ServedWindow window("VUZEDI3");
    publishInstance(config, window.handle());

    SingleInstanceLock second;
    // The second start finds the lock held. It hands the address to the published window and
    // returns Forwarded, without taking the lock.
    EXPECT_EQ(
        enforceSingleInstance(config, "https://asked.example/", second), InstanceCheck::Forwarded);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(window.code, 1027u);
    EXPECT_EQ(window.text, "https://asked.example/");
    EXPECT_TRUE(messages.empty());

    // Without an address the running window goes home.
    EXPECT_EQ(enforceSingleInstance(config, "", second), InstanceCheck::Forwarded);
    // With an empty address the window receives a different code, with the configured home page as
    // its text.
    EXPECT_EQ(window.code, 1028u);
    EXPECT_EQ(window.text, "https://home.example/");

    // Once the first lets go, the next start is the browser.
    first.release();
    // After release, the same second lock object now takes the lock and runs.
    EXPECT_EQ(enforceSingleInstance(config, "https://asked.example/", second), InstanceCheck::Run);
    EXPECT_TRUE(second.held());
}

TEST_F(SingleInstanceTest, NoWindowToHandTheRequestToIsAnError)
{
    SingleInstanceLock first;
    ASSERT_EQ(enforceSingleInstance(config, "", first), InstanceCheck::Run);

    struct Case {
        const char *what;
        std::optional<std::string> handle; // nullopt: no key at all
    };
    // Each of these values names no live window: an absent key, an empty value, zero, text that is
    // no number, and a number with no window behind it.
    const Case cases[] = {
        { "no key", std::nullopt },
        { "empty value", "" },
        { "zero", "0" },
        { "not a number", "window" },
        { "a window that is gone", "123456789" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The whole key is deleted first, so one case's value cannot leak into the next.
        config.environment().registry->deleteKey(Hive::CurrentUser, kKey);
        if (c.handle)
            setHandle(*c.handle);
        messages.clear();
        SingleInstanceLock second;
        // The first lock is still held, so each case is refused with exactly one error message.
        EXPECT_EQ(
            enforceSingleInstance(config, "https://a.example/", second), InstanceCheck::Refused);
        EXPECT_EQ(messages,
            std::vector<std::string> { "ERROR: Getting App Handle disabling Second Instance" });
    }
}

TEST_F(SingleInstanceTest, SecureModeAndTheSwitchTurnTheRuleOff)
{
    SingleInstanceLock first;
    ASSERT_EQ(enforceSingleInstance(config, "", first), InstanceCheck::Run);

    SingleInstanceLock second;
    // In secure mode the call runs without taking the lock and also turns DisableSecondInstance
    // off in config.
    config.Browser.SecureMode = true;
    EXPECT_EQ(enforceSingleInstance(config, "https://a.example/", second), InstanceCheck::Run);
    EXPECT_FALSE(config.Security.DisableSecondInstance);
    EXPECT_FALSE(second.held());

    config.Browser.SecureMode = false;
    // The switch stays off, so this start also runs, with secure mode off again and the first lock
    // still held. No message is shown.
    EXPECT_EQ(enforceSingleInstance(config, "https://a.example/", second), InstanceCheck::Run);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SingleInstanceTest, PublishesAndWithdrawsTheWindow)
{
    config.AppPath = "/opt/zel/zel";
    config.IniPath = "/etc/zel/ZEL.ini";
    // High word 0x1234, low word 0x89abcdef. App_Handle gets only the low 32 bits as a dword,
    // while App_Handle64 gets the whole 64-bit value as decimal text.
    const uint64_t handle = (uint64_t { 0x1234 } << 32) | 0x89abcdef;
    publishInstance(config, handle);
    const auto &registry = *config.environment().registry;
    EXPECT_EQ(registry.get(Hive::CurrentUser, kKey, "App_Location"),
        platform::RegValue::string("/opt/zel/zel"));
    EXPECT_EQ(registry.get(Hive::CurrentUser, kKey, "INI_Location"),
        platform::RegValue::string("/etc/zel/ZEL.ini"));
    EXPECT_EQ(
        registry.get(Hive::CurrentUser, kKey, "App_Handle"), platform::RegValue::dword(0x89abcdef));
    EXPECT_EQ(registry.get(Hive::CurrentUser, kKey, "App_Handle64"),
        platform::RegValue::string(std::to_string(handle)));

    // Withdrawing leaves App_Handle at zero; only that value is checked afterwards.
    withdrawInstance(config);
    EXPECT_EQ(registry.get(Hive::CurrentUser, kKey, "App_Handle"), platform::RegValue::dword(0));
}

} // namespace
} // namespace zel
