#include "app/sorvane_app.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <string>

#include "app/enter_presses_button.h"
#include "app/fault_report.h"
#include "app/fits_the_screen.h"
#include "app/free_memory.h"
#include "app/masked_text_events.h"
#include "app/message_boxes.h"
#include "app/note_accessible.h"
#include "app/note_edit.h"
#include "app/theme.h"
#include "app/theme_button.h"
#include "app/title_combo.h"
#include "app/title_combo_accessible.h"
#include "app/title_entry.h"
#include "app/utf8_text.h"
#include "app/wait_without_freezing.h"
#include "vault/conflict_copies.h"
#include "vault/joined_titles.h"
#include "vault/vault_file.h"

namespace sorvane {
namespace {

constexpr int WINDOW_WIDTH = 420;
constexpr int WINDOW_HEIGHT = 640;

// A widget stacked in a column with `margin` pixels above and below it.
void add_with_margin(QVBoxLayout* column, QWidget* widget, int margin, int stretch = 0,
                     Qt::Alignment alignment = {}) {
    column->addSpacing(margin);
    column->addWidget(widget, stretch, alignment);
    column->addSpacing(margin);
}

// The top-level window, for screen readers: a plain QWidget is exposed as a filler (a client
// area), so nothing would announce the window "Sorvane" itself. The plain frames inside it,
// which only hold widgets, are panels: Qt gives a QFrame the role that AT-SPI calls a frame,
// the role of a window, and Orca then took the window's main frame for the window the focus
// is in and announced the real window ("Sorvane frame.") each time the list closed.
QAccessibleInterface* window_accessible(const QString& class_name, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    if (widget->isWindow() && widget->objectName() == QLatin1String(WINDOW_OBJECT_NAME)) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    if (!widget->isWindow() && class_name == QLatin1String("QFrame") &&
        widget->metaObject() == &QFrame::staticMetaObject) {
        return new QAccessibleWidget(widget, QAccessible::Pane);
    }
    return nullptr;
}

QLabel* add_label(QVBoxLayout* column, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    // Names the field for screen readers.
    label->setBuddy(buddy);
    column->addWidget(label, 0, Qt::AlignLeft);
    return label;
}

}  // namespace

SorvaneApp::SorvaneApp(QWidget* window, std::filesystem::path vault_path, const QString& icon_file,
                       MessageBoxes& message_boxes, FaultReport& fault_report)
    : root(window), file_name(std::move(vault_path)), boxes(message_boxes), faults(fault_report) {
    // Before anything asks for a widget's accessible interface, which Qt then keeps.
    QAccessible::installFactory(window_accessible);
    install_note_accessibility();
    install_title_combo_accessibility();
    install_masked_text_events();
    root->setWindowTitle(QStringLiteral("Sorvane"));
    set_window_icon(icon_file);
    new FitsTheScreen(root, QSize(WINDOW_WIDTH, WINDOW_HEIGHT));
    build_ui();
    apply_theme();
}

void SorvaneApp::set_window_icon(const QString& icon_file) {
    // A QIcon made from a missing or broken file is not null all the same (Qt reads the file
    // only when a size is drawn) and then draws nothing. Reading the image first is what tells
    // a failure, with the reason for the one line on standard output.
    QImageReader reader(icon_file);
    if (reader.read().isNull()) {
        std::cout << "Icon load failed: " << reader.errorString().toStdString() << std::endl;
        return;
    }
    const QIcon icon(icon_file);
    QApplication::setWindowIcon(icon);
    root->setWindowIcon(icon);
}

void SorvaneApp::build_ui() {
    root->setObjectName(QLatin1String(WINDOW_OBJECT_NAME));
    root->setAttribute(Qt::WA_StyledBackground);
    auto* window_layout = new QVBoxLayout(root);
    window_layout->setContentsMargins(10, 10, 10, 10);
    window_layout->setSpacing(0);

    main = new QFrame;
    main->setObjectName(QLatin1String(MAIN_FRAME_OBJECT_NAME));
    window_layout->addWidget(main);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    new_title_entry = new TitleEntry;
    new_title_entry->setObjectName(QStringLiteral("new_title_entry"));
    add_label(column, QStringLiteral("New Title"), new_title_entry);
    add_with_margin(column, new_title_entry, 5);

    title_combo = new TitleCombo;
    title_combo->setObjectName(QStringLiteral("title_combo"));
    title_combo->set_before_popup([this] { load_titles(); });
    add_label(column, QStringLiteral("Saved Titles"), title_combo);
    add_with_margin(column, title_combo, 5);

    text_box = new NoteEdit;
    text_box->setObjectName(QStringLiteral("text_box"));
    add_label(column, QStringLiteral("Context"), text_box);
    add_with_margin(column, text_box, 5, 1);

    key_entry = new QLineEdit;
    key_entry->setObjectName(QStringLiteral("key_entry"));
    key_entry->setEchoMode(QLineEdit::Password);
    // No length limit: Qt's default of 32,767 characters would cut a longer paste without a
    // word, and the key would then differ from the one the user holds.
    key_entry->setMaxLength(std::numeric_limits<int>::max());
    // One "*" per character typed, on every platform style.
    key_entry->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    add_label(column, QStringLiteral("Master Key"), key_entry);
    add_with_margin(column, key_entry, 5);

    auto* btn_frame = new QFrame;
    btn_frame->setObjectName(QStringLiteral("btn_frame"));
    auto* row = new QHBoxLayout(btn_frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* save_btn = new QPushButton(QStringLiteral("Save && Encrypt"));
    save_btn->setObjectName(QStringLiteral("save_btn"));
    auto* decrypt_btn = new QPushButton(QStringLiteral("Decrypt Selected"));
    decrypt_btn->setObjectName(QStringLiteral("decrypt_btn"));
    for (QPushButton* button : {save_btn, decrypt_btn}) {
        row->addSpacing(3);
        row->addWidget(button, 1);
        row->addSpacing(3);
    }
    add_with_margin(column, btn_frame, 10);

    dark_btn = new ThemeButton;
    dark_btn->setObjectName(QStringLiteral("dark_btn"));
    column->addWidget(dark_btn);

    auto* enter_presses = new EnterPressesButton(root);
    for (QPushButton* button : {save_btn, decrypt_btn, static_cast<QPushButton*>(dark_btn)}) {
        button->installEventFilter(enter_presses);
    }

    QObject::connect(save_btn, &QPushButton::clicked, root, [this] { encrypt_save(); });
    QObject::connect(decrypt_btn, &QPushButton::clicked, root, [this] { decrypt_selected(); });
    QObject::connect(dark_btn, &QPushButton::clicked, root, [this] { toggle_dark(); });
}

QString SorvaneApp::title_var() const {
    return title_combo->title_var();
}

void SorvaneApp::load_titles() {
    // Notes that a sync tool put into a conflict copy join the vault before it is listed. A
    // copy found means waiting for the save lock, so the window goes on painting meanwhile.
    if (has_conflict_copies(file_name)) {
        // Owned with the step, which may outlive this call on a disk that does not answer.
        const auto merged = std::make_shared<ConflictMerge>();
        const WaitOutcome waited = wait_without_freezing(
            [merged, file = file_name] { *merged = merge_conflict_copies(file); }, VAULT_WRITE_WAIT,
            [this, merged](const std::exception_ptr&) { conflict_copies.tell(*merged); });
        if (waited == WaitOutcome::finished) {
            conflict_copies.tell(*merged);
        } else if (waited == WaitOutcome::still_running) {
            faults.report("Conflict copies not merged yet",
                          "the vault file has not answered for " +
                              std::to_string(
                                  std::chrono::duration_cast<std::chrono::seconds>(VAULT_WRITE_WAIT)
                                      .count()) +
                              " s; the merge is still running");
        }
        // Busy: a save that the window stopped waiting for still holds the vault; the merge
        // waits for the next time.
    }
    try {
        // The list holds the titles as the vault's UTF-8 and turns only the rows it shows
        // into Qt text; titles the same as last time are compared, not copied again.
        title_combo->refresh_titles(
            [this](JoinedTitles& titles) { return refresh_joined_titles(file_name, titles); });
    } catch (const std::exception& error) {
        // The list keeps its items; the window stays usable.
        faults.report("Saved Titles not refreshed", error.what());
    }
    give_back_free_memory();
}

void SorvaneApp::apply_theme() {
    const ThemeColours& colours = dark_mode ? DARK_THEME : LIGHT_THEME;
    root->setStyleSheet(theme_style_sheet(colours));
    text_box->set_caret_colour(QColor(QLatin1String(colours.text_area_caret)));
}

void SorvaneApp::toggle_dark() {
    dark_mode = !dark_mode;
    apply_theme();
    dark_btn->show_next_theme(dark_mode);
}

}  // namespace sorvane
