#include "app/message_boxes.h"

#include <QMessageBox>

namespace sorvane {

void QtMessageBoxes::warning(const QString& title, const QString& text) {
    QMessageBox::warning(parent_, title, text, QMessageBox::Ok);
}

void QtMessageBoxes::error(const QString& title, const QString& text) {
    QMessageBox::critical(parent_, title, text, QMessageBox::Ok);
}

void QtMessageBoxes::information(const QString& title, const QString& text) {
    QMessageBox::information(parent_, title, text, QMessageBox::Ok);
}

}  // namespace sorvane
