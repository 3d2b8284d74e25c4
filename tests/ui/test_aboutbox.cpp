/*
 * Checks how TAboutBox looks and behaves: fixed geometry, texts and colours, the link under the
 * pointer and when clicked, centring, and closing as a modal dialog. Each test function builds its
 * own box and shows it with showAndWait() or exec(), or only prepares it with ensureBuilt() when
 * nothing has to be on screen. Pointer moves enter through the top window in moveOver(), and
 * opened https links end in a UrlRecorder instead of a browser.
 */
#include "ModalDriver.h"
#include "ProjectInfo.h"
#include "Unit3.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QtTest>

// Stands in for the desktop's browser: records what it was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Kept in order and with repeats, so comparing the whole list also catches a second opening.
    QList<QUrl> opened;
public Q_SLOTS:
    // Has to be a slot: QDesktopServices calls it by the name "openUrl" through the meta-object.
    void openUrl(const QUrl &url) { opened << url; }
};

class TestAboutBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void window();
    void controls_data();
    void controls();
    void labelsAreWhiteOverThePicture();
    void linkLooksFollowThePointer();
    void linkClickOpensTheSiteAndKeepsTheBoxOpen();
    void centredWhenShown();
    void modalAndClosedWithOk_data();
    void modalAndClosedWithOk();
};

// A failed QVERIFY returns from this helper alone; the test is marked as failed, yet its caller
// runs on.
static void showAndWait(QWidget &widget)
{
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
}

// A plain move, no button held, delivered through the window as the system's own would be.
// (QTest's widget overload only warps the pointer and waits for the system to report it; wine
// reports no move for a warp.)
static void moveOver(QWidget *widget, QPoint pos)
{
    // windowHandle() is null until the native window exists, so the widget's window must have been
    // shown before.
    QWidget *top = widget->window();
    QTest::mouseMove(top->windowHandle(), widget->mapTo(top, pos));
}

static QLabel *label(TAboutBox &box, const char *name)
{
    return box.findChild<QLabel *>(QLatin1String(name));
}

// Runs once before the other tests, and a failure here skips them. The box is never shown, so
// ensureBuilt() comes before Image1 is read.
void TestAboutBox::initTestCase()
{
    TAboutBox box;
    box.ensureBuilt();
    QVERIFY(!QPixmap(QStringLiteral(":/pictures/about-background.png")).isNull());
    const QPixmap background = box.Image1->pixmap();
    QVERIFY(!background.isNull());
    QCOMPARE(background.size(), QSize(321, 225));
}

// The picture is 321 by 225 and the window 303 by 217, so 18 columns and 8 rows of it lie outside.
// Equal minimum and maximum sizes keep the window from being resized.
void TestAboutBox::window()
{
    QWidget mainWindow;
    TAboutBox box(&mainWindow);
    QCOMPARE(box.objectName(), QStringLiteral("AboutBox"));
    QCOMPARE(box.windowTitle(), QStringLiteral("About"));
    QCOMPARE(box.parentWidget(), &mainWindow);
    QVERIFY(box.isWindow());
    QVERIFY(!box.isVisible());
    showAndWait(box);
    QCOMPARE(box.size(), QSize(303, 217));
    QCOMPARE(box.minimumSize(), QSize(303, 217));
    QCOMPARE(box.maximumSize(), QSize(303, 217));

    const Qt::WindowFlags flags = box.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QCOMPARE(box.palette().color(QPalette::Window), box.palette().color(QPalette::Button));
}

