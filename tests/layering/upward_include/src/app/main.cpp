// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/Frame.h"
#include <QApplication>
