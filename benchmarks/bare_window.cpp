// The yardstick for start-up time: a bare Qt Widgets window that quits as soon as it is shown.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(620, 470);
    window.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
