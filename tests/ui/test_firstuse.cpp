/*
 * Checks that the colour window and the about box are built at first use and then look and work as
 * laid out, and that fonts, the status line, pictures, icons and tab captions match what Qt itself
 * would give. For the windows, verifyComplete holds tables of controls against the real widgets.
 * For drawing, the program's result and Qt's own are turned into images and compared pixel by
 * pixel. init sets the application font before it builds the windows. A failed check in a helper
 * ends just that helper, so several callers ask currentTestFailed before going on.
 */
#include "AppWindows.h"
#include "Fonts.h"
#include "ModalDriver.h"
#include "MultiRowPageControl.h"
#include "Pictures.h"
#include "ProjectInfo.h"
#include "SpinEdit.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// One control as the window showed it when everything was still built at start (offscreen,
// Liberation Sans): the sizes of the labels that size themselves hold for that family only.
struct Control {
    const char *name;
    const char *className;
    QRect geometry;
    // Null when the text is not fixed in the table and the caller of verifyComplete supplies it.
    const char *text;
    int pixelSize;
    bool bold;
    // Set for a label that takes its size from its text. Its size is compared exactly when the
    // font in use is Liberation Sans; with another family, its width has just to hold the text.
    bool sizedToText;
};

const Control ColorWindowControls[] = {
    {"Label2", "QLabel", {8, 8, 30, 13}, "Color:", 11, false, true},
    {"Label3", "QLabel", {40, 9, 41, 11}, "See Note*", 9, false, true},
    {"c", "QFrame", {24, 32, 41, 41}, "", 11, false, false},
    {"r", "SpinEdit", {104, 8, 50, 22}, "0", 11, false, false},
    {"g", "SpinEdit", {104, 32, 50, 22}, "0", 11, false, false},
    {"b", "SpinEdit", {104, 56, 50, 22}, "0", 11, false, false},
    {"ScrollBar1", "QScrollBar", {176, 10, 150, 16}, "", 11, false, false},
    {"ScrollBar2", "QScrollBar", {176, 34, 150, 16}, "", 11, false, false},
    {"ScrollBar3", "QScrollBar", {176, 58, 150, 16}, "", 11, false, false},
    {"Bevel1", "QFrame", {336, 8, 97, 57}, "", 11, false, false},
    {"Label4", "QLabel", {344, 16, 50, 13}, "Hex Value", 11, false, true},
    {"Edit1", "QLineEdit", {352, 32, 25, 24}, "00", 13, true, false},
    {"Edit2", "QLineEdit", {384, 32, 25, 24}, "00", 13, true, false},
    {"Label1",
     "QLabel",
     {8, 80, 314, 11},
     "* The number must be on a multipul of 8 to show the color you get in game boy",
     9,
     false,
     true},
};

// Label7's text and Label10's are the site and the e-mail address, checked apart below.
const Control AboutBoxControls[] = {
    {"Image1", "QLabel", {0, 0, 321, 225}, "", 11, false, false},
    {"ProductName", "QLabel", {8, 8, 74, 13}, "Product Name:", 11, false, true},
    {"Label1", "QLabel", {8, 24, 39, 13}, "Tintora", 11, true, true},
    {"Version", "QLabel", {192, 8, 40, 13}, "Version:", 11, false, true},
    {"Label2", "QLabel", {192, 24, 28, 13}, "v1.01", 11, true, true},
    {"Label3", "QLabel", {8, 40, 46, 13}, "Made by:", 11, false, true},
    {"Label4", "QLabel", {8, 56, 121, 13}, "The Tintora developers", 11, true, true},
    {"Label5", "QLabel", {8, 72, 52, 13}, "Thanks to:", 11, false, true},
    {"Label6", "QLabel", {8, 88, 145, 13}, "Everyone who tests Tintora", 11, true, true},
    {"Label8", "QLabel", {8, 104, 22, 13}, "Site:", 11, false, true},
    {"Label7", "QLabel", {8, 120, 154, 16}, nullptr, 13, false, true},
    {"Label9", "QLabel", {8, 144, 35, 13}, "E-mail:", 11, false, true},
    {"Label10", "QLabel", {8, 160, 110, 13}, nullptr, 11, true, true},
    {"OKButton", "QPushButton", {127, 188, 42, 25}, "OK", 11, false, false},
};

