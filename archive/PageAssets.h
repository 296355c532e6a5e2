#pragma once
// D109: the archive's pages as files of their own, built into the program:
// the day page's script (DayPage.js), the style of every page (Archive.css),
// the head every page shares (PageHead.html), the bodies of the day page
// (DayPage.html), the days page (DaysPage.html), the stations page
// (StationsPage.html) and a refusal (ErrorPage.html), and the parts they share:
// the form to go to a moment (GoToForm.html) and a day's health
// (DayHealth.html). The HTML is filled by FillPage (archive/PageTemplate.h).

namespace kalvo {

extern const char* const DayPageScript;
extern const char* const ArchiveStyle;
extern const char* const PageHead;
extern const char* const DayPageBody;
extern const char* const DaysPageBody;
extern const char* const StationsPageBody;
extern const char* const ErrorPageBody;
extern const char* const GoToFormPart;
extern const char* const DayHealthPart;

} // namespace kalvo
