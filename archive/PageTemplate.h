#pragma once
// D109: a page's HTML from its asset: every {{name}} in it becomes its value.
// A text is escaped for HTML as it goes in; only markup that the pages made
// themselves (a fragment, a style, a script, JSON written for a script) goes
// in as it is, and says so.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvo {

struct PageValue {
    std::string Value;
    bool Markup = false;
};

// A text, escaped where it goes in.
inline PageValue PageText(std::string text)
{
    return {std::move(text), false};
}
// Markup the pages made themselves, in as it is.
inline PageValue PageMarkup(std::string html)
{
    return {std::move(html), true};
}

// The asset with each {{name}} filled; a name the values lack is a fault of
// the program, thrown as std::logic_error.
std::string FillPage(std::string_view asset, const std::vector<std::pair<std::string_view, PageValue>>& values);

// &, <, >, " and ' as entities.
std::string HtmlText(const std::string& text);

} // namespace kalvo
