#pragma once
// The window's words in the user's language (D95), as Qt strings; lupdate
// finds each by its QTr call.

#include <QCoreApplication>
#include <QString>

namespace kalvo {

inline QString QTr(const char* context, const char* source)
{
    return QCoreApplication::translate(context, source);
}

} // namespace kalvo
