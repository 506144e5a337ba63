// SPDX-License-Identifier: GPL-3.0-or-later
#include "chromium/View.h"
#include "Helper.h"
#include "dialogs/Dialog.h"
#include "frame/Frame.h"
#include "platform/Paths.h"
#include <sys/stat.h>
#include <vector>
