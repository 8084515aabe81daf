// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The yardstick of startup_benchmark: a bare Qt window that shows one line of text, and prints
// the wall-clock time (ms since the epoch) once that text has been painted, then quits. The
// text makes it pay for the font set-up the application's first frame pays for too.
#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Marks the label's first paint, after that frame has been delivered, as the application marks
// its first frame.
class FirstPaintMark final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [] {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                std::printf(
                    "%lld\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0xF7, 0xF9, 0xFC));
    window.setPalette(palette);
    auto* text = new QLabel(QStringLiteral("Vesk Studio"), &window);
    text->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(&window))->addWidget(text);
    FirstPaintMark mark;
    text->installEventFilter(&mark);
    window.resize(1280, 800);
    window.show();
    return QApplication::exec();
}
