/*
 * Fills a page's placeholders in one pass from left to right, escaping each value unless it is
 * marked as markup. Text between placeholders is copied as it stands.
 */
#include "archive/PageTemplate.h"

#include <stdexcept>

namespace kalvo {

// Each character is looked at once, so the & of an entity just written is not escaped again; bytes
// of UTF-8 sequences pass through unchanged.
std::string HtmlText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// D109: one scan of the asset; a value is never scanned again.
std::string FillPage(std::string_view asset, const std::vector<std::pair<std::string_view, PageValue>>& values)
{
    std::string out;
    out.reserve(asset.size());
    std::size_t at = 0;
    for (std::size_t open = asset.find("{{"); open != std::string_view::npos; open = asset.find("{{", at)) {
        const std::size_t close = asset.find("}}", open + 2);
        if (close == std::string_view::npos)
            throw std::logic_error("a page's asset has an unclosed {{");
        out.append(asset, at, open - at);
        const std::string_view name = asset.substr(open + 2, close - open - 2);
        const PageValue* value = nullptr;
        // The loop runs to the end, so the last of two values with the same name wins.
        for (const auto& [key, v] : values)
            if (key == name)
                value = &v;
        if (!value)
            throw std::logic_error("no value for {{" + std::string(name) + "}} in a page");
        out += value->Markup ? value->Value : HtmlText(value->Value);
        at = close + 2;
    }
    // The rest after the last placeholder, or the whole asset when it has none.
    out.append(asset, at, std::string_view::npos);
    return out;
}

} // namespace kalvo