void TestAboutBox::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry"); // an empty size: the label sizes itself to its text
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bold");

    const QString site = QLatin1String(ProjectInfo::SiteUrl);
    const QString mail = QLatin1String(ProjectInfo::Email);
    struct Row {
        const char *name;
        QRect geometry;
        QString text;
        bool bold;
    };
    const Row rows[] = {
        {"Image1", QRect(0, 0, 321, 225), QString(), false},
        {"ProductName", QRect(8, 8, 0, 0), QStringLiteral("Product Name:"), false},
        {"Label1", QRect(8, 24, 0, 0), QStringLiteral("Tintora"), true},
        {"Version", QRect(192, 8, 0, 0), QStringLiteral("Version:"), false},
        {"Label2", QRect(192, 24, 0, 0), QStringLiteral("v1.01"), true},
        {"Label3", QRect(8, 40, 0, 0), QStringLiteral("Made by:"), false},
        {"Label4", QRect(8, 56, 0, 0), QStringLiteral("The Tintora developers"), true},
        {"Label5", QRect(8, 72, 0, 0), QStringLiteral("Thanks to:"), false},
        {"Label6", QRect(8, 88, 0, 0), QStringLiteral("Everyone who tests Tintora"), true},
        {"Label8", QRect(8, 104, 0, 0), QStringLiteral("Site:"), false},
        {"Label7", QRect(8, 120, 0, 0), site, false},
        {"Label9", QRect(8, 144, 0, 0), QStringLiteral("E-mail:"), false},
        {"Label10", QRect(8, 160, 0, 0), mail, true},
        {"OKButton", QRect(127, 188, 42, 25), QStringLiteral("OK"), false},
    };
    for (const Row &row : rows)
        QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.geometry << row.text
                                << row.bold;
}

void TestAboutBox::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, bold);

    TAboutBox box;
    showAndWait(box);
    auto *widget = box.findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->parentWidget(), &box);
    QCOMPARE(widget->pos(), geometry.topLeft());
    // QRect(8, 24, 0, 0) has an empty size and takes the text-width branch; Image1 and OKButton
    // have real sizes and are compared exactly.
    if (!geometry.size().isEmpty()) {
        QCOMPARE(widget->size(), geometry.size());
    } else {
        // Sized to its text, like a label that sizes itself: the whole text is visible.
        QVERIFY(widget->width() >= widget->fontMetrics().horizontalAdvance(text));
    }
    if (name == QLatin1String("Label7")) {
        QCOMPARE(widget->height(), 16);
        QVERIFY(widget->width() >= 151);
    }
    QCOMPARE(widget->font().bold(), bold);
    // The picture is a QLabel too, with an empty text; OKButton is the one row that reaches the
    // button branch.
    if (auto *asLabel = qobject_cast<QLabel *>(widget))
        QCOMPARE(asLabel->text(), text);
    else
        QCOMPARE(qobject_cast<QPushButton *>(widget)->text(), text);
}

