#include "app/title_combo.h"

#include <QSignalBlocker>
#include <QStringListModel>
#include <QStyleOptionComboBox>

namespace sorvane {

TitleCombo::TitleCombo(QWidget* parent) : QComboBox(parent), model_(new QStringListModel(this)) {
    setEditable(false);
    // A string list model fills far faster than the default item model on large vaults.
    setModel(model_);
    connect(this, &QComboBox::textActivated, this, [this](const QString& title) {
        title_var_ = title;
        update();
    });
}

void TitleCombo::set_titles(const QStringList& titles) {
    // Refilling makes Qt select the first item on its own; the shown title must not change.
    const QSignalBlocker blocker(this);
    model_->setStringList(titles);
    setCurrentIndex(static_cast<int>(titles.indexOf(title_var_)));
    update();
}

void TitleCombo::showPopup() {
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
