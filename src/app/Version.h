// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace zel {

// The file version 3.0.5.<build>.
std::string fileVersion();
// The version text "%d.%d%d.%d": 3.05.<build>.
std::string versionText();

} // namespace zel
