#pragma once

#include <QString>

#include <string_view>

namespace vcl {

// The program's texts are UTF-8.
inline QString FromUtf8(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// A message as the platform's message boxes show it: ending in ".".
inline QString WithFinalStop(QString message)
{
    if (!message.isEmpty() && !message.endsWith(u'.'))
        message += u'.';
    return message;
}

} // namespace vcl
