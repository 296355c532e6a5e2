#include "window/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kalvo {

bool LoadQtTranslations(QCoreApplication& app, const QString& language)
{
    // Owned by the application, so it lives as long as the texts it gives.
    auto* translator = new QTranslator(&app);
    if (!translator->load("qtbase_" + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace kalvo
