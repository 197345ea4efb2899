// Code page 437 characters 0x80 to 0xFF as WordPerfect 5.1 characters.
#pragma once

#include <array>
#include <cstdint>

namespace vostrake {

// One character: its Unicode value, and where WordPerfect keeps it. Set 0
// is no extended character but the single document byte `number` (the hard
// space 0xA0); any other set is written as C0, number, set, C0.
struct WpChar {
    char32_t unicode;
    std::uint8_t set;
    std::uint8_t number;
};

// Indexed by the code page 437 byte less 0x80. Where a reader of the format
// finds the character in more than one place, the lowest set and then the
// lowest number it reads as that character is taken; 0xB0 to 0xDF are the
// box-drawing characters of set 3.
inline constexpr std::array<WpChar, 128> kHighChars = {{
    {0x00C7, 1, 38}, {0x00FC, 1, 71}, {0x00E9, 1, 41}, {0x00E2, 1, 29},  // 0x80
    {0x00E4, 1, 31}, {0x00E0, 1, 33}, {0x00E5, 1, 35}, {0x00E7, 1, 39},  // 0x84
    {0x00EA, 1, 43}, {0x00EB, 1, 45}, {0x00E8, 1, 47}, {0x00EF, 1, 53},  // 0x88
    {0x00EE, 1, 51}, {0x00EC, 1, 55}, {0x00C4, 1, 30}, {0x00C5, 1, 34},  // 0x8C
    {0x00C9, 1, 40}, {0x00E6, 1, 37}, {0x00C6, 1, 36}, {0x00F4, 1, 61},  // 0x90
    {0x00F6, 1, 63}, {0x00F2, 1, 65}, {0x00FB, 1, 69}, {0x00F9, 1, 73},  // 0x94
    {0x00FF, 1, 75}, {0x00D6, 1, 62}, {0x00DC, 1, 70}, {0x00A2, 4, 19},  // 0x98
    {0x00A3, 4, 11}, {0x00A5, 4, 12}, {0x20A7, 4, 13}, {0x0192, 4, 14},  // 0x9C
    {0x00E1, 1, 27}, {0x00ED, 1, 49}, {0x00F3, 1, 59}, {0x00FA, 1, 67},  // 0xA0
    {0x00F1, 1, 57}, {0x00D1, 1, 56}, {0x00AA, 4, 15}, {0x00BA, 4, 16},  // 0xA4
    {0x00BF, 4, 8}, {0x2310, 5, 16}, {0x00AC, 6, 20}, {0x00BD, 4, 17},  // 0xA8
    {0x00BC, 4, 18}, {0x00A1, 4, 7}, {0x00AB, 4, 9}, {0x00BB, 4, 10},  // 0xAC
    {0x2591, 3, 0}, {0x2592, 3, 1}, {0x2593, 3, 2}, {0x2502, 3, 9},  // 0xB0
    {0x2524, 3, 16}, {0x2561, 3, 40}, {0x2562, 3, 44}, {0x2556, 3, 35},  // 0xB4
    {0x2555, 3, 31}, {0x2563, 3, 27}, {0x2551, 3, 20}, {0x2557, 3, 22},  // 0xB8
    {0x255D, 3, 23}, {0x255C, 3, 36}, {0x255B, 3, 32}, {0x2510, 3, 11},  // 0xBC
    {0x2514, 3, 13}, {0x2534, 3, 17}, {0x252C, 3, 15}, {0x251C, 3, 14},  // 0xC0
    {0x2500, 3, 8}, {0x253C, 3, 18}, {0x255E, 3, 38}, {0x255F, 3, 42},  // 0xC4
    {0x255A, 3, 24}, {0x2554, 3, 21}, {0x2569, 3, 28}, {0x2566, 3, 26},  // 0xC8
    {0x2560, 3, 25}, {0x2550, 3, 19}, {0x256C, 3, 29}, {0x2567, 3, 45},  // 0xCC
    {0x2568, 3, 41}, {0x2564, 3, 43}, {0x2565, 3, 39}, {0x2559, 3, 37},  // 0xD0
    {0x2558, 3, 33}, {0x2552, 3, 30}, {0x2553, 3, 34}, {0x256B, 3, 46},  // 0xD4
    {0x256A, 3, 47}, {0x2518, 3, 12}, {0x250C, 3, 10}, {0x2588, 3, 3},  // 0xD8
    {0x2584, 3, 7}, {0x258C, 3, 4}, {0x2590, 3, 6}, {0x2580, 3, 5},  // 0xDC
    {0x03B1, 8, 1}, {0x00DF, 1, 23}, {0x0393, 8, 6}, {0x03C0, 8, 33},  // 0xE0
    {0x03A3, 8, 36}, {0x03C3, 8, 37}, {0x00B5, 6, 37}, {0x03C4, 8, 41},  // 0xE4
    {0x03A6, 8, 44}, {0x0398, 8, 16}, {0x03A9, 8, 50}, {0x03B4, 8, 9},  // 0xE8
    {0x221E, 6, 19}, {0x03C6, 8, 67}, {0x03B5, 8, 11}, {0x2229, 6, 16},  // 0xEC
    {0x2261, 6, 14}, {0x00B1, 6, 1}, {0x2265, 6, 3}, {0x2264, 6, 2},  // 0xF0
    {0x2320, 7, 0}, {0x2321, 7, 1}, {0x00F7, 6, 8}, {0x2248, 6, 13},  // 0xF4
    {0x00B0, 1, 14}, {0x2219, 6, 34}, {0x00B7, 1, 1}, {0x221A, 5, 14},  // 0xF8
    {0x207F, 4, 21}, {0x00B2, 4, 20}, {0x25A0, 4, 2}, {0x00A0, 0, 160},  // 0xFC
}};

inline constexpr const WpChar& high_char(std::uint8_t c) { return kHighChars[c - 0x80]; }

}  // namespace vostrake
