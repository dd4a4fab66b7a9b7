#include "app/document_wipe.h"

#include <QString>
#include <QTextDocument>
// Qt's own header: the document's store is reachable nowhere else.
#include <QtGui/private/qtextdocument_p.h>

#include <span>

#include "vault/secure_wipe.h"

namespace sorvane {

void wipe_document_text(QTextDocument& document) {
    QTextDocumentPrivate* const inside = QTextDocumentPrivate::get(&document);
    if (inside == nullptr) {
        return;
    }
    // A copy that shares the store's characters; writing through it writes the store itself.
    const QString store = inside->buffer();
    auto* const characters = const_cast<QChar*>(store.constData());
    secure_wipe(std::span(reinterpret_cast<unsigned char*>(characters),
                          static_cast<std::size_t>(store.size()) * sizeof(QChar)));
}

}  // namespace sorvane
