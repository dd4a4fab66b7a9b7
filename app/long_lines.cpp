#include "app/long_lines.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <algorithm>
#include <vector>

namespace sorvane {
namespace {

constexpr int SOFT_BREAK_PROPERTY = QTextFormat::UserProperty + 1;

// How far back from a block's end a cut looks for a space, or for a place between two
// characters that are drawn apart.
constexpr qsizetype CUT_SEARCH = 128;

// The characters QTextCursor::insertText turns into paragraph breaks.
bool is_paragraph_end(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) ||
           c == QChar(0xFDD1);
}

// A space the text area would wrap after anyway; the no-break spaces are not.
bool is_wrapping_space(QChar c) {
    return c.isSpace() && c != QChar::Nbsp && c != QChar(0x2007) && c != QChar(0x202F) &&
           !is_paragraph_end(c) && c != QChar::LineSeparator;
}

char32_t code_point_at(const QString& text, qsizetype i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    return c.unicode();
}

// Whether the character at `i` may start a block: it is not the second half of a surrogate
// pair, nor a mark, joiner or modifier that is drawn together with the character before it.
bool may_start_block(const QString& text, qsizetype i) {
    const QChar c = text[i];
    if (c.isLowSurrogate() || c == QChar(0x200D) || text[i - 1] == QChar(0x200D)) {
        return false;
    }
    const char32_t code = code_point_at(text, i);
    const bool skin_tone = code >= 0x1F3FB && code <= 0x1F3FF;
    const bool tag = code >= 0xE0020 && code <= 0xE007F;
    return !QChar::isMark(code) && !skin_tone && !tag;
}

// Where to cut a run that starts at `from` (before the text when the block already holds text
// before it) and is longer than LONG_LINE: at or after `lowest`, at most at `text`'s end.
qsizetype cut_position(const QString& text, qsizetype from, qsizetype lowest) {
    const qsizetype limit = from + LONG_LINE;
    if (limit <= lowest) {
        return lowest;
    }
    if (limit >= text.size()) {
        return text.size();
    }
    const qsizetype floor = std::max(limit - CUT_SEARCH, lowest);
    for (qsizetype i = limit; i > floor; --i) {
        if (is_wrapping_space(text[i - 1])) {
            return i;
        }
    }
    for (qsizetype i = limit; i > floor; --i) {
        if (i > 0 && may_start_block(text, i)) {
            return i;
        }
    }
    return text[limit].isLowSurrogate() && limit - 1 > lowest ? limit - 1 : limit;
}

// The offsets in `text` before which a soft break goes, when it is inserted into a block with
// `before` characters before the cursor and `after` after it: the first line of `text`
// continues the one, the last line is continued by the other.
std::vector<qsizetype> soft_break_offsets(const QString& text, qsizetype before, qsizetype after) {
    std::vector<qsizetype> cuts;
    const qsizetype size = text.size();
    qsizetype line_start = -before;
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && !is_paragraph_end(text[i])) {
            continue;
        }
        const qsizetype lowest = std::max<qsizetype>(line_start, 0);
        const qsizetype end = i == size ? i + after : i;
        for (qsizetype from = line_start; end - from > LONG_LINE && from < size;) {
            from = cut_position(text, from, cuts.empty() ? lowest : std::max(lowest, cuts.back()));
            if (!cuts.empty() && cuts.back() == from) {
                break;
            }
            cuts.push_back(from);
        }
        line_start = i + 1;
    }
    return cuts;
}

// The document offsets of the separators of soft breaks from `from` to `to`, in order.
std::vector<qsizetype> soft_break_separators(const QTextDocument& document, int from, int to) {
    std::vector<qsizetype> separators;
    bool any_soft_format = false;
    for (const QTextFormat& format : document.allFormats()) {
        any_soft_format = any_soft_format || format.hasProperty(SOFT_BREAK_PROPERTY);
    }
    if (!any_soft_format) {
        return separators;
    }
    for (QTextBlock block = document.findBlock(from).next();
         block.isValid() && block.position() <= to; block = block.next()) {
        if (is_soft_break(block.charFormat())) {
            separators.push_back(block.position() - 1);
        }
    }
    return separators;
}

