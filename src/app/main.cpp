// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppMain.h"

int main(int argc, char **argv)
{
    // The browser window takes over here (a UiEntry) once the user interface exists; until
    // then a normal start prints the effective configuration.
    return zel::appMain(argc, argv);
}
