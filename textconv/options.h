// The eight yes/no conversion options and the dialogue that sets them.
#pragma once

#include <cstdint>
#include <string_view>

#include "console.h"

namespace vostrake {

class OptionsClass {
public:
    // 0 is N (off), 1 is Y (on). Options 2 to 4 form the exclusive group ^,
    // options 5 and 6 the group ^^: at most one of a group is Y.
    std::uint16_t remove_trailing = 0;         // 1
    std::uint16_t leading_to_tabs = 0;         // 2 ^
    std::uint16_t remove_leading = 1;          // 3 ^
    std::uint16_t leading_to_indent = 0;       // 4 ^
    std::uint16_t compress_to_space = 0;       // 5 ^^
    std::uint16_t compress_to_tab = 0;         // 6 ^^
    std::uint16_t hard_return_after_mark = 0;  // 7
    std::uint16_t hard_page_breaks = 0;        // 8

    explicit OptionsClass(Console& con) : con_(con) {}

    // Sets the eight options from letters Y or N (either case), option 1
    // first; false, with nothing changed, unless there are eight of them
    // and each exclusive group has at most one Y.
    bool preset(std::string_view letters);

    // Shows the settings until the user takes them (1) or quits the program (0).
    int confirm_options(const char* input_name, const char* output_name);
    // The question sequence; 0 when stopped by Q.
    int set_options();
    void show_options(const char* input_name, const char* output_name);
    // One question: 0 when the user chose to stop (Q), else 1.
    int ask_option(int number, std::uint16_t& flag);
    // Y, N, Q or carriage return (13) for the option of that number.
    int read_answer(int number, std::uint16_t current);

private:
    std::uint16_t& flag(int number);

    Console& con_;
};

}  // namespace vostrake
