#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <string_view>

namespace vcl {

// The program's texts are UTF-8.
inline QString FromUtf8(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Text from outside the program, such as a driver's exception message: UTF-8,
// as the program's own. On Windows, where much older code writes its texts in
// the ANSI code page, text that is not valid UTF-8 is read in that code page
// ("Ger\xe4t" in cp1252 is "Gerät"), not shown as replacement characters.
inline QString FromForeignText(std::string_view text)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(QByteArrayView(text.data(), qsizetype(text.size())));
#ifdef _WIN32
    if (utf8.hasError())
        return QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
#endif
    return decoded;
}

// A message as the platform's message boxes show it: ending in ".".
inline QString WithFinalStop(QString message)
{
    if (!message.isEmpty() && !message.endsWith(u'.'))
        message += u'.';
    return message;
}

} // namespace vcl