// `text`, which starts at document offset `offset`, without the separators at `separators`,
// and with every other paragraph break a line end.
QString drop_separators(const QString& text, qsizetype offset,
                        const std::vector<qsizetype>& separators) {
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    for (const qsizetype separator : separators) {
        const qsizetype at = separator - offset;
        if (at < from || at >= text.size()) {
            continue;
        }
        result.append(QStringView(text).sliced(from, at - from));
        from = at + 1;
    }
    result.append(QStringView(text).sliced(from));
    result.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return result;
}

class SoftBreakKeys : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* edit = qobject_cast<QPlainTextEdit*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool backspace = key->key() == Qt::Key_Backspace;
        if (edit == nullptr || edit->isReadOnly() || (!backspace && key->key() != Qt::Key_Delete) ||
            key->modifiers() != Qt::NoModifier) {
            return false;
        }
        QTextCursor cursor = edit->textCursor();
        if (cursor.hasSelection()) {
            return false;
        }
        const QTextBlock block = cursor.block();
        if (backspace) {
            if (!cursor.atBlockStart() || block.blockNumber() == 0 ||
                !is_soft_break(block.charFormat())) {
                return false;
            }
            cursor.setPosition(block.position() - 1);
            cursor.deletePreviousChar();
        } else {
            const QTextBlock next = block.next();
            if (!cursor.atBlockEnd() || !next.isValid() || !is_soft_break(next.charFormat())) {
                return false;
            }
            cursor.setPosition(next.position());
            cursor.deleteChar();
            cursor.setPosition(next.position() - 1);
        }
        edit->setTextCursor(cursor);
        return true;
    }
};

}  // namespace

void delete_across_soft_breaks(QPlainTextEdit* edit) {
    edit->installEventFilter(new SoftBreakKeys(edit));
}

void insert_cutting_long_lines(QTextCursor& cursor, const QString& text) {
    const QTextBlock block = cursor.document()->findBlock(cursor.selectionStart());
    const QTextBlock last = cursor.document()->findBlock(cursor.selectionEnd());
    const std::vector<qsizetype> cuts =
        soft_break_offsets(text, cursor.selectionStart() - block.position(),
                           last.position() + last.length() - 1 - cursor.selectionEnd());
    if (cuts.empty()) {
        cursor.insertText(text);
        return;
    }
    QTextCharFormat format = cursor.charFormat();
    format.clearProperty(QTextFormat::ObjectType);
    clear_soft_break(format);
    QTextCharFormat soft_break = format;
    soft_break.setProperty(SOFT_BREAK_PROPERTY, true);

    // One edit: Qt then lays out only the blocks it shows, and one undo takes it all back.
    cursor.beginEditBlock();
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        cursor.insertText(text.sliced(from, cut - from), format);
        cursor.insertBlock(cursor.blockFormat(), soft_break);
        from = cut;
    }
    cursor.insertText(text.sliced(from), format);
    cursor.endEditBlock();
}

bool is_soft_break(const QTextCharFormat& format) {
    return format.boolProperty(SOFT_BREAK_PROPERTY);
}

void clear_soft_break(QTextCharFormat& format) {
    format.clearProperty(SOFT_BREAK_PROPERTY);
}

QString text_without_soft_breaks(const QTextDocument& document) {
    const QString raw = document.toRawText();
    return drop_separators(raw, 0,
                           soft_break_separators(document, 0, static_cast<int>(raw.size())));
}

QString selection_without_soft_breaks(const QTextCursor& cursor) {
    if (!cursor.hasSelection() || cursor.document() == nullptr) {
        return {};
    }
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const std::vector<qsizetype> separators = soft_break_separators(*cursor.document(), start, end);
    bool crosses = false;
    for (const qsizetype separator : separators) {
        crosses = crosses || (separator >= start && separator < end);
    }
    if (!crosses) {
        return {};
    }
    return drop_separators(cursor.selectedText(), start, separators);
}

}  // namespace sorvane
