// The shells paint the web view with the page's ground before the page draws;
// a ground that drifted from the style sheet would flash at every start.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "host/shell/page_ground.hpp"

namespace velkaro {
namespace {

std::string hex_of(GroundColour colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
    return text;
}

// The value of `--page` inside the first rule that starts with `selector`.
std::string page_colour_in(const std::string& sheet, const std::string& selector) {
    const auto rule = sheet.find(selector + " {");
    if (rule == std::string::npos) return "no rule " + selector;
    const auto end = sheet.find('}', rule);
    const auto member = sheet.find("--page:", rule);
    if (member == std::string::npos || member > end) return "no --page in " + selector;
    const auto value = sheet.find('#', member);
    return sheet.substr(value, 7);
}

TEST(PageGround, MatchesTheStyleSheetInBothThemes) {
    std::ifstream file(VELKARO_STYLE_SHEET);
    ASSERT_TRUE(file) << VELKARO_STYLE_SHEET;
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(page_colour_in(text.str(), ":root"), hex_of(page_ground(false)));
    EXPECT_EQ(page_colour_in(text.str(), ":root[data-theme='dark']"), hex_of(page_ground(true)));
}

}  // namespace
}  // namespace velkaro
