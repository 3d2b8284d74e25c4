// The yardstick for start-up, memory and idle cost: one empty main window of the size and at
// the place of Tintora's, built with the same flags and nothing else.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal Window"));
    // Tintora's client area (529x289) plus its menu bar.
    window.setFixedSize(529, 289 + 24);
    window.move(196, 113);
    window.show();
    return app.exec();
}
