// Moving text between Qt's UTF-16 strings and the vault's UTF-8 bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <span>
#include <string>
#include <string_view>

#include "vault/secret_bytes.h"

namespace sorvane {

inline std::string to_utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Wipes the characters of `text` when nothing else shares them: a text a widget still shares
// (QLineEdit::text()) is the widget's own.
inline void wipe_unshared(QString& text) {
    if (text.isDetached()) {
        secure_wipe(std::span(reinterpret_cast<unsigned char*>(text.data()),
                              static_cast<std::size_t>(text.size()) * sizeof(QChar)));
    }
}

// The UTF-8 bytes of a secret (the master key, a note). The conversion's buffer is wiped
// too, and so is `text` when this holds its only reference.
inline SecretBytes secret_utf8(QString text) {
    struct WipedOnExit {
        QString& text;
        QByteArray utf8;
        ~WipedOnExit() {
            secure_wipe(std::span(reinterpret_cast<unsigned char*>(utf8.data()),
                                  static_cast<std::size_t>(utf8.size())));
            wipe_unshared(text);
        }
    } converted{text, text.toUtf8()};
    return SecretBytes::copy_of(std::string_view(converted.utf8.constData(),
                                                 static_cast<std::size_t>(converted.utf8.size())));
}

// QString::fromUtf8 drops a leading U+FEFF as a byte-order mark; at the start of a title or a
// note it is a character the user typed, and must come back with the rest.
inline QString from_utf8(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                     QStringDecoder::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace sorvane
