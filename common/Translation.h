#pragma once
// The program's words in the user's language (D95), chosen by the locale
// (LANG=en_* and the like) through Qt's translation tools. The window's,
// journal's, log's and archive's texts are written in Russian, the program's
// own language, and translated to English (translations/kalvorec_en.ts); the
// command line's messages are written in English and translated to Russian
// (translations/kalvorec_ru.ts). lupdate finds each text by its Tr or TrEn call.

#include <initializer_list>
#include <string>
#include <string_view>

class QCoreApplication;

namespace kalvo {

// The text in the loaded language, or the text itself when none is loaded.
// Safe from any thread.
std::string Tr(const char* context, const char* source);

// A message of the command line and the server, written in English in the
// code and translated to Russian in translations/kalvorec_ru.ts; otherwise as
// Tr.
std::string TrEn(const char* context, const char* source);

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

// Installs the program's translations for the language on the application:
// English for the texts written in Russian, Russian for those written in
// English. False when they are missing from the build.
bool LoadTranslations(QCoreApplication& app, const std::string& language);

} // namespace kalvo
