// The text area that holds the note, read and written exactly as typed.
#pragma once

#include <QPlainTextEdit>

namespace sorvane {

class NoteEdit : public QPlainTextEdit {
  public:
    explicit NoteEdit(QWidget* parent = nullptr);

    // The note as typed. toPlainText() would turn U+00A0 into a space and U+2028 into a line
    // end; the raw text keeps both, with U+2029 between paragraphs.
    QString note_text() const;

    // Replaces the whole content with `note`.
    void set_note_text(const QString& note);

    // Fourteen lines high, before the layout gives it the window's spare height.
    QSize sizeHint() const override;

  protected:
    // A paste goes in as the clipboard's plain text; Qt would otherwise parse markdown.
    void insertFromMimeData(const QMimeData* source) override;

    // A copy leaves out the soft breaks of long lines (app/long_lines.h).
    QMimeData* createMimeDataFromSelection() const override;

  private:
    // Text typed where a soft break's format would carry over gets the plain format.
    void keep_soft_break_format_out();
};

}  // namespace sorvane
