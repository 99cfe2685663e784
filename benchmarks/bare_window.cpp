// The yardstick for start-up time: a bare Qt Widgets window that quits as soon as it is shown.
// With --label it also shows one line of Japanese text, so that the font set-up every window with
// text pays is counted too.
#include <cstring>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(620, 470);
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QString::fromUtf8("銘柄を入力してCSVをダウンロードできます。")));
    }
    window.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
