#include "app/title_combo.h"

#include <QListView>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>

#include "app/title_list_model.h"

namespace sorvane {

TitleCombo::TitleCombo(QWidget* parent) : QComboBox(parent), model_(new TitleListModel(this)) {
    setEditable(false);
    // A model of one string fills far faster than the default item model on large vaults.
    setModel(model_);
    // The drop-down takes its width from the layout (the whole row), never from its titles.
    // Under the default policy every change of style or font (the theme button, for one)
    // makes Qt measure every title again for a size hint nobody uses.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(this, &QComboBox::textActivated, this, [this](const QString& title) {
        title_var_ = title;
        update();
    });
}

void TitleCombo::set_titles(const QStringList& titles) {
    const QSignalBlocker blocker(this);
    model_->set_titles(titles);
    keep_shown_title();
}

void TitleCombo::set_joined_titles(QString joined) {
    const QSignalBlocker blocker(this);
    model_->set_joined_titles(std::move(joined));
    keep_shown_title();
}

void TitleCombo::keep_shown_title() {
    // Refilling makes Qt select the first item on its own; the shown title must not change.
    setCurrentIndex(model_->find(title_var_));
    update();
}

void TitleCombo::prepare_list() {
    // A drop-down list of a few rows with a scroll bar, as Windows shows it on every platform.
    // Styles that open a menu-like popup instead (Fusion, on Linux) size it to all rows and
    // measure the width of every title first, which takes most of a second for 100 000.
    setStyleSheet(QStringLiteral("combobox-popup: 0;"));
    if (auto* list = qobject_cast<QListView*>(view())) {
        // The theme's style sheet already made Qt build the list for a menu-like popup, which
        // turns the list's scroll bar off; the drop-down list needs it.
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Every title is one line in the same font, so the list lays out one row and repeats
        // it instead of asking the delegate for the size of every row.
        list->setUniformItemSizes(true);
    }
}

void TitleCombo::showPopup() {
    // Done at the first opening rather than at construction: the list view and the style
    // sheet cost about a millisecond that start-up need not wait for.
    if (!list_prepared_) {
        list_prepared_ = true;
        prepare_list();
    }
    if (before_popup_) {
        before_popup_();
    }
    QComboBox::showPopup();
}

void TitleCombo::initStyleOption(QStyleOptionComboBox* option) const {
    QComboBox::initStyleOption(option);
    // Draws the chosen title even when the current list no longer holds it.
    option->currentText = title_var_;
}

}  // namespace sorvane
