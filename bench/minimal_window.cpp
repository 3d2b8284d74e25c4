// The yardstick for start-up, memory and idle cost: one empty main window of the size and at
// the place of Tintora's, built with the same flags and nothing else.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal Window"));
    // Tintora's window: its 529x289 client area and an 18-pixel menu bar.
    window.setFixedSize(529, 289 + 18);
    window.move(196, 113);
    window.show();
    return app.exec();
}
