// The floor for start-up: a Qt Widgets program that shows one empty window of Sorvane's size
// and nothing else. Built only for the start-up benchmark.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setFixedSize(420, 640);
    window.show();
    return QApplication::exec();
}
