// The terminal's palette index for each of the PC's sixteen colours: the renderer
// sends PC colour c as index kTerminalColour[c] (the PC numbers red and blue the other
// way round).
#pragma once

inline constexpr int kTerminalColour[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
