#include "common/Translation.h"

#include <QCoreApplication>
#include <QTranslator>

#include <cstdlib>

namespace kalvo {

std::string Tr(const char* context, const char* source)
{
    return QCoreApplication::translate(context, source).toStdString();
}

std::string TrEn(const char* context, const char* source)
{
    return Tr(context, source); // the same lookup; the name only tells lupdate which file the text goes to
}

std::string Fill(std::string_view text, std::initializer_list<std::string_view> values)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // %1 to %9: no text of the program has more values than that.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
            if (n < values.size()) {
                out += values.begin()[n];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string ProgramLanguage()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return std::string_view(value).starts_with("en") ? "en" : "ru";
    }
    return "ru";
}

std::string TranslationFile(const std::string& language)
{
    return ":/translations/kalvorec_" + language + ".qm";
}

bool LoadTranslations(QCoreApplication& app, const std::string& language)
{
    // Owned by the application, so it lives as long as the texts it gives.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QString::fromStdString(TranslationFile(language)))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace kalvo
