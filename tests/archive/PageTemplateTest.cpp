// D109: a page's asset filled: texts escaped where they go in, the pages' own
// markup as it is, nothing filled twice, a missing value a fault.
#include "archive/PageTemplate.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kalvo {
namespace {

TEST(PageTemplate, TextsAreEscapedMarkupIsNotAndNothingIsFilledTwice)
{
    const std::string page = FillPage(R"(<h1 title="{{title}}">{{title}}</h1>{{nav}}<p>{{note}}</p>)",
                                      {{"title", PageText("Радио \"1\" <b>&</b> 'x'")},
                                       {"nav", PageMarkup("<nav><a href=\"/\">x</a></nav>")},
                                       {"note", PageText("{{title}}")}});
    EXPECT_EQ(page, "<h1 title=\"Радио &quot;1&quot; &lt;b&gt;&amp;&lt;/b&gt; &#39;x&#39;\">"
                    "Радио &quot;1&quot; &lt;b&gt;&amp;&lt;/b&gt; &#39;x&#39;</h1>"
                    "<nav><a href=\"/\">x</a></nav><p>{{title}}</p>");
    EXPECT_THROW(FillPage("<p>{{missing}}</p>", {{"title", PageText("x")}}), std::logic_error);
    EXPECT_THROW(FillPage("<p>{{open</p>", {}), std::logic_error);
}

} // namespace
} // namespace kalvo
