#pragma once
// Qt's own words (the buttons of message boxes, the file and folder dialogs)
// in the window's language (D94): without them a Russian window asked its
// questions with "Yes" and "No".

#include <QString>

class QCoreApplication;

namespace kalvo {

// Loads Qt's translations for the language (Debian's qt6-translations-l10n);
// false, with Qt's own English left, when they are not installed.
bool LoadQtTranslations(QCoreApplication& app, const QString& language);

} // namespace kalvo
