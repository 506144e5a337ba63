// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWebEnginePage;

namespace zel {

// Answers the permission prompts of page's sites at once, without asking the person at the
// terminal: capturing the microphone, the camera or the screen is granted as asked (the
// terminal decides which devices it has); notifications, the location, locking the pointer and
// every other prompt are refused.
void answerPermissionRequests(QWebEnginePage *page);

} // namespace zel