// Tries each kind of widget that has a text. Frames and scroll bars match none of them and give an
// empty string, as their table rows have.
QString textOf(const QWidget *widget)
{
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return spin->text();
    return QString();
}

// The controls laid out in the window; a popup menu it owns is a window of its own.
QList<QWidget *> childWidgets(const QWidget *window)
{
    QList<QWidget *> controls;
    // Direct children alone are taken, so the parts inside a control, such as the line edit of a
    // spin box, are not counted.
    for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            controls << child;
    return controls;
}

// Every control of the table, and nothing else, as the eager build placed and labelled it.
template <std::size_t N>
void verifyComplete(const QWidget *window, const Control (&table)[N], const QString &site = {},
                    const QString &mail = {})
{
    // The count rules out extra controls: with N children and each of the N names found below,
    // nothing is left over.
    QCOMPARE(childWidgets(window).size(), qsizetype(N));
    for (const Control &row : table) {
        const QString name = QLatin1String(row.name);
        auto *widget = window->findChild<QWidget *>(name);
        QVERIFY2(widget, row.name);
        // findChild searches at all depths, so the parent is checked to make sure the control lies
        // directly in the window.
        QCOMPARE(widget->parentWidget(), window);
        QCOMPARE(widget->metaObject()->className(), row.className);
        QVERIFY2(widget->isVisible(), row.name);
        QString text = row.text ? QString::fromUtf8(row.text) : QString();
        if (name == QLatin1String("Label7"))
            text = site;
        else if (name == QLatin1String("Label10"))
            text = mail;
        QCOMPARE(textOf(widget), text);
        QCOMPARE(widget->font().pixelSize(), row.pixelSize);
        QCOMPARE(widget->font().bold(), row.bold);
        QCOMPARE(widget->pos(), row.geometry.topLeft());
        // Position, font size and weight hold in each case, but the table's sizes of self-sizing
        // labels were measured in Liberation Sans. QFontInfo tells the family really in use, which
        // may differ from the one asked for.
        if (!row.sizedToText ||
            QFontInfo(widget->font()).family() == QLatin1String("Liberation Sans")) {
            QCOMPARE(widget->size(), row.geometry.size());
        } else {
            QVERIFY(widget->width() >= widget->fontMetrics().horizontalAdvance(text));
        }
    }
}

} // namespace

class TestFirstUse : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void nothingHiddenIsBuiltAtStart();
    void colorWindowBuiltCompleteOnFirstUse_data();
    void colorWindowBuiltCompleteOnFirstUse();
    void lookChosenBeforeTheColorWindowIsBuilt();
    void aboutBoxBuiltCompleteOnFirstShowing();
    void fontsNameOnlyTheInstalledFamily();
    void statusLineFitsItsText_data();
    void statusLineFitsItsText();
    void picturesReadAsQtReadsThem_data();
    void picturesReadAsQtReadsThem();
    void iconsReadWhenDrawnLookTheSame();
    void programIconAsItsPicture();
    void menuBarOverflowIconAsQtMakesIt();
    void tabsDrawTheirCaptionsAsTheStyleDoes();

private:
    // The three windows, each built, and every widget in them.
    QList<const QWidget *> everyWidget();

    std::unique_ptr<AppWindows> app_;
};

void TestFirstUse::init()
{
    // As the program starts: the menus, windows of their own, take the application's font.
    QApplication::setFont(msSansSerifFont(11));
    app_ = std::make_unique<AppWindows>();
    app_->Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(app_->Form1));
    QCoreApplication::processEvents();
}

