// The yardstick for start-up, memory and idle cost: one empty main window of the size and at
// the place of Tintora's, built with the same flags and nothing else. With --text it shows one
// line in Tintora's font, to tell what any window with text pays before its first paint.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMainWindow>

#include <cstring>

int main(int argc, char *argv[])
{
    const bool withText = argc == 2 && std::strcmp(argv[1], "--text") == 0;
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal Window"));
    // Tintora's window: its 529x289 client area and an 18-pixel menu bar.
    window.setFixedSize(529, 289 + 18);
    window.move(196, 113);
    if (withText) {
        QFont font;
        font.setFamilies({QStringLiteral("Liberation Sans")});
        font.setPixelSize(11);
        auto *label = new QLabel(QStringLiteral("Open And Save(Start Here)"));
        label->setFont(font);
        window.setCentralWidget(label);
    }
    window.show();
    return app.exec();
}
