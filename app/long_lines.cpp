#include "app/long_lines.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <algorithm>
#include <vector>

#include "app/utf8_text.h"

namespace sorvane {
namespace {

// The character format property that holds a separator's LineEnd.
constexpr int LINE_END_PROPERTY = QTextFormat::UserProperty + 1;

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

// A block separator's form: how the break before a block reads in the note.
enum class LineEnd : int {
    line_feed = 0,  // no mark: a LF typed or pasted
    soft,           // a cut of a long line, no part of the note
    carriage_return,
    cr_lf,
    paragraph_separator,
    frame_start,  // U+FDD0
    frame_end,    // U+FDD1
};

QStringView line_end_text(LineEnd end) {
    static constexpr char16_t texts[][3] = {u"\n",     u"",       u"\r",    u"\r\n",
                                            u"\u2029", u"\uFDD0", u"\uFDD1"};
    return QStringView(texts[static_cast<int>(end)]);
}

LineEnd line_end_of(const QTextFormat& format) {
    return static_cast<LineEnd>(format.intProperty(LINE_END_PROPERTY));
}

// The separator's format of a break of form `end`, given the format of the text around it.
QTextCharFormat separator_format(QTextCharFormat format, LineEnd end) {
    if (end == LineEnd::line_feed) {
        format.clearProperty(LINE_END_PROPERTY);
    } else {
        format.setProperty(LINE_END_PROPERTY, static_cast<int>(end));
    }
    return format;
}

// A break of the inserted text that gets a separator of its own, `length` characters at `at`
// (none for a soft break).
struct MarkedBreak {
    qsizetype at;
    qsizetype length;
    LineEnd form;
};

// The line end that starts at `i` in `text`, with its length; length 0 where there is none.
MarkedBreak line_end_at(const QString& text, qsizetype i) {
    switch (text[i].unicode()) {
        case u'\n':
            return {i, 1, LineEnd::line_feed};
        case u'\r':
            return i + 1 < text.size() && text[i + 1] == u'\n'
                       ? MarkedBreak{i, 2, LineEnd::cr_lf}
                       : MarkedBreak{i, 1, LineEnd::carriage_return};
        case QChar::ParagraphSeparator:
            return {i, 1, LineEnd::paragraph_separator};
        case 0xFDD0:
            return {i, 1, LineEnd::frame_start};
        case 0xFDD1:
            return {i, 1, LineEnd::frame_end};
        default:
            return {i, 0, LineEnd::line_feed};
    }
}

// Appends the soft breaks of the line from `line_start` to `line_end` of `text` (the line may
// start before the text and end after it, in the block the text goes into).
void add_soft_breaks(const QString& text, qsizetype line_start, qsizetype line_end,
                     std::vector<MarkedBreak>& breaks) {
    const qsizetype lowest = std::max<qsizetype>(line_start, 0);
    qsizetype last_cut = -1;
    for (qsizetype from = line_start; line_end - from > LONG_LINE && from < text.size();) {
        from = cut_position(text, from, std::max(lowest, last_cut));
        if (from == last_cut) {
            break;
        }
        breaks.push_back({from, 0, LineEnd::soft});
        last_cut = from;
    }
}

// The breaks of `text` that are not a plain LF, in order, when it is inserted into a block with
// `before` characters before the cursor and `after` after it: the first line of `text`
// continues the one, the last line is continued by the other.
std::vector<MarkedBreak> marked_breaks(const QString& text, qsizetype before, qsizetype after) {
    std::vector<MarkedBreak> breaks;
    const qsizetype size = text.size();
    qsizetype line_start = -before;
    for (qsizetype i = 0; i < size;) {
        const MarkedBreak end = line_end_at(text, i);
        if (end.length == 0) {
            ++i;
            continue;
        }
        add_soft_breaks(text, line_start, i, breaks);
        if (end.form != LineEnd::line_feed) {
            breaks.push_back(end);
        }
        i += end.length;
        line_start = i;
    }
    add_soft_breaks(text, line_start, size + after, breaks);
    return breaks;
}

// A separator in the document that does not read as a LF.
struct MarkedSeparator {
    qsizetype position;
    LineEnd form;
};

// The marked separators from document position `from` to `to`, in order.
std::vector<MarkedSeparator> marked_separators(const QTextDocument& document, int from, int to) {
    std::vector<MarkedSeparator> separators;
    // The form of each character format in the document, by its index: most documents have none
    // marked, and blocks are looked up by their format's index.
    std::vector<LineEnd> form_of_format;
    const QList<QTextFormat> formats = document.allFormats();
    for (qsizetype i = 0; i < formats.size(); ++i) {
        const LineEnd form = line_end_of(formats[i]);
        if (form != LineEnd::line_feed) {
            form_of_format.resize(static_cast<std::size_t>(formats.size()), LineEnd::line_feed);
            form_of_format[static_cast<std::size_t>(i)] = form;
        }
    }
    if (form_of_format.empty()) {
        return separators;
    }
    for (QTextBlock block = document.findBlock(from).next();
         block.isValid() && block.position() <= to; block = block.next()) {
        const auto index = static_cast<std::size_t>(block.charFormatIndex());
        if (index < form_of_format.size() && form_of_format[index] != LineEnd::line_feed) {
            separators.push_back({block.position() - 1, form_of_format[index]});
        }
    }
    return separators;
}

// Appends `raw` text of the document, with every separator a LF.
void append_with_line_feeds(QString& out, QStringView raw) {
    const qsizetype start = out.size();
    out.append(raw);
    QChar* const appended = out.data() + start;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (appended[i] == QChar::ParagraphSeparator) {
            appended[i] = QLatin1Char('\n');
        }
    }
}

// The note's text of `raw`, the document's text from position `offset` on, whose marked
// separators are `separators`.
QString exact_text(QStringView raw, qsizetype offset,
                   const std::vector<MarkedSeparator>& separators) {
    QString text;
    text.reserve(raw.size() + static_cast<qsizetype>(separators.size()));
    qsizetype from = 0;
    for (const MarkedSeparator& separator : separators) {
        const qsizetype at = separator.position - offset;
        if (at < from || at >= raw.size()) {
            continue;
        }
        append_with_line_feeds(text, raw.sliced(from, at - from));
        text.append(line_end_text(separator.form));
        from = at + 1;
    }
    append_with_line_feeds(text, raw.sliced(from));
    return text;
}

// Inserts `piece`, a copy of part of a note made for the insertion, and wipes it: the document
// keeps a copy of its own.
void insert_copied(QTextCursor& cursor, QString piece, const QTextCharFormat& format) {
    cursor.insertText(piece, format);
    wipe_unshared(piece);
}

// How many characters more (or fewer) than its one separator a marked break takes in the note.
qsizetype extra_length(LineEnd form) {
    return line_end_text(form).size() - 1;
}

}  // namespace