void TestFirstUse::cleanup()
{
    app_.reset();
}

void TestFirstUse::nothingHiddenIsBuiltAtStart()
{
    // The main window is up and painted; the colour window's second has not passed yet.
    QVERIFY(app_->Form1->Timer1->isActive());
    TForm2 *form = app_->Form2;
    TAboutBox *box = app_->AboutBox;
    QCOMPARE(form->objectName(), QStringLiteral("Form2"));
    QCOMPARE(box->objectName(), QStringLiteral("AboutBox"));
    QVERIFY(form->isHidden());
    QVERIFY(box->isHidden());
    QVERIFY(!form->isBuilt());
    QVERIFY(!box->isBuilt());
    QVERIFY(childWidgets(form).isEmpty());
    QVERIFY(childWidgets(box).isEmpty());
    // The search is by QObject and at all depths, so a control made early under some other parent
    // in the window is found too.
    for (const Control &row : ColorWindowControls)
        QVERIFY2(!form->findChild<QObject *>(QLatin1String(row.name)), row.name);
    for (const Control &row : AboutBoxControls)
        QVERIFY2(!box->findChild<QObject *>(QLatin1String(row.name)), row.name);
    // The member pointers are null until the window is built, so code that uses them has to build
    // it first.
    QCOMPARE(form->Edit1, nullptr);
    QCOMPARE(box->Image1, nullptr);
    // The windows themselves are as they will be shown.
    QCOMPARE(form->windowTitle(), QStringLiteral("Colors Form"));
    QCOMPARE(form->size(), QSize(440, 97));
    QCOMPARE(box->windowTitle(), QStringLiteral("About"));
    QCOMPARE(box->size(), QSize(303, 217));
}

void TestFirstUse::colorWindowBuiltCompleteOnFirstUse_data()
{
    QTest::addColumn<QString>("use");
    QTest::newRow("Timer1 after a second") << "timer";
    QTest::newRow("File > Show Color Form") << "menu";
    QTest::newRow("Set before any showing") << "set";
}

void TestFirstUse::colorWindowBuiltCompleteOnFirstUse()
{
    QFETCH(QString, use);
    TForm1 *main = app_->Form1;
    TForm2 *form = app_->Form2;
    if (use == QLatin1String("timer")) {
        QTRY_VERIFY_WITH_TIMEOUT(form->isVisible(), 3000);
    } else if (use == QLatin1String("menu")) {
        main->ShowColordlg1->trigger();
        QVERIFY(form->isVisible());
    } else {
        // "Set" of "Pallet", Color1: the hex boxes are read before the window was ever shown.
        main->SetButtonClick(1, 0);
        for (const char *field : {"Edit11", "Edit12"}) {
            auto *edit = main->findChild<QLineEdit *>(QLatin1String(field));
            QVERIFY2(edit, field);
            QCOMPARE(edit->text(), QStringLiteral("00"));
        }
        // Set builds the controls because it reads them, yet it must not bring the window up.
        QVERIFY(form->isHidden());
        QVERIFY(form->isBuilt());
        // Shown now so that this row too can pass the checks below, which ask for visible
        // controls.
        main->ShowColordlg1->trigger();
    }
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QVERIFY(form->isBuilt());
    verifyComplete(form, ColorWindowControls);
    if (QTest::currentTestFailed())
        return;

    // Wired as before: a slider moves its field, the swatch and the hex boxes.
    form->ScrollBar2->setValue(248);
    QCOMPARE(form->g->text(), QStringLiteral("248"));
    // Green 248 is 248 >> 3 = 31 in five bits, and 31 << 5 = 0x03E0: Edit1 has the low byte E0 and
    // Edit2 the high byte 03.
    QCOMPARE(form->Edit1->text(), QStringLiteral("E0"));
    QCOMPARE(form->Edit2->text(), QStringLiteral("03"));
    QCOMPARE(form->c->palette().color(QPalette::Window), QColor(0, 248, 0));

    // Built once: hiding, showing and asking again add nothing.
    form->hide();
    // A call on a built window must change nothing: a second build would add children, and the
    // count below would show it.
    form->ensureBuilt();
    main->ShowColordlg1->trigger();
    QCOMPARE(childWidgets(form).size(), qsizetype(std::size(ColorWindowControls)));
    QCOMPARE(form->g->text(), QStringLiteral("248"));
}

