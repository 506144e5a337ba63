// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/PageTexts.h"

#include "config/Configuration.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace zel {

std::string alertText(const std::string &origin, const std::string &message)
{
    std::string host = platform::toLowerAscii(origin);
    if (!(host.starts_with("res://") || host.starts_with("javascript:") || host == "about:blank")) {
        if (const size_t scheme = host.find("://"); scheme != std::string::npos)
            host.erase(0, scheme + 3);
        host = host.substr(0, host.find('/'));
        host = host.substr(0, host.find(':'));
    }
    // The separator is "\n\r" three times, in that order, not "\r\n".
    return "Message From: " + host + "\n\r\n\r\n\r" + message;
}

std::string certificateMessage(const CZELConfiguration &config, const std::string &url)
{
    // An empty file name skips the read; a named file that cannot be read also falls through to
    // the built-in text below.
    if (!config.Files.CertificateBadFile.empty()) {
        if (std::optional<std::string> text
            = platform::readWholeFile(config.Files.CertificateBadFile)) {
            platform::replaceAll(*text, "[URL]", url);
            return *text;
        }
    }
    return "The site's security certificate is not trusted!\n\n You attempted to reach \"" + url
        + "\"but the server presented a certificate issued by an entity that is not trusted "
          "by your computer's operating system.This may mean that the server has generated "
          "its own security credentials, which Chrome cannot rely on for identity "
          "information, or an attacker may be trying to intercept your communications.\n\n"
          "You should not proceed, especially if you have never seen this warning before "
          "for this site.";
}

} // namespace zel
