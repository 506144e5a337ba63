// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace zel {

class CZELConfiguration;

// "Message From: <host>\n\r\n\r\n\r<message>": the alert text. The origin is lowered; "res://"
// and "javascript:" addresses and "about:blank" stay whole, otherwise everything up to "://",
// then from the first "/" and from the first ":" is cut away.
std::string alertText(const std::string &origin, const std::string &message);

// The text of the certificate question: [Files] CertificateBadFile with every "[URL]" replaced
// by the address when that file can be read, else the built-in text.
std::string certificateMessage(const CZELConfiguration &config, const std::string &url);

} // namespace zel
