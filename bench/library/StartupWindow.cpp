// The start-up reference: an empty Qt window of the main window's size, which prints the same line as
// the application with QOR_REPORT_STARTUP set, right after its first paint.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

class EmptyWindow : public QWidget {
protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported) {
            reported = true;
            QTimer::singleShot(0, this, [] { std::fprintf(stderr, "first-frame-ms\n"); });
        }
        return QWidget::event(event);
    }

private:
    bool reported = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    EmptyWindow window;
    window.setWindowTitle(QStringLiteral("Empty"));
    window.resize(argc > 2 ? QString::fromLocal8Bit(argv[1]).toInt() : 1280,
                  argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 860);
    window.show();
    return QApplication::exec();
}
