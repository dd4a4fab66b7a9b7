// Linked into bench-only builds of the program and of the bare window: it watches, from the
// outside of the window code, for the first paint of the top-level window, and says so on
// standard output once that paint has been handed to the window system. With
// SORVANE_PROBE_OPEN_LIST set it then presses the Saved Titles drop-down, as a mouse click
// does, and reports again once the opened list has been painted. Then it quits.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

class FirstPaintProbe : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow()) {
            return false;
        }
        if (!window_painted_) {
            window_painted_ = true;
            // A zero timer fires after this paint and the flush that ends it.
            QTimer::singleShot(0, this, [this] { after_window_paint(); });
        } else if (waiting_for_list_ && widget->inherits("QComboBoxPrivateContainer")) {
            waiting_for_list_ = false;
            QTimer::singleShot(0, this, [] { report_and_quit("list-shown"); });
        }
        return false;
    }

  private:
    static void report_and_quit(const char* what) {
        std::printf("%s\n", what);
        std::fflush(stdout);
        QCoreApplication::quit();
    }

    void after_window_paint() {
        std::printf("first-paint\n");
        std::fflush(stdout);
        if (std::getenv("SORVANE_PROBE_OPEN_LIST") == nullptr) {
            QCoreApplication::quit();
            return;
        }
        QComboBox* combo = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if ((combo = window->findChild<QComboBox*>(QStringLiteral("title_combo")))) {
                break;
            }
        }
        if (combo == nullptr) {
            report_and_quit("no-list");
            return;
        }
        waiting_for_list_ = true;
        const QPointF centre = QRectF(combo->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, centre, combo->mapToGlobal(centre),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(combo, &press);
    }

    bool window_painted_ = false;
    bool waiting_for_list_ = false;
};

void install_probe() {
    QCoreApplication::instance()->installEventFilter(new FirstPaintProbe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_probe)
