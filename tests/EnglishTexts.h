#pragma once
// The program's English words for the length of a test, as LANG=en_* gives
// them to the program.

#include "common/Translation.h"

#include <QCoreApplication>
#include <QTranslator>

namespace kalvo::test {

class EnglishTexts {
public:
    EnglishTexts()
    {
        loaded_ = translator_.load(QString::fromStdString(TranslationFile("en")));
        QCoreApplication::installTranslator(&translator_);
    }
    ~EnglishTexts() { QCoreApplication::removeTranslator(&translator_); }
    EnglishTexts(const EnglishTexts&) = delete;
    EnglishTexts& operator=(const EnglishTexts&) = delete;
    bool Loaded() const { return loaded_; }

private:
    QTranslator translator_;
    bool loaded_ = false;
};

// True when the text holds a Cyrillic letter: a Russian word left in English.
inline bool HasCyrillic(const std::string& text)
{
    // UTF-8 of U+0400..U+04FF starts with 0xD0..0xD3.
    for (unsigned char c : text)
        if (c >= 0xD0 && c <= 0xD3)
            return true;
    return false;
}

} // namespace kalvo::test
