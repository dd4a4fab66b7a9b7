#include "app/title_combo_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>

#include "app/title_combo.h"

namespace sorvane {
namespace {

// What screen readers are told of the drop-down: its name (from its label, "Saved Titles"),
// as its value the title it shows, bounded, and as its description the whole title where the
// value cuts it short (else none: a reader that speaks both would say the title twice). Qt's
// own interface answers with the current item's whole text, which is empty when the list no
// longer holds the shown title and can be a hundred megabytes long, and falls back on the
// tooltip for a description.
//
// Qt's AT-SPI bridge passes on no value of a combo box, only its text, so the shown title is
// also the drop-down's read-only text: without it a reader on Linux would hear the title only
// from a list item, and not at all once a refresh no longer lists it.
class TitleComboAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit TitleComboAccessible(TitleCombo* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // The text: the shown title, which the user cannot edit or select.
    QString text(int start, int end) const override {
        return combo()->shown_text().mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(combo()->shown_text().size()); }
    // The caret, which nothing draws, stands at one end of the text: TitleCombo moves it to
    // the other end at every change of the chosen title (see TitleCombo::show_title).
    int cursorPosition() const override { return std::min(caret_, characterCount()); }
    void setCursorPosition(int position) override {
        caret_ = std::clamp(position, 0, characterCount());
    }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return combo()->shown_text();
        }
        if (kind == QAccessible::Description) {
            return combo()->described_text();
        }
        return QAccessibleWidget::text(kind);
    }

    // The list, as Qt's own interface has it, named as the drop-down is.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        if (index != 0) {
            return nullptr;
        }
        combo()->name_list(text(QAccessible::Name));
        return QAccessible::queryAccessibleInterface(combo()->view());
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == combo()->view() ? 0 : -1;
    }

    QStringList actionNames() const override {
        return QStringList(showMenuAction()) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) {
            combo()->showPopup();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

  private:
    TitleCombo* combo() const { return static_cast<TitleCombo*>(widget()); }

    int caret_ = 0;
};

QAccessibleInterface* title_combo_accessible(const QString&, QObject* object) {
    if (auto* combo = dynamic_cast<TitleCombo*>(object)) {
        return new TitleComboAccessible(combo);
    }
    return nullptr;
}

}  // namespace

void install_title_combo_accessibility() {
    QAccessible::installFactory(title_combo_accessible);
}

}  // namespace sorvane
