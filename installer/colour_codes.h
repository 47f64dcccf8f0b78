// The installer's colour codes: the editor's without "b".
#pragma once

#include "console/colour_writer.h"

inline constexpr ColourCodeTable kInstallerColourCodes = MakeColourCodeTable({
    {'1', 1},
    {'2', 2},
    {'3', 3},
    {'4', 4},
    {'5', 5},
    {'6', 6},
    {'7', 7},
    {'8', 8},
    {'9', 9},
    {'0', 10},
    {'!', 11},
    {'@', 12},
    {'#', 13},
    {'$', 14},
    {'%', 15},
    {'*', 28},  // light red, blinking
});
