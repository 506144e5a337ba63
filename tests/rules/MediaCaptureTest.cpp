// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/MediaCapture.h"
#include "config/Configuration.h"

#include <gtest/gtest.h>

namespace {

using namespace zel;

// The rows fix the order of the decision. Screen is denied whatever the key says. Next, the key
// values "deny" and "ALLOW" decide, even against a remembered answer. Any other key value, empty
// included, falls back to the answer remembered for that site and device, and without one the
// result is Ask.
TEST(MediaCapture, TheScreenNeverTheKeyThenThePersonsAnswer)
{
    const std::string site = "https://video.example";
    MediaCaptureAnswers answered;
    // The camera is remembered as granted and the microphone as denied, for this one site only.
    answered.remember(site, MediaDevice::Camera, true);
    answered.remember(site, MediaDevice::Microphone, false);
    const MediaCaptureAnswers none;
    const struct {
        const char *key;
        MediaDevice device;
        // A reference member that binds to none or answered, both of which outlive the array.
        const MediaCaptureAnswers &answers;
        MediaAnswer expected;
    } cases[] = {
        { "Ask", MediaDevice::Camera, none, MediaAnswer::Ask },
        { "Ask", MediaDevice::CameraAndMicrophone, none, MediaAnswer::Ask },
        { "Ask", MediaDevice::Camera, answered, MediaAnswer::Grant },
        { "Ask", MediaDevice::Microphone, answered, MediaAnswer::Deny },
        // An answer is for its device: both at once is asked again.
        { "Ask", MediaDevice::CameraAndMicrophone, answered, MediaAnswer::Ask },
        { "", MediaDevice::Microphone, none, MediaAnswer::Ask },
        { "sometimes", MediaDevice::Microphone, none, MediaAnswer::Ask },
        { "deny", MediaDevice::Camera, answered, MediaAnswer::Deny },
        { "ALLOW", MediaDevice::Microphone, answered, MediaAnswer::Grant },
        { "Allow", MediaDevice::Screen, none, MediaAnswer::Deny },
        { "Ask", MediaDevice::Screen, none, MediaAnswer::Deny },
    };
    // A fresh configuration per row, so MediaCapture is the only setting that differs.
    for (const auto &c : cases) {
        CZELConfiguration config;
        config.Security.MediaCapture = c.key;
        EXPECT_EQ(DecideMediaCapture(config, c.device, site, c.answers), c.expected)
            << c.key << " " << int(c.device);
    }
    // Another site has no answer; forgetting drops every answer.
    EXPECT_EQ(answered.answerFor("https://other.example", MediaDevice::Camera), MediaAnswer::Ask);
    // forget takes no site and clears every remembered answer at once.
    answered.forget();
    EXPECT_EQ(answered.answerFor(site, MediaDevice::Camera), MediaAnswer::Ask);
}

// The question joins the site name with the device wording, and CameraAndMicrophone names both
// devices.
TEST(MediaCapture, TheQuestionNamesTheSiteAndTheDevices)
{
    EXPECT_EQ(MediaCaptureQuestion("video.example", MediaDevice::Camera),
        "Allow video.example to use the camera?");
    EXPECT_EQ(MediaCaptureQuestion("video.example", MediaDevice::Microphone),
        "Allow video.example to use the microphone?");
    EXPECT_EQ(MediaCaptureQuestion("video.example", MediaDevice::CameraAndMicrophone),
        "Allow video.example to use the camera and the microphone?");
}

} // namespace