void insert_note_text(QTextCursor& cursor, const QString& text) {
    const QTextBlock block = cursor.document()->findBlock(cursor.selectionStart());
    const QTextBlock last = cursor.document()->findBlock(cursor.selectionEnd());
    const std::vector<MarkedBreak> breaks =
        marked_breaks(text, cursor.selectionStart() - block.position(),
                      last.position() + last.length() - 1 - cursor.selectionEnd());
    QTextCharFormat format = cursor.charFormat();
    format.clearProperty(QTextFormat::ObjectType);
    format = separator_format(format, LineEnd::line_feed);
    if (breaks.empty()) {
        cursor.insertText(text, format);  // every break in it a LF
        return;
    }
    // One edit: Qt then lays out only the blocks it shows, and one undo takes it all back.
    cursor.beginEditBlock();
    qsizetype from = 0;
    for (const MarkedBreak& line_end : breaks) {
        insert_copied(cursor, text.sliced(from, line_end.at - from), format);
        cursor.insertBlock(cursor.blockFormat(), separator_format(format, line_end.form));
        from = line_end.at + line_end.length;
    }
    insert_copied(cursor, text.sliced(from), format);
    cursor.endEditBlock();
}

QString note_text(const QTextDocument& document) {
    QString raw = document.toRawText();
    const std::vector<MarkedSeparator> separators =
        marked_separators(document, 0, static_cast<int>(raw.size()));
    if (separators.empty()) {
        raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return raw;
    }
    return exact_text(raw, 0, separators);
}

QString selected_note_text(const QTextCursor& cursor) {
    if (!cursor.hasSelection() || cursor.document() == nullptr) {
        return {};
    }
    const int start = cursor.selectionStart();
    return exact_text(cursor.selectedText(), start,
                      marked_separators(*cursor.document(), start, cursor.selectionEnd()));
}

qsizetype note_offset(const QTextDocument& document, int position) {
    qsizetype offset = position;
    for (const MarkedSeparator& separator : marked_separators(document, 0, position)) {
        if (separator.position < position) {
            offset += extra_length(separator.form);
        }
    }
    return offset;
}

int document_position(const QTextDocument& document, qsizetype offset) {
    const int end = document.characterCount() - 1;
    qsizetype extra = 0;  // what the breaks before add to the note's offsets
    for (const MarkedSeparator& separator : marked_separators(document, 0, end)) {
        const qsizetype break_offset = separator.position + extra;
        if (offset <= break_offset) {
            break;
        }
        if (offset < break_offset + line_end_text(separator.form).size()) {
            return static_cast<int>(separator.position);
        }
        extra += extra_length(separator.form);
    }
    return static_cast<int>(std::clamp<qsizetype>(offset - extra, 0, end));
}

bool is_soft_break(const QTextBlock& block) {
    return block.blockNumber() > 0 && line_end_of(block.charFormat()) == LineEnd::soft;
}

bool edit_at_line_breaks(QTextCursor& cursor, const QKeyEvent& key) {
    if (key.matches(QKeySequence::InsertParagraphSeparator)) {
        const QTextCharFormat format = cursor.charFormat();
        if (line_end_of(format) == LineEnd::line_feed) {
            return false;  // Qt's own Return gives the same
        }
        cursor.insertBlock(cursor.blockFormat(), separator_format(format, LineEnd::line_feed));
        return true;
    }
    const bool backspace = key.key() == Qt::Key_Backspace;
    if ((!backspace && key.key() != Qt::Key_Delete) || key.modifiers() != Qt::NoModifier ||
        cursor.hasSelection()) {
        return false;
    }
    const QTextBlock block = cursor.block();
    if (backspace) {
        if (!cursor.atBlockStart() || !is_soft_break(block)) {
            return false;
        }
        cursor.setPosition(block.position() - 1);
        cursor.deletePreviousChar();
        return true;
    }
    const QTextBlock next = block.next();
    if (!cursor.atBlockEnd() || !next.isValid() || !is_soft_break(next)) {
        return false;
    }
    cursor.setPosition(next.position());
    cursor.deleteChar();
    cursor.setPosition(next.position() - 1);
    return true;
}

}  // namespace sorvane