void TestFirstUse::lookChosenBeforeTheColorWindowIsBuilt()
{
    TForm2 *form = app_->Form2;
    // The look is chosen while there is no swatch to repaint, so it has to be remembered for the
    // build and must not cause it.
    app_->Form1->LookClick(ColorLook::ScreenCurve);
    QVERIFY(!form->isBuilt());
    // The curve shows full channels at 255, where the stored look shows 248.
    form->SetChannels(248, 248, 248);
    QVERIFY(form->isBuilt());
    QCOMPARE(form->c->palette().color(QPalette::Window), QColor(255, 255, 255));
    // Now the swatch exists, so the change of look must repaint it with the channels already set,
    // with no new SetChannels call.
    app_->Form1->LookClick(ColorLook::ColoursAsStored);
    QCOMPARE(form->c->palette().color(QPalette::Window), QColor(248, 248, 248));
}

void TestFirstUse::aboutBoxBuiltCompleteOnFirstShowing()
{
    TAboutBox *box = app_->AboutBox;
    const QString site = QLatin1String(ProjectInfo::SiteUrl);
    const QString mail = QLatin1String(ProjectInfo::Email);
    // The first showing builds the box and the second shows the same one again, which must then
    // hold the same controls and no more.
    for (int showing = 0; showing < 2; ++showing) {
        bool seen = false;
        // Armed before About1 is triggered, because trigger returns after the box has closed. A
        // failed check inside ends just the handler and leaves the click undone.
        whenModal<TAboutBox>([&](TAboutBox *shown) {
            seen = shown == box;
            QVERIFY(QTest::qWaitForWindowExposed(shown));
            verifyComplete(shown, AboutBoxControls, site, mail);
            QCOMPARE(shown->Image1->pixmap().size(), QSize(321, 225));
            QVERIFY(shown->OKButton->isDefault());
            // Sibling widgets are painted in the order of the child list, so index 0 puts the
            // picture behind the labels and the button.
            QCOMPARE(shown->children().indexOf(shown->Image1), 0);
            QTest::mouseClick(shown->OKButton, Qt::LeftButton);
        });
        // Ends the box if the handler did not reach its click; without it the test would hang in
        // the modal loop. The result is then Rejected and the check below fails.
        QTimer::singleShot(5000, box, &QDialog::reject);
        app_->Form1->About1->trigger();
        QVERIFY(seen);
        QCOMPARE(box->result(), int(QDialog::Accepted));
        QVERIFY(box->isBuilt());
    }
}

QList<const QWidget *> TestFirstUse::everyWidget()
{
    // Until they are built the two windows have no children, and the tests that walk this list
    // would pass without looking at their controls.
    app_->Form2->ensureBuilt();
    app_->AboutBox->ensureBuilt();
    QList<const QWidget *> widgets;
    for (const QWidget *window :
         {static_cast<QWidget *>(app_->Form1), static_cast<QWidget *>(app_->Form2),
          static_cast<QWidget *>(app_->AboutBox)}) {
        widgets << window;
        for (const QWidget *child : window->findChildren<QWidget *>())
            widgets << child;
    }
    return widgets;
}

