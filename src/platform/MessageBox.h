// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zel::platform {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, YesNo };
enum class MessageResult { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

// Shows one of the program's plain message boxes with the application title. Every text is
// also written to stderr as one line (line breaks as the two characters \n). The box itself
// is shown by the presenter the user interface installs; without one (no display, tools,
// --dump-config) only the stderr line is written and Ok (or No for Yes/No boxes) is returned.
MessageResult showMessageBox(std::string_view text, MessageIcon icon = MessageIcon::None,
    MessageButtons buttons = MessageButtons::Ok);

// A start-up or configuration error, which the administrator must see wherever they look: the
// text goes to stderr as real lines (empty lines left out, no "\n" escapes), to the system's
// log (SystemLog: the journal, else syslog; priority err for MessageIcon::Error, warning
// otherwise; message id "config"), and then to the presenter as showMessageBox shows it (no
// second stderr line). Returns what the box returned (Ok without a presenter).
MessageResult reportToAdministrator(std::string_view text, MessageIcon icon = MessageIcon::Error);
// The stderr text of reportToAdministrator: each non-empty line of text (CR removed) with a
// line feed.
std::string administratorLines(std::string_view text);

// "ERROR: %s:\n\n%s\n" with the system's text for errno (strerror).
std::string systemErrorText(std::string_view what, int errorNumber);

using MessagePresenter
    = std::function<MessageResult(const std::string &text, MessageIcon, MessageButtons)>;
// Installs the presenter (the UI layer does it once); returns the previous one.
MessagePresenter setMessagePresenter(MessagePresenter presenter);

// The stderr line for a text: "\n" and "\r" become the two characters \n and \r.
std::string oneLine(std::string_view text);

} // namespace zel::platform
