#include "app/secret_mime_data.h"

#include <QByteArray>
#include <QMimeData>

namespace sorvane {

QMimeData* secret_mime_data(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
#ifdef Q_OS_WIN
    // Any data excludes; a DWORD 0 in the other two says no.
    const QByteArray dword_zero(4, '\0');
    data->setData(QStringLiteral("ExcludeClipboardContentFromMonitorProcessing"), dword_zero);
    data->setData(QStringLiteral("CanIncludeInClipboardHistory"), dword_zero);
    data->setData(QStringLiteral("CanUploadToCloudClipboard"), dword_zero);
#else
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
#endif
    return data;
}

}  // namespace sorvane
