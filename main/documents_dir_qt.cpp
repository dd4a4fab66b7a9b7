#include <QStandardPaths>

#include "main/locations.h"

namespace sorvane {

// XDG user folders first, then ~/Documents; empty when there is no home to go by.
std::filesystem::path get_documents_dir() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QByteArray utf8 = documents.toUtf8();
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace sorvane
