// SPDX-License-Identifier: GPL-3.0-or-later
// The mapping from raw display events to reports, including what the display under test cannot
// produce: touch, smooth-scroll motion, keys held before the watcher started.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "libzel/InputMapper.h"

namespace zel::hooks {
namespace {

// Key codes of the usual PC keyboard map.
constexpr int ControlL = 37;
constexpr int ControlR = 105;
constexpr int AltL = 64;
constexpr int KeyA = 38;
constexpr int F10 = 76;
constexpr int CapsLock = 66;

// Roles for both Ctrl codes, both Alt codes and F10. Every other code keeps the value-initialised
// role, so CapsLock starts as a plain key.
KeyRoles pcRoles()
{
    KeyRoles roles {};
    roles[ControlL] = KeyRole::Ctrl;
    roles[ControlR] = KeyRole::Ctrl;
    roles[AltL] = KeyRole::Alt;
    roles[108] = KeyRole::Alt;
    roles[F10] = KeyRole::F10;
    return roles;
}

RawInput press(int code)
{
    return { RawKind::KeyPressed, code };
}
RawInput release(int code)
{
    return { RawKind::KeyReleased, code };
}
RawInput down(int button)
{
    return { RawKind::ButtonPressed, button };
}
RawInput up(int button)
{
    return { RawKind::ButtonReleased, button };
}
// The flag is the third RawInput field. With false, the motion is reported as nothing, as
// SmoothScrollMotionIsNoMove checks.
RawInput move(bool xy)
{
    return { RawKind::Moved, 0, xy };
}

// An input and what map must return for it. An empty report means no report at all.
struct Step {
    RawInput input;
    std::optional<InputReport> report;
};

struct Case {
    std::string name;
    // Key codes marked as held through setHeldKeys before the first step.
    std::vector<int> heldAtStart;
    std::vector<Step> steps;
};

// Lets PrintToStringParamName name each instance after the case.
std::ostream &operator<<(std::ostream &out, const Case &c)
{
    return out << c.name;
}

constexpr std::nullopt_t none = std::nullopt;
// Key reports carry only the message with 0 beside it. Mouse reports carry a Ctrl code as the
// second field.
InputReport key(uint64_t message)
{
    return { message, 0 };
}
InputReport mouse(uint64_t message, int64_t code)
{
    return { message, code };
}

class InputMapperCases : public testing::TestWithParam<Case> { };

TEST_P(InputMapperCases, ReportsEachEvent)
{
    // One mapper takes all the steps in order, so held keys carry over from step to step. Fields
    // are compared only when both reports exist.
    InputMapper mapper;
    mapper.setKeyRoles(pcRoles());
    HeldKeys held;
    for (int code : GetParam().heldAtStart)
        held[static_cast<size_t>(code)] = true;
    mapper.setHeldKeys(held);
    int index = 0;
    for (const Step &step : GetParam().steps) {
        const auto report = mapper.map(step.input);
        EXPECT_EQ(report.has_value(), step.report.has_value()) << "step " << index;
        if (report && step.report) {
            EXPECT_EQ(report->wParam, step.report->wParam) << "step " << index;
            EXPECT_EQ(report->lParam, step.report->lParam) << "step " << index;
        }
        ++index;
    }
}

// A repeated press reports KeyDown again, and a release of a key not held reports nothing. While
// Alt is held, other keys report SysKeyDown/SysKeyUp, but Alt's own release is a plain KeyUp. With
// Ctrl also held, no Sys messages appear, and F10 is a system key only without Ctrl.
INSTANTIATE_TEST_SUITE_P(Keys, InputMapperCases,
    testing::Values(
        Case { "PlainKey", {}, { { press(KeyA), key(KeyDown) }, { release(KeyA), key(KeyUp) } } },
        Case { "RepeatOfAHeldKey", {},
            { { press(KeyA), key(KeyDown) }, { press(KeyA), key(KeyDown) },
                { release(KeyA), key(KeyUp) }, { release(KeyA), none } } },
        Case { "ReleaseOfAKeyNotHeld", {}, { { release(KeyA), none } } },
        Case { "AltCombination", {},
            { { press(AltL), key(SysKeyDown) }, { press(KeyA), key(SysKeyDown) },
                { release(KeyA), key(SysKeyUp) }, { release(AltL), key(KeyUp) },
                { press(KeyA), key(KeyDown) } } },
        Case { "CtrlAltIsNoSystemKey", {},
            { { press(ControlL), key(KeyDown) }, { press(AltL), key(KeyDown) },
                { press(KeyA), key(KeyDown) }, { release(KeyA), key(KeyUp) },
                { release(AltL), key(KeyUp) }, { release(ControlL), key(KeyUp) } } },
        Case { "F10", {}, { { press(F10), key(SysKeyDown) }, { release(F10), key(SysKeyUp) } } },
        Case { "CtrlF10", {},
            { { press(ControlR), key(KeyDown) }, { press(F10), key(KeyDown) },
                { release(F10), key(KeyUp) }, { release(ControlR), key(KeyUp) } } }),
    testing::PrintToStringParamName());

// Buttons 1, 3 and 2 are left, right and middle, and 8 and 9 are both side buttons, while 10 and 0
// report nothing. Buttons 4 to 7 are wheel notches, reported on press only. While Ctrl is held,
// wheel buttons 4 and 7 give CtrlWheelAway and everything else gives CtrlOther. Ctrl counts as
// down while either side is held, including a key given through setHeldKeys.
INSTANTIATE_TEST_SUITE_P(Mouse, InputMapperCases,
    testing::Values(Case { "ButtonsWithoutCtrl", {},
                        { { down(1), mouse(LeftButtonDown, CtrlNotDown) },
                            { up(1), mouse(LeftButtonUp, CtrlNotDown) },
                            { down(3), mouse(RightButtonDown, CtrlNotDown) },
                            { up(3), mouse(RightButtonUp, CtrlNotDown) },
                            { down(2), mouse(MiddleButtonDown, CtrlNotDown) },
                            { up(2), mouse(MiddleButtonUp, CtrlNotDown) },
                            { down(8), mouse(SideButtonDown, CtrlNotDown) },
                            { up(9), mouse(SideButtonUp, CtrlNotDown) }, { down(10), none },
                            { up(10), none }, { down(0), none } } },
        Case { "WheelNotchIsOnePress", {},
            { { down(4), mouse(VerticalWheel, CtrlNotDown) }, { up(4), none },
                { down(5), mouse(VerticalWheel, CtrlNotDown) }, { up(5), none },
                { down(6), mouse(HorizontalWheel, CtrlNotDown) }, { up(6), none },
                { down(7), mouse(HorizontalWheel, CtrlNotDown) }, { up(7), none } } },
        Case { "CtrlCodes", {},
            { { press(ControlL), key(KeyDown) }, { down(4), mouse(VerticalWheel, CtrlWheelAway) },
                { down(5), mouse(VerticalWheel, CtrlOther) },
                { down(7), mouse(HorizontalWheel, CtrlWheelAway) },
                { down(6), mouse(HorizontalWheel, CtrlOther) },
                { down(1), mouse(LeftButtonDown, CtrlOther) },
                { move(true), mouse(MouseMove, CtrlOther) }, { release(ControlL), key(KeyUp) },
                { down(4), mouse(VerticalWheel, CtrlNotDown) },
                { move(true), mouse(MouseMove, CtrlNotDown) } } },
        Case { "CtrlHeldOnBothSides", {},
            { { press(ControlL), key(KeyDown) }, { press(ControlR), key(KeyDown) },
                { release(ControlL), key(KeyUp) }, { down(4), mouse(VerticalWheel, CtrlWheelAway) },
                { release(ControlR), key(KeyUp) },
                { down(4), mouse(VerticalWheel, CtrlNotDown) } } },
        Case { "CtrlHeldBeforeStart", { ControlR },
            { { down(4), mouse(VerticalWheel, CtrlWheelAway) }, { release(ControlR), key(KeyUp) },
                { down(4), mouse(VerticalWheel, CtrlNotDown) } } },
        Case { "SmoothScrollMotionIsNoMove", {},
            { { move(false), none }, { move(true), mouse(MouseMove, CtrlNotDown) } } }),
    testing::PrintToStringParamName());

// Every touch event reports KeyUp, even with Ctrl held.
INSTANTIATE_TEST_SUITE_P(Touch, InputMapperCases,
    testing::Values(Case { "TouchIsKeyUp", { ControlL },
        { { { RawKind::TouchBegan, 1 }, key(KeyUp) }, { { RawKind::TouchUpdated, 1 }, key(KeyUp) },
            { { RawKind::TouchEnded, 1 }, key(KeyUp) } } }),
    testing::PrintToStringParamName());

TEST(InputMapper, NewKeyMapKeepsTheHeldKeys)
{
    // Caps Lock turned into a Ctrl key while it is held counts as Ctrl from then on.
    InputMapper mapper;
    mapper.setKeyRoles(pcRoles());
    // Under pcRoles, CapsLock reports a key but is not Ctrl.
    ASSERT_TRUE(mapper.map(press(CapsLock)));
    EXPECT_FALSE(mapper.ctrlDown());
    KeyRoles remapped = pcRoles();
    remapped[CapsLock] = KeyRole::Ctrl;
    // Setting new roles re-evaluates the keys already held, so ctrlDown changes with no new event.
    mapper.setKeyRoles(remapped);
    EXPECT_TRUE(mapper.ctrlDown());
    ASSERT_TRUE(mapper.map(release(CapsLock)));
    EXPECT_FALSE(mapper.ctrlDown());
}

TEST(InputMapper, KeyCodeOutsideTheMapReportsNothing)
{
    InputMapper mapper;
    // Neither 256 nor -1 lies in the map, so both report nothing instead of indexing it.
    EXPECT_FALSE(mapper.map(press(256)));
    EXPECT_FALSE(mapper.map(press(-1)));
}

} // namespace
} // namespace zel::hooks
