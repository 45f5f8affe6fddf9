// The yardstick: a minimal Qt program with one full-screen window and one label.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    QLabel label("答题活动标题", &window);
    label.move(48, 72);
    window.showFullScreen();
    return app.exec();
}
