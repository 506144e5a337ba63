// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QWebEnginePage;
class QWidget;

namespace zel {

class CZELConfiguration;
class MediaCaptureAnswers;

// Answers the permission prompts of page's sites. Capturing the screen is refused; the camera
// and the microphone as DecideMediaCapture says: refused or granted at once by [Security]
// MediaCapture, by the person's earlier answer for the site, or else after a Yes/No question
// owned by owner() ("Allow <site> to use the camera?"), shown once the engine's callback has
// returned, whose answer answers keeps. Notifications, the location, locking the pointer and
// every other prompt are refused without a question. answers must outlive page.
void answerPermissionRequests(QWebEnginePage *page, const CZELConfiguration &config,
    MediaCaptureAnswers &answers, std::function<QWidget *()> owner);

} // namespace zel
