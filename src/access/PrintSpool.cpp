// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/PrintSpool.h"

#include "config/Configuration.h"

#include <algorithm>

namespace zel {

std::vector<std::string> SpoolArguments(const SpoolRequest &request)
{
    std::vector<std::string> arguments;
    // The queue's name is the value of -d, one argument of its own: a name that starts with a
    // dash stays a name.
    if (!request.Queue.empty()) {
        arguments.emplace_back("-d");
        arguments.push_back(request.Queue);
    }
    const int copies = std::max(1, request.Copies);
    arguments.emplace_back("-n");
    arguments.push_back(std::to_string(copies));
    if (copies > 1)
        arguments.insert(
            arguments.end(), { "-o", request.Collate ? "collate=true" : "collate=false" });
    if (request.Grayscale)
        arguments.insert(arguments.end(), { "-o", "print-color-mode=monochrome" });
    switch (request.TwoSided) {
    case SpoolRequest::Sides::Default:
        break;
    case SpoolRequest::Sides::OneSided:
        arguments.insert(arguments.end(), { "-o", "sides=one-sided" });
        break;
    case SpoolRequest::Sides::TwoSidedLongEdge:
        arguments.insert(arguments.end(), { "-o", "sides=two-sided-long-edge" });
        break;
    case SpoolRequest::Sides::TwoSidedShortEdge:
        arguments.insert(arguments.end(), { "-o", "sides=two-sided-short-edge" });
        break;
    }
    arguments.emplace_back("--");
    arguments.push_back(request.File);
    return arguments;
}

} // namespace zel
