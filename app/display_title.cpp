#include "app/display_title.h"

#include <QStringList>

namespace sorvane {
namespace {

const QChar ELLIPSIS(0x2026);

// `text` whole when it has at most `length` characters, else cut there with "…".
QString bounded(const QString& text, qsizetype length) {
    if (text.size() <= length) {
        return text;
    }
    if (text.at(length).isLowSurrogate()) {
        --length;
    }
    return text.first(length) + ELLIPSIS;
}

// Where a line of at most `length` characters that starts at `from` ends: after its last
// space, or at `length` characters when it has none (never inside a surrogate pair).
qsizetype line_end(const QString& text, qsizetype from, qsizetype length) {
    qsizetype end = from + length;
    if (end >= text.size()) {
        return text.size();
    }
    for (qsizetype i = end; i > from; --i) {
        if (text.at(i - 1) == QLatin1Char(' ')) {
            return i;
        }
    }
    if (text.at(end).isLowSurrogate()) {
        --end;
    }
    return end;
}

}  // namespace

QString display_title(const QString& title) {
    return bounded(title, DISPLAY_TITLE_LENGTH);
}

QString tooltip_title(const QString& title) {
    const QString shown = bounded(title, WHOLE_TITLE_LENGTH);
    QStringList lines;
    for (qsizetype from = 0; from < shown.size();) {
        const qsizetype end = line_end(shown, from, TOOLTIP_LINE_LENGTH);
        lines.append(shown.mid(from, end - from));
        from = end;
    }
    return lines.join(QLatin1Char('\n'));
}

QString described_title(const QString& title) {
    if (title.size() <= DISPLAY_TITLE_LENGTH) {
        return {};
    }
    return bounded(title, WHOLE_TITLE_LENGTH);
}

std::string_view utf8_title_start(std::string_view title, qsizetype characters) {
    // Each character, and the one more that tells a cut, takes at most four bytes.
    const std::size_t enough = 4 * (static_cast<std::size_t>(characters) + 1);
    if (title.size() <= enough) {
        return title;
    }
    std::size_t cut = enough;
    while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return title.substr(0, cut);
}

}  // namespace sorvane
