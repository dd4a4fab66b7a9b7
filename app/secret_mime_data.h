// What a copy or cut out of the note area puts on the clipboard.
#pragma once

#include <QString>

class QMimeData;

namespace sorvane {

// The copied text as plain text, every character, marked the way password managers mark
// theirs, so that clipboard history, cloud clipboards and clipboard managers leave it out:
// - Windows 10 and later: the registered formats ExcludeClipboardContentFromMonitorProcessing,
//   and CanIncludeInClipboardHistory and CanUploadToCloudClipboard holding a DWORD 0 (Qt's
//   Windows platform puts a mime type it has no converter for on the clipboard as a registered
//   format of the same name, its bytes as they are);
// - elsewhere: x-kde-passwordManagerHint = "secret", which KDE's Klipper and the clipboard
//   managers that follow it honour.
// Nothing clears the clipboard later: the copy is the user's.
QMimeData* secret_mime_data(const QString& text);

}  // namespace sorvane
