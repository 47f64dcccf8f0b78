// The terminal's palette index for each of the PC's sixteen colours: the renderer
// sends PC colour c as index kTerminalColour[c] (the PC numbers red and blue the other
// way round).
#pragma once

inline constexpr int kTerminalColour[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The same colours as the VGA palette has them, 0xRRGGBB, by PC colour number: what a
// terminal that shows any colour is sent.
inline constexpr long kVgaColour[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
