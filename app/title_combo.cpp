#include "app/title_combo.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "app/display_title.h"
#include "app/title_list_model.h"

namespace sorvane {
namespace {

// No row of the list asks to be wider than the list, so a long title is cut at the list's
// edge with "…" instead of widening every row beyond it. The rows' texts come bounded from
// the model (display_title).
class ListWideDelegate final : public QStyledItemDelegate {
  public:
    explicit ListWideDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize hint = QStyledItemDelegate::sizeHint(option, index);
        hint.setWidth(qMin(hint.width(), view_->viewport()->width()));
        return hint;
    }

    // A row's tooltip (its whole title) only where the row cuts the title short.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() == QEvent::ToolTip && !cut_short(option, index)) {
            QToolTip::hideText();
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

  private:
    bool cut_short(const QStyleOptionViewItem& row_option, const QModelIndex& index) const {
        QStyleOptionViewItem option = row_option;
        initStyleOption(&option, index);
        const QStyle* style = view_->style();
        // The style draws the text inside the text rectangle less a margin on each side.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, view_) + 1;
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view_);
        const int width = text.width() - 2 * margin;
        // A description is there only for a title that the row's text already cuts short.
        return option.fontMetrics.horizontalAdvance(option.text) > width ||
               !index.data(Qt::AccessibleDescriptionRole).toString().isEmpty();
    }

    QAbstractItemView* view_;
};

}  // namespace

TitleCombo::TitleCombo(QWidget* parent) : QComboBox(parent), model_(new TitleListModel(this)) {
    setEditable(false);
    // A model of one string fills far faster than the default item model on large vaults.
    setModel(model_);
    // The drop-down takes its width from the layout (the whole row), never from its titles.
    // Under the default policy every change of style or font (the theme button, for one)
    // makes Qt measure every title again for a size hint nobody uses.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The list shows bounded display texts; the title chosen is the one stored.
    connect(this, &QComboBox::activated, this, [this](int row) { show_title(model_->title(row)); });
}

void TitleCombo::show_title(const QString& title) {
    title_var_ = title;
    shown_text_ = display_title(title);
    described_text_ = described_title(title);
    setToolTip(tooltip_title(title));
    forget_list_row();
    QAccessibleValueChangeEvent changed(this, shown_text_);
    QAccessible::updateAccessibility(&changed);
    move_text_caret();
    update();
}

void TitleCombo::move_text_caret() {
    // Orca 43 says nothing of Qt's change of value of a closed drop-down (it looks for the
    // chosen item through an interface Qt 6.4 does not offer). It does speak the text of a
    // focused read-only text whose caret moved after an arrow key, and only when the caret's
    // offset differs from the one it last heard: the caret goes to the other end of the shown
    // title at every change, so that every change is heard.
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(this);
    QAccessibleTextInterface* text = self != nullptr ? self->textInterface() : nullptr;
    if (text == nullptr) {
        return;
    }
    text->setCursorPosition(text->cursorPosition() == 0 ? text->characterCount() : 0);
    QAccessibleTextCursorEvent moved(this, text->cursorPosition());
    QAccessible::updateAccessibility(&moved);
}

QString TitleCombo::listed_title(int row) const {
    return model_->title(row);
}

int TitleCombo::listed_row(const QString& title) const {
    return model_->find(title);
}

void TitleCombo::set_joined_titles(std::string joined) {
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
    // measure the width of every title first, slow on a large vault (docs/performance.md).
    setStyleSheet(QStringLiteral("combobox-popup: 0;"));
    // After the style sheet, whose change of style would put Qt's own delegate back.
    setItemDelegate(new ListWideDelegate(view()));
    view()->installEventFilter(this);
    if (auto* list = qobject_cast<QListView*>(view())) {
        // The theme's style sheet already made Qt build the list for a menu-like popup, which
        // turns the list's scroll bar off; the drop-down list needs it.
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Every title is one line in the same font, so the list lays out one row and repeats
        // it instead of asking the delegate for the size of every row.
        list->setUniformItemSizes(true);
        // Cut at the end, as the closed box does: titles that share their start then look
        // alike in both places, and the start is what the user reads first.
        list->setTextElideMode(Qt::ElideRight);
    }
}

void TitleCombo::name_list(const QString& name) const {
    QAbstractItemView* list = view();
    if (list->accessibleName() != name) {
        list->setAccessibleName(name);
    }
}

bool TitleCombo::eventFilter(QObject* watched, QEvent* event) {
    // Qt's list takes Enter and Space only to choose a row, so an empty list would stay open.
    if (watched == view() && event->type() == QEvent::KeyPress && count() == 0) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
            case Qt::Key_Escape:
                hidePopup();
                return true;
            default:
                break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void TitleCombo::hidePopup() {
    QComboBox::hidePopup();
    // Qt reads the row chosen from the list's current row just after this returns; then
    // show_title, or for a list closed without a choice the next turn of the event loop,
    // clears it.
    QMetaObject::invokeMethod(this, &TitleCombo::forget_list_row, Qt::QueuedConnection);
}

void TitleCombo::forget_list_row() {
    // The list's current row would otherwise go on telling screen readers that it has the
    // focus while the focus is elsewhere. Opening the list sets it again.
    if (!view()->isVisible()) {
        view()->selectionModel()->clearCurrentIndex();
    }
}

void TitleCombo::showPopup() {
    // Done at the first opening rather than at construction: start-up need not wait for the
    // list view and the style sheet.
    if (!list_prepared_) {
        list_prepared_ = true;
        prepare_list();
    }
    if (before_popup_) {
        before_popup_();
    }
    if (QAccessibleInterface* self = QAccessible::queryAccessibleInterface(this)) {
        name_list(self->text(QAccessible::Name));
    }
    if (count() > 0) {
        QComboBox::showPopup();
        return;
    }
    // Qt opens nothing for an empty list, so a click would seem lost. A blank row, there only
    // while Qt sizes and opens the list, gives an empty list one row high; the signals are
    // blocked so that neither the row nor its removal counts as a choice.
    const QSignalBlocker blocker(this);
    model_->set_blank_row(true);
    QComboBox::showPopup();
    model_->set_blank_row(false);
    setCurrentIndex(-1);
}

bool TitleCombo::event(QEvent* event) {
    // The tooltip holds the whole title: shown only where the box cuts the title short.
    if (event->type() == QEvent::ToolTip && label_text() == title_var_) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QComboBox::event(event);
}

QString TitleCombo::label_text() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return option.currentText;
}

QString TitleCombo::label_text(const QStyleOptionComboBox& option) const {
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The label is drawn one pixel in from each side of the field.
    return option.fontMetrics.elidedText(shown_text_, Qt::ElideRight, field.width() - 2);
}

void TitleCombo::initStyleOption(QStyleOptionComboBox* option) const {
    QComboBox::initStyleOption(option);
    // Draws the chosen title even when the current list no longer holds it, cut at the end
    // with "…" where the box is too narrow (Qt would clip it mid-letter).
    option->currentText = label_text(*option);
}

}  // namespace sorvane
