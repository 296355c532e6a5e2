#pragma once
// The program's words in the user's language (D95). The texts in the code are
// the Russian ones, the program's own; the English ones come from
// translations/kalvorec_en.ts through Qt's translation tools, chosen by the
// locale (LANG=en_* and the like). lupdate finds every text by its Tr call.

#include <initializer_list>
#include <string>
#include <string_view>

class QCoreApplication;

namespace kalvo {

// The text in the loaded language, or the text itself when none is loaded.
// Safe from any thread.
std::string Tr(const char* context, const char* source);

// The text with %1, %2, ... replaced by the values in order (a value's own
// "%1" is left as it is). Kept apart from Tr so that lupdate sees Tr's plain
// two texts.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> values);

// "en" when the locale's messages ask for English (LC_ALL, LC_MESSAGES, LANG
// in that order, as the C library reads them), "ru" otherwise: Russian is the
// program's own language and the default, for LANG=C too.
std::string ProgramLanguage();

// Where the program's translations for a language are: a Qt resource built
// into the program.
std::string TranslationFile(const std::string& language);

// Installs the program's translations for the language (and Qt's own, for its
// dialogs) on the application. False when the program's own are missing; the
// texts then stay Russian. Nothing to load for Russian.
bool LoadTranslations(QCoreApplication& app, const std::string& language);

} // namespace kalvo
