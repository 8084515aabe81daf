// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The yardstick of startup_benchmark: a bare Qt window that prints the wall-clock time (ms since
// the epoch) once its first paint has run, then quits.
#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class BareWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(0xF7, 0xF9, 0xFC));
        if (_painted) {
            return;
        }
        _painted = true;
        // After the paint has been delivered, as the application marks its first frame.
        QTimer::singleShot(0, this, [] {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::printf("%lld\n",
                        static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

private:
    bool _painted = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    BareWindow window;
    window.resize(1280, 800);
    window.show();
    return QApplication::exec();
}
