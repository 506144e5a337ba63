// SPDX-License-Identifier: GPL-3.0-or-later
// zelinidoc: writes the reference page zel.ini(5) from the key table (a build step; not
// installed). usage: zelinidoc VERSION OUTPUT
#include "config/ConfigReference.h"

#include <cstdio>
#include <fstream>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zelinidoc VERSION OUTPUT\n");
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << zel::iniReferencePage(argv[1]);
    out.close();
    if (!out) {
        std::fprintf(stderr, "zelinidoc: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
