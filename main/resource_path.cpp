/*
 * Probes for an embedded icons folder on each call and prefixes the relative path with either the
 * resource root or the working directory.
 */
#include "main/resource_path.h"

#include <QDir>
#include <QFileInfo>

namespace sorvane {

QString resource_path(const QString& relative_path) {
    const QString embedded = QStringLiteral(":/");
    const QString base = QFileInfo(embedded + QStringLiteral("icons")).isDir()
                             ? embedded
                             : QDir::currentPath() + QLatin1Char('/');
    return base + relative_path;
}

}  // namespace sorvane
