// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "ZELVersion.h"
#include "platform/Paths.h"
#include <queue>
