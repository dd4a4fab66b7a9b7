#include <QStandardPaths>
#include <QtGlobal>

#include "main/locations.h"

namespace sorvane {

// XDG user folders first, then ~/Documents; empty when there is no home to go by. Qt would take
// a missing HOME for "/" and answer "//Documents", a folder no user owns.
std::filesystem::path get_documents_dir() {
    if (qEnvironmentVariableIsEmpty("HOME")) {
        return {};
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QByteArray utf8 = documents.toUtf8();
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace sorvane
