// The floor for start-up: a Qt Widgets program that shows one window of Sorvane's size with
// one label in it and the window icon set from the same embedded file, and nothing else.
// Built only for the start-up benchmark.
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    const QIcon icon(QStringLiteral(":/icons/favicon.ico"));
    QApplication::setWindowIcon(icon);
    window.setWindowIcon(icon);
    window.setFixedSize(420, 640);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("New Title")));
    window.show();
    return QApplication::exec();
}
