// The text area that holds the note, read and written exactly as typed.
#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QPlainTextEdit>
#include <QRect>

namespace sorvane {

class NoteEdit : public QPlainTextEdit {
  public:
    explicit NoteEdit(QWidget* parent = nullptr);

    // The note as typed, pasted or decrypted, every character (app/long_lines.h).
    QString note_text() const;

    // Replaces the whole content with `note`; what the area held before is wiped
    // (app/document_wipe.h).
    void set_note_text(const QString& note);

    // Empties the area, wiping what it held.
    void clear_note();

    // Fourteen lines high, before the layout gives it the window's spare height.
    QSize sizeHint() const override;

    // The colour the caret is drawn in. Qt has no caret colour of its own: it inverts what
    // lies under the caret, which on a dark background is not the colour the theme names.
    void set_caret_colour(const QColor& colour);

  protected:
    // A paste goes in as the clipboard's plain text; Qt would otherwise parse markdown.
    void insertFromMimeData(const QMimeData* source) override;

    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    // A copy or cut is the selected part of the note, every character (app/long_lines.h), kept
    // out of clipboard history (app/secret_mime_data.h).
    QMimeData* createMimeDataFromSelection() const override;

  private:
    // Tab types a tab here, so Ctrl+Tab and Ctrl+Shift+Tab move the focus on, as in the text
    // boxes of Windows. True when `event` was one of them.
    bool move_focus_on_ctrl_tab(QKeyEvent* event);

    // The caret: painted over the text, blinking at the platform's rate while focused.
    void paint_caret();
    void restart_caret_blink();
    void update_caret();
    QRect caret_rect() const;

    QColor caret_colour_{Qt::black};
    int caret_width_ = 1;
    bool caret_on_ = true;
    QRect painted_caret_;
    QBasicTimer caret_timer_;
};

}  // namespace sorvane
