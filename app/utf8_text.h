// Moving text between Qt's UTF-16 strings and the vault's UTF-8 bytes.
#pragma once

#include <QString>
#include <QStringDecoder>
#include <string>
#include <string_view>

namespace sorvane {

inline std::string to_utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// QString::fromUtf8 drops a leading U+FEFF as a byte-order mark; at the start of a title or a
// note it is a character the user typed, and must come back with the rest.
inline QString from_utf8(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                     QStringDecoder::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace sorvane
