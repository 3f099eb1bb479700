#pragma once
// Windows command lines: the quoting that CommandLineToArgvW undoes, and the
// splitting it performs. Both hosts need them: the Windows one to hand exact
// arguments to explorer.exe and reg.exe, the Linux one to turn a link's
// argument text into the argument vector of a started program.
#include <string>
#include <string_view>
#include <vector>

namespace velkaro {

// One argument encoded so that the child's argument parser gets it back
// unchanged. Empty arguments are written as "" so that they do not vanish.
std::string quote_windows_argument(std::string_view arg);

// The program name in double quotes, then each argument quoted, separated by
// single spaces.
std::string build_windows_command_line(std::string_view program,
                                       const std::vector<std::string>& args);

// Splits argument text (the part of a command line after the program name)
// by the rules of CommandLineToArgvW: white space separates, double quotes
// group, backslashes escape only before a double quote.
std::vector<std::string> split_windows_arguments(std::string_view text);

}  // namespace velkaro
