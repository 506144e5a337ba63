// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a page gets when it asks for the camera, the microphone or the screen. At a public
// terminal a page must not film the person or record the screen without a sign: screen capture
// is always refused; camera and microphone follow [Security] MediaCapture: "Deny" refuses them,
// "Allow" grants them, anything else (the default "Ask") asks the person at the terminal, once
// per site and device for as long as that person's session lasts.

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace zel {

class CZELConfiguration;

enum class MediaDevice {
    Camera,
    Microphone,
    CameraAndMicrophone,
    Screen, // the screen or a window, with or without its sound
};

enum class MediaAnswer { Grant, Deny, Ask };

// The person's earlier answers, by site (the page's origin) and device. The session forgets
// them when the next person's session begins. UI thread only.
class MediaCaptureAnswers {
public:
    // The answer given for site and device; Ask when there was none.
    MediaAnswer answerFor(const std::string &site, MediaDevice device) const;
    void remember(const std::string &site, MediaDevice device, bool granted);
    void forget() { m_answers.clear(); }

private:
    std::map<std::pair<std::string, MediaDevice>, bool> m_answers;
};

// The answer to a page of site asking for device: Screen is refused; otherwise the key's Deny
// or Allow (any letter case), else the person's earlier answer, else Ask.
MediaAnswer DecideMediaCapture(const CZELConfiguration &config, MediaDevice device,
    const std::string &site, const MediaCaptureAnswers &answers);

// The question put to the person: "Allow <site> to use the camera?" ("the microphone", "the
// camera and the microphone").
std::string MediaCaptureQuestion(std::string_view site, MediaDevice device);

} // namespace zel
