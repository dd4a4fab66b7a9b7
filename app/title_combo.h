// The Saved Titles drop-down: read-only, and re-read from the vault just before its list opens.
#pragma once

#include <QComboBox>
#include <QStringList>
#include <functional>

namespace sorvane {

class TitleListModel;

class TitleCombo : public QComboBox {
  public:
    explicit TitleCombo(QWidget* parent = nullptr);

    // The title the drop-down shows. It changes only when the user picks an item, so a title
    // chosen earlier stays shown after a refresh that no longer lists it.
    QString title_var() const { return title_var_; }

    // Replaces the list and keeps the shown title.
    void set_titles(const QStringList& titles);
    // The same, from every title followed by a line end, in one string.
    void set_joined_titles(QString joined);

    // Runs just before the list opens, by mouse or keyboard.
    void set_before_popup(std::function<void()> before_popup) {
        before_popup_ = std::move(before_popup);
    }

    void showPopup() override;

  protected:
    void initStyleOption(QStyleOptionComboBox* option) const override;

  private:
    void prepare_list();

    QString title_var_;
    void keep_shown_title();

    TitleListModel* model_;
    std::function<void()> before_popup_;
    bool list_prepared_ = false;
};

}  // namespace sorvane
