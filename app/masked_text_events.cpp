#include "app/masked_text_events.h"

#include <QAccessible>
#include <QLineEdit>

namespace sorvane {
namespace {

// Qt's own interface of a password field answers screen readers with no text, but the field
// still reports each edit with the text inserted or removed, and Qt's AT-SPI bridge passes
// that text on as it is: Orca then speaks every character of the key. The events are rewritten
// on their way from the widgets to the platform's bridge, the one place they all pass.

QAccessible::UpdateHandler next_handler = nullptr;

void mask_text_events(QAccessibleEvent* event);

// Passes `event` on to the handler installed before this one, else to the platform's bridge,
// which Qt calls only while no handler is installed. Passed on that way, a table's change of
// model makes Qt update the table's cache of cells a second time; it rebuilds the cache from
// the cells' own model indexes, so the second time changes nothing.
void pass_on(QAccessibleEvent* event) {
    if (next_handler != nullptr) {
        next_handler(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(mask_text_events);
}

QString masked(const QString& text) {
    // One mask per UTF-16 unit, so that every offset of the event stays as Qt counted it.
    return QString(text.size(), QLatin1Char('*'));
}

void mask_text_events(QAccessibleEvent* event) {
    auto* field = qobject_cast<QLineEdit*>(event->object());
    if (field == nullptr || field->echoMode() == QLineEdit::Normal) {
        pass_on(event);
        return;
    }
    const bool shows_nothing = field->echoMode() == QLineEdit::NoEcho;
    switch (event->type()) {
        case QAccessible::TextInserted: {
            if (shows_nothing) {
                return;
            }
            const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
            QAccessibleTextInsertEvent masked_event(field, inserted->changePosition(),
                                                    masked(inserted->textInserted()));
            masked_event.setCursorPosition(inserted->cursorPosition());
            pass_on(&masked_event);
            return;
        }
        case QAccessible::TextRemoved: {
            if (shows_nothing) {
                return;
            }
            const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
            QAccessibleTextRemoveEvent masked_event(field, removed->changePosition(),
                                                    masked(removed->textRemoved()));
            masked_event.setCursorPosition(removed->cursorPosition());
            pass_on(&masked_event);
            return;
        }
        case QAccessible::TextUpdated: {
            if (shows_nothing) {
                return;
            }
            const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
            QAccessibleTextUpdateEvent masked_event(field, updated->changePosition(),
                                                    masked(updated->textRemoved()),
                                                    masked(updated->textInserted()));
            masked_event.setCursorPosition(updated->cursorPosition());
            pass_on(&masked_event);
            return;
        }
        default:
            pass_on(event);
            return;
    }
}

}  // namespace

void install_masked_text_events() {
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(mask_text_events);
    if (previous != mask_text_events) {
        next_handler = previous;
    }
}

}  // namespace sorvane
