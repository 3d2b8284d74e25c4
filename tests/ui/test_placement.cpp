/*
 * Checks where the main window and the colour window docked beneath it end up when the screen is
 * too small for the wanted place. One test runs the placement arithmetic alone on made-up
 * rectangles; the other starts the program, compares the real window frames with the screen and
 * then moves the main window to see the second one follow. That second test depends on the scale
 * factor and screen size it confirms at its start.
 */
#include "AppWindows.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

// Run at QT_SCALE_FACTOR=2 on one offscreen screen of 1280 by 1024 pixels (see CMakeLists.txt):
// 640 by 512 in the windows' own units, too small for the main window at 196, 113.
class TestPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void leastMove_data();
    void leastMove();
    void bothWindowsOnTheSmallScreen();
};

// The two windows count as one block, as wide as the wider one and as high as both together, and
// the block moves just far enough to fit. In "both", 392 + 540 passes 640, so x becomes 640 - 540
// = 100, and 226 + 340 + 120 passes 512, so y becomes 512 - 460 = 52.
void TestPlacement::leastMove_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QSize>("below");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("place");
    const QRect screen(0, 0, 640, 512);
    QTest::newRow("fits: stays") << QRect(196, 113, 300, 200) << QSize(250, 100) << screen
                                 << QPoint(196, 113);
    QTest::newRow("fits exactly") << QRect(340, 212, 300, 200) << QSize(250, 100) << screen
                                  << QPoint(340, 212);
    QTest::newRow("right edge out")
        << QRect(400, 10, 300, 200) << QSize(250, 100) << screen << QPoint(340, 10);
    QTest::newRow("colour window wider")
        << QRect(400, 10, 200, 200) << QSize(300, 100) << screen << QPoint(340, 10);
    QTest::newRow("colour window below the bottom")
        << QRect(100, 300, 300, 200) << QSize(250, 100) << screen << QPoint(100, 212);
    QTest::newRow("both") << QRect(392, 226, 540, 340) << QSize(450, 120) << screen
                          << QPoint(100, 52);
    QTest::newRow("off the top left")
        << QRect(-50, -20, 300, 200) << QSize(250, 100) << screen << QPoint(0, 0);
    QTest::newRow("a panel above")
        << QRect(196, 10, 300, 200) << QSize(250, 100) << QRect(0, 30, 640, 482) << QPoint(196, 30);
    // Places are in desktop coordinates: the right edge is 1280 + 800 = 2080, so x is 2080 - 300 =
    // 1780.
    QTest::newRow("second screen") << QRect(1900, 113, 300, 200) << QSize(250, 100)
                                   << QRect(1280, 0, 800, 600) << QPoint(1780, 113);
    // Fitting the far edges would give -60 and -38; the top left edge wins, so both become 0.
    QTest::newRow("larger than the screen: top left stays reachable")
        << QRect(100, 100, 700, 450) << QSize(250, 100) << screen << QPoint(0, 0);
}

void TestPlacement::leastMove()
{
    QFETCH(QRect, frame);
    QFETCH(QSize, below);
    QFETCH(QRect, available);
    QFETCH(QPoint, place);
    QCOMPARE(FitWindowsOnScreen(frame, below, available), place);
}

void TestPlacement::bothWindowsOnTheSmallScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    QCOMPARE(screen->devicePixelRatio(), 2.0);
    const QRect available = screen->availableGeometry();
    QCOMPARE(available.size(), QSize(640, 512));

    AppWindows app;
    app.Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(app.Form1));
    // The colour window comes a second after start; then both frames are known.
    QTRY_VERIFY_WITH_TIMEOUT(app.Form2->isVisible(), 3000);
    QVERIFY(QTest::qWaitForWindowExposed(app.Form2));
    // Retried, because the frames may settle only some time after the windows are shown.
    QTRY_COMPARE(app.Form2->frameGeometry().bottom(), available.bottom());

    const QRect main = app.Form1->frameGeometry();
    const QRect colour = app.Form2->frameGeometry();
    QVERIFY2(available.contains(main), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                      .arg(main.x())
                                                      .arg(main.y())
                                                      .arg(main.width())
                                                      .arg(main.height())));
    QVERIFY(available.contains(colour));
    // Docked under it, and moved no further than it had to: against the right and the bottom
    // edge, since the wanted place overflowed both.
    QCOMPARE(colour.topLeft(), QPoint(main.left(), main.bottom() + 1));
    // Only the wider window touches the right edge; the other may end short of it.
    QCOMPARE(std::max(main.right(), colour.right()), available.right());
    QCOMPARE(colour.bottom(), available.bottom());
    QVERIFY(main.left() < 196 && main.top() < 113);

    // The user may move it anywhere afterwards; the colour window follows.
    app.Form1->move(150, 40);
    QTRY_COMPARE(app.Form2->frameGeometry().topLeft(),
                 QPoint(150, app.Form1->frameGeometry().bottom() + 1));
    // The main window must keep the place it was given and not be fitted again.
    QCOMPARE(app.Form1->frameGeometry().topLeft(), QPoint(150, 40));
}

QTEST_MAIN(TestPlacement)
#include "test_placement.moc"
