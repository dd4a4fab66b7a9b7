// The Saved Titles drop-down: read-only, and re-read from the vault just before its list opens.
#pragma once

#include <QComboBox>
#include <functional>
#include <string>

namespace sorvane {

class TitleListModel;

class TitleCombo : public QComboBox {
  public:
    explicit TitleCombo(QWidget* parent = nullptr);

    // The title the drop-down shows. It changes only when the user picks an item, so a title
    // chosen earlier stays shown after a refresh that no longer lists it.
    QString title_var() const { return title_var_; }

    // What the drop-down shows of title_var: display_title(title_var()).
    QString shown_text() const { return shown_text_; }

    // What a screen reader's description of the drop-down adds: described_title(title_var()).
    QString described_text() const { return described_text_; }

    // The text the closed box draws: shown_text() cut at the box's edge with "…".
    QString label_text() const;

    // The title of the list's row `row`, whole, as stored; the list itself shows only its
    // display text.
    QString listed_title(int row) const;
    // The first row whose title is exactly `title`, or -1.
    int listed_row(const QString& title) const;

    // Replaces the list with every title of `joined` (UTF-8, each followed by a line end) and
    // keeps the shown title.
    void set_joined_titles(std::string joined);

    // Runs just before the list opens, by mouse or keyboard.
    void set_before_popup(std::function<void()> before_popup) {
        before_popup_ = std::move(before_popup);
    }

    void showPopup() override;
    void hidePopup() override;

    // Gives the list `name` for screen readers: Qt gives an item view none of its own, and an
    // empty list would be announced as nothing at all.
    void name_list(const QString& name) const;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void initStyleOption(QStyleOptionComboBox* option) const override;

  private:
    QString label_text(const QStyleOptionComboBox& option) const;
    void prepare_list();
    void show_title(const QString& title);
    void move_text_caret();
    void keep_shown_title();
    void forget_list_row();

    QString title_var_;
    // display_title(title_var_), kept so that a paint never touches the whole title.
    QString shown_text_;
    QString described_text_;
    TitleListModel* model_;
    std::function<void()> before_popup_;
    bool list_prepared_ = false;
};

}  // namespace sorvane