void TestFirstUse::fontsNameOnlyTheInstalledFamily()
{
#if defined(Q_OS_WIN)
    // Windows has both families the windows name; each is the one shown, not a stand-in.
    QSet<QString> shown;
    for (const QWidget *widget : everyWidget()) {
        const QString family = widget->font().families().value(0);
        QVERIFY2(family == QLatin1String("MS Sans Serif") || family == QLatin1String("Arial"),
                 qPrintable(widget->objectName() + QLatin1String(": ") + family));
        QCOMPARE(QFontInfo(widget->font()).family(), family);
        shown << family;
    }
    // Both families must turn up, or windows that fell back wholly to one of them would pass.
    QCOMPARE(shown.size(), 2);
#elif !defined(Q_OS_LINUX)
    QSKIP("Elsewhere the Windows families come first");
#else
    for (const QWidget *widget : everyWidget()) {
        const QString name = widget->objectName();
        // The whole list is compared: one family and no fallbacks after it. QFontInfo then shows
        // that the family asked for is the one found.
        QVERIFY2(widget->font().families() == QStringList{QStringLiteral("Liberation Sans")},
                 qPrintable(name + QLatin1String(": ") +
                            widget->font().families().join(QLatin1Char(','))));
        QCOMPARE(QFontInfo(widget->font()).family(), QStringLiteral("Liberation Sans"));
    }
#endif
}

void TestFirstUse::statusLineFitsItsText_data()
{
    QTest::addColumn<QString>("name"); // empty: the note at start
    QTest::newRow("the note at start") << QString();
    QTest::newRow("short name") << QStringLiteral("a.gb");
    // Twenty characters eight times and five more make a name of 165, wide enough to need more
    // than the laid-out 404 pixels and still below the usual limit of 255 for a name.
    QTest::newRow("long name") << QStringLiteral("Long cartridge name ").repeated(8) +
                                      QStringLiteral("x.gbc");
#ifndef Q_OS_WIN
    // Windows does not allow angle brackets in file names, so this row is left out there. A label
    // that took the name for rich text would show and measure less than its characters.
    QTest::newRow("name like markup") << QStringLiteral("<b>bold<b> &amp; <i>x.gb");
#endif
}

void TestFirstUse::statusLineFitsItsText()
{
    QFETCH(QString, name);
    TForm1 *main = app_->Form1;
    QTemporaryDir dir;
    QString path;
    if (!name.isEmpty()) {
        path = dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(16, '\0'));
        file.close();
        QVERIFY(main->openFile(path));
    }
    QLabel *line = main->Label6;
    const QString text = name.isEmpty()
                             ? QStringLiteral("***Note: You Have Not Picked A File To "
                                              "Edit And Any Thing You Do Will Not Work***")
                             : QStringLiteral("editing: ") + path;
    QCOMPARE(line->text(), text);
    QCOMPARE(line->pos(), QPoint(8, 56));
    // As wide as the whole text shown plainly, never narrower than laid out; as high as a
    // label of that text wants to be.
    const int advance = line->fontMetrics().horizontalAdvance(text);
    QVERIFY2(line->width() >= advance, qPrintable(QString::number(line->width())));
    // One pixel of slack above the text, and 404 as the floor: an advance of 300 gives a width of
    // 404, one of 900 gives 900 or 901.
    QVERIFY(line->width() <= std::max(404, advance + 1));
    QCOMPARE(line->size(),
             QSize(std::max(404, line->sizeHint().width()), line->sizeHint().height()));
}

void TestFirstUse::picturesReadAsQtReadsThem_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    // An empty size is an invalid QSize, which tells the test to skip the fixed-size check for
    // that picture.
    const std::pair<const char *, QSize> pictures[] = {
        {":/icons/tintora.png", {32, 32}},       {":/icons/menu-color.png", {16, 16}},
        {":/icons/menu-save.png", {16, 16}},     {":/icons/menu-about.png", {16, 16}},
        {":/icons/menu-exit.png", {16, 16}},     {":/icons/menu-open.png", {16, 16}},
        {":/pictures/sample-screen.png", {}},    {":/pictures/font-box.png", {}},
        {":/pictures/about-background.png", {}},
    };
    for (const auto &[path, size] : pictures)
        QTest::newRow(path) << QString::fromLatin1(path) << size;
}

