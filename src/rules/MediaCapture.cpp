// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/MediaCapture.h"

#include "config/Configuration.h"
#include "platform/Text.h"

namespace zel {

// The lookup is by the exact site text and the device, so a site written in another letter case is
// a separate entry and gets Ask.
MediaAnswer MediaCaptureAnswers::answerFor(const std::string &site, MediaDevice device) const
{
    const auto found = m_answers.find({ site, device });
    if (found == m_answers.end())
        return MediaAnswer::Ask;
    // A stored true gives Grant and a stored false gives Deny.
    return found->second ? MediaAnswer::Grant : MediaAnswer::Deny;
}

void MediaCaptureAnswers::remember(const std::string &site, MediaDevice device, bool granted)
{
    // A later answer for the same site and device replaces the earlier one.
    m_answers[{ site, device }] = granted;
}

MediaAnswer DecideMediaCapture(const CZELConfiguration &config, MediaDevice device,
    const std::string &site, const MediaCaptureAnswers &answers)
{
    // Screen is refused before the key is read, so even "Allow" cannot grant it.
    if (device == MediaDevice::Screen)
        return MediaAnswer::Deny;
    const std::string &key = config.Security.MediaCapture;
    if (platform::equalsIgnoreCase(key, "Deny"))
        return MediaAnswer::Deny;
    if (platform::equalsIgnoreCase(key, "Allow"))
        return MediaAnswer::Grant;
    // Only a key other than Deny or Allow reaches this line, so a remembered answer never
    // overrides the administrator's setting.
    return answers.answerFor(site, device);
}

std::string MediaCaptureQuestion(std::string_view site, MediaDevice device)
{
    std::string_view what;
    switch (device) {
    case MediaDevice::Camera:
        what = "the camera";
        break;
    case MediaDevice::Microphone:
        what = "the microphone";
        break;
    case MediaDevice::CameraAndMicrophone:
        what = "the camera and the microphone";
        break;
    case MediaDevice::Screen:
        what = "the screen";
        break;
    }
    return "Allow " + std::string(site) + " to use " + std::string(what) + "?";
}

} // namespace zel
