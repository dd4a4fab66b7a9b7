// Moving text between Qt's UTF-16 strings and the vault's UTF-8 bytes.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace sorvane {

inline std::string to_utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline QString from_utf8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace sorvane