void TestFirstUse::picturesReadAsQtReadsThem()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QImage expected = QImage(path).convertToFormat(QImage::Format_ARGB32);
    // If Qt could not read the picture, two null images would be equal and the comparison below
    // would prove nothing.
    QVERIFY(!expected.isNull());
    const QImage read = loadPicture(path).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(read.size(), expected.size());
    QVERIFY(read == expected);
    if (size.isValid())
        QCOMPARE(read.size(), size);
    const QIcon icon = loadIcon(path);
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32),
             expected);
    // Not a picture at all: nothing, as Qt's own reading gives.
    QVERIFY(loadPicture(path + QStringLiteral(".missing")).isNull());
}

namespace {

// Everything a menu or a button asks of an icon, in every mode, at the usual sizes.
void verifySameIcon(const QIcon &later, const QIcon &eager)
{
    auto imageOf = [](const QPixmap &pixmap) {
        return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    };
    QCOMPARE(later.isNull(), eager.isNull());
    for (const QIcon::Mode mode :
         {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
        QCOMPARE(later.availableSizes(mode), eager.availableSizes(mode));
        // The sizes lie below, at and above the 16 pixels of the menu icons, so scaling down is
        // tried as well as asking for more than there is.
        for (const int extent : {8, 16, 24, 32}) {
            const QSize size(extent, extent);
            QCOMPARE(later.actualSize(size, mode), eager.actualSize(size, mode));
            QCOMPARE(imageOf(later.pixmap(size, mode)), imageOf(eager.pixmap(size, mode)));
            // Asks again for a screen with two device pixels to each logical one, where a 16-pixel
            // size can use a 32-pixel picture.
            QCOMPARE(imageOf(later.pixmap(size, 2.0, mode)),
                     imageOf(eager.pixmap(size, 2.0, mode)));
            QImage drawnLater(40, 40, QImage::Format_ARGB32);
            QImage drawnEager(40, 40, QImage::Format_ARGB32);
            for (QImage *image : {&drawnLater, &drawnEager}) {
                // A new QImage has undefined pixels; without the fill the two could differ where
                // nothing was drawn.
                image->fill(Qt::transparent);
                // The painter ends with each turn of the loop, so both images are finished before
                // they are compared. The rectangle starts at (3, 5), so the largest reaches 35 by
                // 37 and fits in 40 by 40, and a drawing that ignored the offset would show.
                QPainter painter(image);
                (image == &drawnLater ? later : eager)
                    .paint(&painter, QRect(3, 5, extent, extent), Qt::AlignCenter, mode);
            }
            QCOMPARE(drawnLater, drawnEager);
        }
    }
}

} // namespace

void TestFirstUse::iconsReadWhenDrawnLookTheSame()
{
    for (const char *name : {"menu-color", "menu-save", "menu-about", "menu-exit", "menu-open"}) {
        const QString path = QStringLiteral(":/icons/%1.png").arg(QLatin1String(name));
        const QIcon eager = loadIcon(path);
        const QIcon later = loadIconWhenDrawn(path);
        QVERIFY(!later.isNull());
        const QIcon copy = later; // as the menu's actions hold it
        // The copy shares the icon's data, and the same key shows it; reading the picture later
        // through one serves the other.
        QCOMPARE(copy.cacheKey(), later.cacheKey());
        verifySameIcon(later, eager);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestFirstUse::programIconAsItsPicture()
{
    // The compiled-in pixels are the PNG's, as Qt reads it, and the window carries them.
    verifySameIcon(loadProgramIcon(), loadIcon(QStringLiteral(":/icons/tintora.png")));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(loadProgramIcon().availableSizes(), (QList<QSize>{{32, 32}}));
    const QImage shown =
        app_->Form1->windowIcon().pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown,
             QImage(QStringLiteral(":/icons/tintora.png")).convertToFormat(QImage::Format_ARGB32));
}

void TestFirstUse::menuBarOverflowIconAsQtMakesIt()
{
    // This is Qt's own name for the button that holds the menus that do not fit. It is hidden
    // while all of them fit, but it exists and has its icon.
    const auto *button =
        app_->Form1->MainMenu1->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button"));
    QVERIFY(button);
    QVERIFY(button->isHidden());
    // Qt's own icon of the same pictures, read at once from copies under other names.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Declared after folder and so destroyed before it: QIcon may load an added file when it is
    // first needed, and the copies must still be there.
    QIcon eager;
    for (const char *extent : {"8", "16", "32"}) {
        const QString copy =
            folder.filePath(QStringLiteral("ext-%1.png").arg(QLatin1String(extent)));
        QVERIFY(QFile::copy(
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-%1.png")
                .arg(QLatin1String(extent)),
            copy));
        eager.addFile(copy);
    }
    // The pictures are wider than high, 8 by 5 for the smallest, so a loader that took the number
    // in the name for both sides would fail here.
    QCOMPARE(eager.availableSizes(), (QList<QSize>{{8, 5}, {16, 10}, {32, 20}}));
    const QIcon later = button->icon();
    verifySameIcon(later, eager);
    // Another style picture made of files stays Qt's to read at once.
    const QIcon other = QApplication::style()->standardIcon(QStyle::SP_ArrowUp);
    QVERIFY(!other.isNull());
    QVERIFY(!other.availableSizes().isEmpty());
}

void TestFirstUse::tabsDrawTheirCaptionsAsTheStyleDoes()
{
    MultiRowPageControl *control = app_->Form1->PageControl1;
    // A focused tab would be drawn with a focus mark, which the expected drawing below leaves out.
    control->clearFocus();
    QVERIFY(!control->hasFocus());
    // Each caption is shaped once and drawn from that; it must measure and look exactly as the
    // style's item text, the selected tab and a plain one, in every width the rows give.
    for (int pass = 0; pass < 2; ++pass) {
        // Tab 0 is selected in the first pass and tab 9 in the second, so each of the two is
        // compared both selected and plain.
        control->setCurrentIndex(pass == 0 ? 0 : 9);
        QCoreApplication::processEvents();
        for (int i = 0; i < control->count(); ++i) {
            PageTab *tab = control->tabButton(i);
            const QFontMetrics metrics = tab->fontMetrics();
            QCOMPARE(tab->sizeHint(),
                     QSize(metrics.horizontalAdvance(tab->text()) + 12, metrics.height() + 6));
            QImage drawn(tab->size(), QImage::Format_ARGB32_Premultiplied);
            // Copied for its size and format; the two share pixels until the first fill gives each
            // its own.
            QImage expected = drawn;
            drawn.fill(Qt::white);
            expected.fill(Qt::white);
            // With no flags, neither the window background nor child widgets are painted, so just
            // the tab's own drawing lands on the white.
            tab->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
            QPainter painter(&expected);
            painter.setFont(tab->font());
            QStyleOptionTab option;
            option.initFrom(tab);
            option.text = tab->text();
            option.shape = QTabBar::RoundedNorth;
            option.position = QStyleOptionTab::Middle;
            if (tab->isChecked())
                option.state |= QStyle::State_Selected;
            option.state &= ~QStyle::State_HasFocus;
            tab->style()->drawControl(QStyle::CE_TabBarTabShape, &option, &painter, tab);
            tab->style()->drawItemText(&painter, tab->rect(),
                                       Qt::AlignCenter | Qt::TextShowMnemonic, tab->palette(), true,
                                       tab->text(), QPalette::WindowText);
            painter.end();
            QVERIFY2(drawn == expected, qPrintable(tab->text()));
        }
    }
}

QTEST_MAIN(TestFirstUse)
#include "test_firstuse.moc"