void TestAboutBox::labelsAreWhiteOverThePicture()
{
    TAboutBox box;
    box.ensureBuilt();
    for (QLabel *each : box.findChildren<QLabel *>()) {
        if (each == box.Image1 || each == box.Label7)
            continue;
        QCOMPARE(each->palette().color(QPalette::WindowText), QColor(Qt::white));
        QVERIFY2(!each->autoFillBackground(), qPrintable(each->objectName()));
    }
    // The link stands on white, in blue, underlined, Arial 13 px.
    QVERIFY(box.Label7->autoFillBackground());
    QCOMPARE(box.Label7->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(box.Label7->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QCOMPARE(box.Label7->font().pixelSize(), 13);
#ifdef Q_OS_LINUX
    // Arial's metric twin, the one family installed there.
    QCOMPARE(box.Label7->font().families(), QStringList{QStringLiteral("Liberation Sans")});
#else
    QVERIFY(box.Label7->font().families().contains(QStringLiteral("Arial")));
#endif
    QVERIFY(box.Label7->font().underline());
    QCOMPARE(box.Label7->cursor().shape(), Qt::PointingHandCursor);
    // Everything but the picture lies above it.
    QCOMPARE(box.children().indexOf(box.Image1), 0);
}

void TestAboutBox::linkLooksFollowThePointer()
{
    TAboutBox box;
    showAndWait(box);
    QLabel *link = box.Label7;
    // Bold letters are wider, so the width check makes sure the label has room for the hover look
    // too.
    auto looks = [link](QColor colour, bool bold) {
        return link->palette().color(QPalette::WindowText) == colour &&
               link->font().bold() == bold && link->font().underline() &&
               link->width() >= link->fontMetrics().horizontalAdvance(link->text());
    };
    QVERIFY(looks(Qt::blue, false));

    // Plain moves, no button held: the widgets must track the mouse to see them.
    moveOver(link, link->rect().center());
    QTRY_VERIFY(looks(Qt::red, true));
    // Onto another label: the hover look stays until the pointer crosses the picture.
    moveOver(label(box, "Label8"), QPoint(2, 2));
    // No change is expected here, and QTRY_VERIFY would succeed at once; the wait gives a wrong
    // change time to happen.
    QTest::qWait(20);
    QVERIFY(looks(Qt::red, true));
    const QPoint bare(280, 120); // a part of the picture that no label covers
    // Box and picture coordinates agree because Image1 sits at (0, 0). If a label ever covers this
    // point, the test stops here and not at the less telling colour check below.
    QCOMPARE(box.childAt(bare), box.Image1);
    moveOver(box.Image1, bare);
    QTRY_VERIFY(looks(Qt::blue, false));

    // The look persists between showings.
    moveOver(link, link->rect().center());
    QTRY_VERIFY(looks(Qt::red, true));
    box.hide();
    showAndWait(box);
    QVERIFY(looks(Qt::red, true));
}

void TestAboutBox::linkClickOpensTheSiteAndKeepsTheBoxOpen()
{
    UrlRecorder browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "openUrl");
    TAboutBox box;
    showAndWait(box);
    QTest::mouseClick(box.Label7, Qt::LeftButton, Qt::NoModifier, QPoint(20, 8));
    // Removed before the first check that can return early, since the process-wide handler would
    // otherwise outlive the local recorder.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    QCOMPARE(browser.opened, QList<QUrl>{QUrl(QLatin1String(ProjectInfo::SiteUrl))});
    QCOMPARE(browser.opened.value(0).scheme(), QStringLiteral("https"));
    QVERIFY(box.isVisible());
    // 0 is also QDialog::Rejected, so the visibility check above is what tells an open box from a
    // cancelled one.
    QCOMPARE(box.result(), 0);
}

void TestAboutBox::centredWhenShown()
{
    TAboutBox box;
    // The second round starts from the top left corner, so a box centred at its first showing
    // alone would fail.
    for (int round = 0; round < 2; ++round) {
        showAndWait(box);
        const QRect available = box.screen()->availableGeometry();
        const QPoint offset = box.frameGeometry().center() - available.center();
        // QRect::center() rounds to whole pixels, so odd and even sizes can differ by one: an
        // offset of (1, 0) passes, (1, 1) does not.
        QVERIFY2(offset.manhattanLength() <= 1,
                 qPrintable(QStringLiteral("off centre by %1,%2").arg(offset.x()).arg(offset.y())));
        // Moved away and shown again: back in the centre.
        box.hide();
        box.move(available.topLeft());
    }
}

void TestAboutBox::modalAndClosedWithOk_data()
{
    QTest::addColumn<int>("key"); // 0: click the button
    QTest::newRow("OK button") << 0;
    QTest::newRow("Return key") << int(Qt::Key_Return);
    QTest::newRow("Enter key") << int(Qt::Key_Enter);
}

// exec() blocks until the box closes, so the checks and the closing input are handed to
// whenModal() beforehand and run while exec() is waiting. The lambda can capture locals by
// reference because they outlive that call.
void TestAboutBox::modalAndClosedWithOk()
{
    QFETCH(int, key);
    QWidget mainWindow;
    showAndWait(mainWindow);
    TAboutBox box(&mainWindow);
    bool sawModal = false;
    Qt::WindowModality modality = Qt::NonModal;
    whenModal<TAboutBox>([&](TAboutBox *shown) {
        sawModal = shown == &box;
        modality = shown->windowModality();
        if (key == 0) {
            QTest::mouseClick(shown->OKButton, Qt::LeftButton);
        } else {
            // Keys go to the focused child, as from a keyboard, or to the box itself when no child
            // has the focus.
            QWidget *target = shown->focusWidget() ? shown->focusWidget() : shown;
            QTest::keyClick(target, Qt::Key(key));
        }
    });
    // Should nothing close the box, end it as a cancel so the test fails instead of hanging.
    QTimer::singleShot(5000, &box, &QDialog::reject);
    const int result = box.exec();
    QVERIFY(sawModal);
    QCOMPARE(modality, Qt::ApplicationModal);
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(!box.isVisible());
}

QTEST_MAIN(TestAboutBox)
#include "test_aboutbox.moc"
