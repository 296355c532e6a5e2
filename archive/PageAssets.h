#pragma once
// D109: the archive's pages as files of their own, built into the program:
// the day page's script (DayPage.js), the style of every page (Archive.css),
// the head every page shares (PageHead.html) and the day page's body
// (DayPage.html). The HTML is filled by FillPage (archive/PageTemplate.h).

namespace kalvo {

extern const char* const DayPageScript;
extern const char* const ArchiveStyle;
extern const char* const PageHead;
extern const char* const DayPageBody;

} // namespace kalvo
