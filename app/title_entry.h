// The New Title field: a title is one line, so what is pasted into it is made one line.
#pragma once

#include <QClipboard>
#include <QLineEdit>

namespace sorvane {

// `text` with each line break (LF, CR LF, CR, VT, FF, U+001C..U+001E, U+0085, U+2028, U+2029:
// every line boundary of the vault's text rules) turned into one space, as browsers do with a
// paste into a single-line field.
QString one_line(const QString& text);

// A QLineEdit whose pastes (Ctrl+V, Shift+Insert, the context menu's Paste, the X11 selection
// with the middle button, and a drop) go in as one_line of the pasted text, so the field shows
// what Save stores. Typed text goes in as Qt has it; the Save action refuses a title that
// still spans lines. No length limit: Qt's default of 32,767 characters would cut a longer
// paste without a word.
class TitleEntry final : public QLineEdit {
  public:
    explicit TitleEntry(QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void paste_one_line(QClipboard::Mode mode);
};

}  // namespace sorvane
