/*
 * Drives the program through its two windows to check the twelve palette pages: names, layout,
 * "Set", "Write To Rom", "Read From Rom", saving, and that a page's controls are made when first
 * needed. Tests that go through Pages use one index k for the table, for PalettePages and for the
 * page's eight-byte slot in the image; its tab is number k + 1. init() gives each test a fresh
 * program and directory. Checks on which pages are built must come before named(), as that helper
 * builds them all.
 */
#include "AppWindows.h"
#include "ModalDriver.h"
#include "MultiRowPageControl.h"
#include "PalettePage.h"
#include "SpinEdit.h"
#include "Unit1.h"
#include "Unit2.h"
#include "palette.h"

#include "ColorSwatch.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// 524288 bytes. The last page's slot ends at 0x726BF, inside the image, and openFixture() expects
// the program to report exactly this length.
constexpr int ImageSize = 0x80000;

// Builds an image in which a stray write shows up: within a block of 512 bytes, neighbours differ
// by 13, and the shift term adds one per block. Byte 0x72660, for instance, is (0xE0 + 0x93) &
// 0xFF = 0x73. Being computed, the same content can be made again later as the expected result.
QByteArray cartridge()
{
    // The loop sets every byte, so the buffer needs no first fill.
    QByteArray bytes(ImageSize, Qt::Uninitialized);
    for (int i = 0; i < ImageSize; ++i)
        bytes[i] = static_cast<char>((i * 13 + (i >> 9)) & 0xFF);
    return bytes;
}

// Makes a deep copy, so a snapshot taken before a click keeps the old bytes while the program
// changes its image.
QByteArray imageBytes(const TRomImage &image)
{
    return QByteArray(reinterpret_cast<const char *>(image.bytes.data()),
                      static_cast<int>(image.bytes.size()));
}

// What differs from page to page. The eight fields number on from firstEdit, two per colour, but
// button numbers have to be listed: Cerulean's "Set" buttons are 13, 29, 30 and 31.
struct PageRow {
    const char *caption;
    const char *tabSheet;
    int firstEdit;
    std::array<int, 4> setButtons;
    int writeButton;
    // The one position that varies by page: 431, 432 or 439. EagerPage holds Routes' 431, which
    // differenceFromEagerBuild() replaces with this value.
    int fontBoxCaptionLeft;
};

// The names as a user of the program knows them, written out here independently of the
// program's own table.
const PageRow Pages[] = {
    {"Routes", "TabSheet12", 31, {19, 20, 21, 22}, 23, 431},
    {"Pallet", "TabSheet1", 11, {7, 8, 9, 10}, 11, 431},
    {"Viridian", "TabSheet2", 21, {14, 15, 16, 17}, 18, 431},
    {"Pewter", "TabSheet3", 41, {24, 25, 26, 27}, 28, 431},
    {"Cerulean", "TabSheet4", 51, {13, 29, 30, 31}, 32, 439},
    {"Lavender", "TabSheet5", 61, {33, 34, 35, 36}, 37, 432},
    {"Vermillion", "TabSheet6", 71, {38, 39, 40, 41}, 42, 432},
    {"Celadon", "TabSheet7", 81, {43, 44, 45, 46}, 47, 432},
    {"Fuschia", "TabSheet8", 91, {48, 49, 50, 51}, 52, 432},
    {"Cinnibar", "TabSheet9", 101, {53, 54, 55, 56}, 57, 432},
    {"Indigo", "TabSheet10", 111, {58, 59, 60, 61}, 62, 432},
    {" Saffron City", "TabSheet11", 121, {63, 64, 65, 66}, 67, 432},
};

// What a palette page held when every page was built at start, control by control in
// creation order, taken from that build (Routes' names; every page's names follow from
// Pages). A page built later must hold exactly the same, before the controls added since.
enum NameKind { NoName, Field, SetButton, WriteButton };
// One expected control. Its name is kept as a kind and a number because the full name depends on
// the page: Field 3 on Pewter becomes Edit43, from 41 + 3 - 1.
struct EagerControl {
    const char *kind;
    NameKind nameKind;
    int number;       // field 1..8 or colour 1..4
    const char *text; // nothing for a field, whose text is the user's
    // Set for the one label whose parent is the frame in the row before it; its geometry is
    // relative to that frame and not to the page.
    bool inFontBox;
    QRect geometry; // a caption's size is its text's: only its place is compared
    bool caption;
};
// A row's index is the control's position in the page's list of children, so the rows can't be
// re-sorted. The first fields of the four colours stand at 3, 7, 11 and 15, and the swatch check
// counts on that.
const EagerControl EagerPage[] = {
    {"QFrame", NoName, 0, "", false, {16, 16, 217, 105}, false},
    {"QFrame", NoName, 0, "", false, {16, 64, 217, 2}, false},
    {"QFrame", NoName, 0, "", false, {120, 16, 2, 105}, false},
    {"QLineEdit", Field, 1, nullptr, false, {24, 24, 25, 21}, false},
    {"QLineEdit", Field, 2, nullptr, false, {56, 24, 25, 21}, false},
    {"QPushButton", SetButton, 1, "Set", false, {88, 24, 25, 20}, false},
    {"QLabel", NoName, 0, "Color1", false, {24, 48, 39, 14}, true},
    {"QLineEdit", Field, 3, nullptr, false, {24, 80, 25, 21}, false},
    {"QLineEdit", Field, 4, nullptr, false, {56, 80, 25, 21}, false},
    {"QPushButton", SetButton, 2, "Set", false, {88, 80, 25, 20}, false},
    {"QLabel", NoName, 0, "Color2", false, {24, 104, 39, 14}, true},
    {"QLineEdit", Field, 5, nullptr, false, {136, 24, 25, 21}, false},
    {"QLineEdit", Field, 6, nullptr, false, {168, 24, 25, 21}, false},
    {"QPushButton", SetButton, 3, "Set", false, {200, 24, 25, 20}, false},
    {"QLabel", NoName, 0, "Color3", false, {136, 48, 39, 14}, true},
    {"QLineEdit", Field, 7, nullptr, false, {136, 80, 25, 21}, false},
    {"QLineEdit", Field, 8, nullptr, false, {168, 80, 25, 21}, false},
    {"QPushButton", SetButton, 4, "Set", false, {200, 80, 25, 20}, false},
    {"QLabel", NoName, 0, "Color4", false, {136, 104, 39, 14}, true},
    {"QPushButton", WriteButton, 0, "Write To Rom", false, {80, 136, 81, 17}, false},
    {"QLabel", NoName, 0, "", false, {240, 8, 169, 161}, false},
    {"QLabel",
     NoName,
     0,
     "This Is What It Looks Like With The Colors",
     false,
     {232, 184, 250, 14},
     true},
    {"QLabel", NoName, 0, "(The Colors are below the edits)", false, {256, 200, 192, 14}, true},
    {"QFrame", NoName, 0, "", false, {384, 144, 41, 33}, false},
    {"QLabel", NoName, 0, "", true, {8, -94, 169, 143}, false},
    {"QLabel", NoName, 0, "<--- the font box", false, {431, 152, 100, 14}, true},
};

// A plain QFrame matches none of the casts and gives a null string, which compares equal to the ""
// in its table row.
QString textOf(const QWidget *widget)
{
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *field = qobject_cast<const QLineEdit *>(widget))
        return field->text();
    return QString();
}

// Compares a page's controls with the eager build's and the controls added since; returns
// the first difference, or nothing.
QString differenceFromEagerBuild(QWidget *page, const PageRow &row)
{
    // The search goes depth first in the order of the children, which is creation order as long as
    // no widget is raised or lowered. The label inside the font box therefore comes right after
    // its frame.
    const QList<QWidget *> controls = page->findChildren<QWidget *>();
    const int eager = int(std::size(EagerPage));
    // The seven are four swatches, "Read From Rom", "Preview" and "not written yet". The count has
    // to be checked first, since the code below indexes up to eager + 6.
    if (controls.size() != eager + 7)
        return QStringLiteral("%1 controls").arg(controls.size());
    for (int i = 0; i < eager; ++i) {
        const EagerControl &want = EagerPage[i];
        const QWidget *got = controls[i];
        QString name;
        if (want.nameKind == Field)
            name = QStringLiteral("Edit%1").arg(row.firstEdit + want.number - 1);
        else if (want.nameKind == SetButton)
            name = QStringLiteral("Button%1").arg(row.setButtons[want.number - 1]);
        else if (want.nameKind == WriteButton)
            name = QStringLiteral("Button%1").arg(row.writeButton);
        // A copy, so that the row can be fitted to the page: the font box caption takes the page's
        // own x, and captions take the widget's size hint, because the width of a text depends on
        // the font in use.
        QRect geometry = want.geometry;
        if (want.text && QLatin1String(want.text) == QLatin1String("<--- the font box"))
            geometry.moveLeft(row.fontBoxCaptionLeft);
        if (want.caption)
            geometry.setSize(got->sizeHint());
        const bool inFontBox = got->parentWidget() != page;
        // Class names are compared as strings because QLabel derives from QFrame, so a cast to
        // QFrame would accept a label as well. A null want.text leaves the text unchecked, and a
        // control in the font box must have the control just before it as its parent.
        if (QLatin1String(got->metaObject()->className()) != QLatin1String(want.kind) ||
            got->objectName() != name || (want.text && textOf(got) != QLatin1String(want.text)) ||
            got->geometry() != geometry || inFontBox != want.inFontBox ||
            (inFontBox && got->parentWidget() != controls[i - 1]))
            return QStringLiteral("control %1: %2 \"%3\" \"%4\" at %5,%6 %7x%8")
                .arg(i)
                .arg(QLatin1String(got->metaObject()->className()), got->objectName(), textOf(got))
                .arg(got->x())
                .arg(got->y())
                .arg(got->width())
                .arg(got->height());
    }
    // Then the added ones, where no control of the page stood.
    const int swatchBase = row.firstEdit / 10 * 10;
    // Swatch numbers start from the tens of the first field: Routes has 31 / 10 * 10 = 30, which
    // gives Swatch31 to Swatch34. The place follows the colour's first field, so Color1's field at
    // 24,24 puts its swatch at 72,46.
    for (int color = 0; color < 4; ++color) {
        auto *swatch = qobject_cast<ColorSwatch *>(controls[eager + color]);
        const QPoint first = EagerPage[3 + 4 * color].geometry.topLeft();
        if (!swatch ||
            swatch->objectName() != QStringLiteral("Swatch%1").arg(swatchBase + color + 1) ||
            swatch->geometry() != QRect(first + QPoint(48, 22), QSize(41, 15)))
            return QStringLiteral("swatch %1").arg(color + 1);
    }
    // Drops the eight letters of "TabSheet" and keeps the number, so "TabSheet12" leads to
    // "ReadButton12", "PreviewBox12" and "NotWrittenLabel12".
    const QString sheet = QString::fromLatin1(row.tabSheet).mid(8);
    auto *read = qobject_cast<QPushButton *>(controls[eager + 4]);
    if (!read || read->objectName() != QStringLiteral("ReadButton") + sheet ||
        read->text() != QStringLiteral("Read From Rom") ||
        read->geometry() != QRect(76, 160, 89, 17))
        return QStringLiteral("Read From Rom");
    auto *preview = qobject_cast<QCheckBox *>(controls[eager + 5]);
    if (!preview || preview->objectName() != QStringLiteral("PreviewBox") + sheet ||
        preview->text() != QStringLiteral("Preview") || preview->isChecked() ||
        preview->geometry() != QRect(80, 184, 81, 17))
        return QStringLiteral("Preview");
    // Red and small, right of "Write To Rom" and short of the sample screen.
    auto *marker = qobject_cast<QLabel *>(controls[eager + 6]);
    // 161 is the first column after "Write To Rom" (80 + 81), and the sample picture starts at
    // 240. QRect's right() is the last column inside, so a value below 240 means no overlap.
    if (!marker || marker->objectName() != QStringLiteral("NotWrittenLabel") + sheet ||
        marker->text() != QStringLiteral("not written yet") || marker->x() < 161 ||
        marker->y() < 136 || marker->geometry().right() >= 240 ||
        marker->geometry().bottom() > 153 || marker->font().pixelSize() != 9 ||
        marker->palette().color(QPalette::WindowText) != QColor(Qt::red))
        return QStringLiteral("not written yet");
    return QString();
}

} // namespace

class TestPalettePages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // QTest finds a test's rows by the suffix _data on its name, so tests that run once per page
    // forward to one shared table.
    void namesAndLayout_data() { pages_data(); }
    void namesAndLayout();
    void writeChangesExactlyTheSlot_data() { pages_data(); }
    void writeChangesExactlyTheSlot();

    void setOnAFreshProgramCopiesZeros();
    void setCopiesTheHexBoxesAsTheyStand();
    void theWholeRoad();
    void refusedWrites_data();
    void refusedWrites();
    void writeWithoutImage();

    void pagesAreBuiltWhenFirstNeeded();
    void lateBuildMatchesTheEagerBuild_data();
    void lateBuildMatchesTheEagerBuild();

private:
    void pages_data();
    // These tests act on the pages as a user does who has visited them all.
    template <class T> T *named(const QString &name) const
    {
        // This side effect reaches pages that were never shown; without it their fields would not
        // exist to be found. A test that cares which pages are built has to use PalettePage's own
        // calls until that check is done.
        for (PalettePage *page : app_->Form1->PalettePages)
            page->ensureBuilt();
        T *found = app_->Form1->findChild<T *>(name);
        // The caller gets null for an unknown name, so the warning leaves in the log which name it
        // was.
        if (!found)
            qWarning("no %s", qPrintable(name));
        return found;
    }
    QString openFixture();

    // Members are destroyed in reverse order, which would remove the directory first. cleanup()
    // resets the two by hand to get the other order.
    std::unique_ptr<AppWindows> app_;
    std::unique_ptr<QTemporaryDir> dir_;
};

// Runs before every test function and every data row, so image, field texts and built pages don't
// carry over. If a check fails here, QTest skips the test itself. The wait is needed because tests
// go on to click and to ask isVisible().
void TestPalettePages::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    app_ = std::make_unique<AppWindows>();
    app_->Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(app_->Form1));
}

void TestPalettePages::cleanup()
{
    // The program goes first, while the file it opened still exists; destroying the QTemporaryDir
    // deletes the directory.
    app_.reset();
    dir_.reset();
}

// Writes the fixture and opens it through the file dialog. QVERIFY can't be used here, because it
// returns without a value, so a failure comes back as an empty string and the callers have to
// check for it.
QString TestPalettePages::openFixture()
{
    const QString path = dir_->filePath(QStringLiteral("road.gb"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(cartridge()) != ImageSize)
        return QString();
    // Flushes QFile's buffer; without this the program could read a file that is still too short.
    file.close();
    // Has to be set up before the click, since a modal dialog keeps control until it is closed.
    // The path is captured by value, so the handler doesn't depend on this function's locals.
    whenModal<QFileDialog>([path](QFileDialog *dialog) { typeFileName(dialog, path); });
    app_->Form1->Button2Click();
    return app_->Image.length == ImageSize ? path : QString();
}

// The row carries the index and not the table entry, because the tests also need it for the tab (k
// + 1) and for the slot's offset.
void TestPalettePages::pages_data()
{
    QTest::addColumn<int>("k");
    for (int k = 0; k < int(std::size(Pages)); ++k)
        QTest::newRow(Pages[k].caption) << k;
}

// Looks the controls up on the page itself and not through named(), so that the click on the tab
// is what builds them. The caption and the page's object name are checked before that click, as
// they must be there from the start.
void TestPalettePages::namesAndLayout()
{
    QFETCH(int, k);
    const PageRow &row = Pages[k];
    MultiRowPageControl *control = app_->Form1->PageControl1;
    QCOMPARE(control->tabText(k + 1), QLatin1String(row.caption));
    QWidget *page = control->widget(k + 1);
    QCOMPARE(page->objectName(), QLatin1String(row.tabSheet));

    // Clicking the tab shows the page.
    QTest::mouseClick(control->tabButton(k + 1), Qt::LeftButton);
    QCOMPARE(control->currentWidget(), page);
    QVERIFY(page->isVisible());

    // Colours run down the left column and then down the right one, and the second field of a pair
    // stands 32 pixels further right. On Routes, colour 2 with half 1 is Edit36 at 168,24.
    const QPoint firstFields[] = {{24, 24}, {24, 80}, {136, 24}, {136, 80}};
    const QColor labelColors[] = {Qt::red, QColor(0, 255, 0), Qt::blue, Qt::white};
    for (int color = 0; color < 4; ++color) {
        const QPoint at = firstFields[color];
        for (int half = 0; half < 2; ++half) {
            auto *field = page->findChild<QLineEdit *>(
                QStringLiteral("Edit%1").arg(row.firstEdit + color * 2 + half));
            QVERIFY(field);
            QCOMPARE(field->geometry(), QRect(at.x() + 32 * half, at.y(), 25, 21));
            QVERIFY(field->text().isEmpty());
            QCOMPARE(field->maxLength(), 32767); // no limit of ours
        }
        auto *set =
            page->findChild<QPushButton *>(QStringLiteral("Button%1").arg(row.setButtons[color]));
        QVERIFY(set);
        QCOMPARE(set->text(), QStringLiteral("Set"));
        QCOMPARE(set->geometry(), QRect(at.x() + 64, at.y(), 25, 20));

        QLabel *label = nullptr;
        // These captions have no object name, so the text is the way to find them.
        for (QLabel *candidate : page->findChildren<QLabel *>()) {
            if (candidate->text() == QStringLiteral("Color%1").arg(color + 1))
                label = candidate;
        }
        QVERIFY(label);
        QCOMPARE(label->pos(), at + QPoint(0, 24));
        QCOMPARE(label->palette().color(QPalette::WindowText), labelColors[color]);
    }
    auto *write = page->findChild<QPushButton *>(QStringLiteral("Button%1").arg(row.writeButton));
    QVERIFY(write);
    QCOMPARE(write->text(), QStringLiteral("Write To Rom"));
    QCOMPARE(write->geometry(), QRect(80, 136, 81, 17));

    QMap<QString, QLabel *> captions;
    // Labels with a text are collected for the position checks after the loop. Those without are
    // the two pictures, told apart by their parent: the sample screen lies on the page, while the
    // font picture lies in its frame and starts 94 pixels above the frame's top, so the frame
    // clips it to a small part.
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            captions[label->text()] = label;
        else if (label->parentWidget() == page)
            QCOMPARE(label->geometry(), QRect(240, 8, 169, 161));
        else
            QCOMPARE(label->geometry(), QRect(8, -94, 169, 143));
        if (label->text().isEmpty())
            QVERIFY(!label->pixmap().isNull());
    }
    QCOMPARE(captions.value(QStringLiteral("This Is What It Looks Like With The Colors"))->pos(),
             QPoint(232, 184));
    QCOMPARE(captions.value(QStringLiteral("(The Colors are below the edits)"))->pos(),
             QPoint(256, 200));
    QCOMPARE(captions.value(QStringLiteral("<--- the font box"))->pos(),
             QPoint(row.fontBoxCaptionLeft, 152));
}

// Compares the whole image, so a write that also touched a neighbouring page's slot would fail
// just as a wrong byte in the page's own slot would.
void TestPalettePages::writeChangesExactlyTheSlot()
{
    QFETCH(int, k);
    const PageRow &row = Pages[k];
    QVERIFY(!openFixture().isEmpty());
    const QByteArray before = imageBytes(app_->Image);

    // Eight texts for eight fields in order: field i must end up as byte i of the slot, as the hex
    // string below spells out.
    const char *texts[] = {"1F", "00", "E0", "03", "00", "7C", "FF", "7F"};
    for (int i = 0; i < 8; ++i)
        named<QLineEdit>(QStringLiteral("Edit%1").arg(row.firstEdit + i))
            ->setText(QLatin1String(texts[i]));
    QTest::mouseClick(named<QPushButton>(QStringLiteral("Button%1").arg(row.writeButton)),
                      Qt::LeftButton);

    QByteArray expected = before;
    // Slots follow one another in page order: Routes at 0x72660, Cerulean at 0x72680, Saffron City
    // at 0x726B8. Replacing eight bytes with eight leaves everything behind them in place.
    const int offset = 0x72660 + 8 * k;
    expected.replace(offset, 8, QByteArray::fromHex("1F00E003007CFF7F"));
    QCOMPARE(imageBytes(app_->Image), expected);
    QVERIFY(app_->Form1->isModified());
}

// "Set" has to find "00" in both hex boxes even this early, not an empty text. Edit13, the first
// field of Color2, shows that the copy stays within its own pair.
void TestPalettePages::setOnAFreshProgramCopiesZeros()
{
    // "Pallet", Color1, while the colour window has not been shown yet.
    QVERIFY(!app_->Form2->isVisible());
    named<QPushButton>(QStringLiteral("Button7"))->click();
    QCOMPARE(named<QLineEdit>(QStringLiteral("Edit11"))->text(), QStringLiteral("00"));
    QCOMPARE(named<QLineEdit>(QStringLiteral("Edit12"))->text(), QStringLiteral("00"));
    QVERIFY(named<QLineEdit>(QStringLiteral("Edit13"))->text().isEmpty());
}

// "Set" copies text without judging it; a bad value is refused when the page is written, as
// refusedWrites() checks.
void TestPalettePages::setCopiesTheHexBoxesAsTheyStand()
{
    // Whatever the user typed into the hex boxes, valid or not, in every colour of a page.
    app_->Form2->ensureBuilt();
    app_->Form2->Edit1->setText(QStringLiteral("zz"));
    app_->Form2->Edit2->setText(QStringLiteral("1 2"));
    // Indigo's four "Set" buttons. The third, Button60, fills Edit115 and Edit116, from 111 + 2 *
    // 2 and 112 + 2 * 2.
    const int buttons[] = {58, 59, 60, 61};
    for (int color = 0; color < 4; ++color) {
        named<QPushButton>(QStringLiteral("Button%1").arg(buttons[color]))->click();
        QCOMPARE(named<QLineEdit>(QStringLiteral("Edit%1").arg(111 + 2 * color))->text(),
                 QStringLiteral("zz"));
        QCOMPARE(named<QLineEdit>(QStringLiteral("Edit%1").arg(112 + 2 * color))->text(),
                 QStringLiteral("1 2"));
    }
    // Routes' third "Set" fills the third colour of Routes only.
    app_->Form2->Edit1->setText(QStringLiteral("AB"));
    // Button21 is third in Routes' list, so its pair starts at 31 + 2 * 2 = 35.
    named<QPushButton>(QStringLiteral("Button21"))->click();
    QCOMPARE(named<QLineEdit>(QStringLiteral("Edit35"))->text(), QStringLiteral("AB"));
    QVERIFY(named<QLineEdit>(QStringLiteral("Edit31"))->text().isEmpty());
}

// Goes from opening a file to saving it in one run and judges the result by the bytes on disk, not
// by the program's own image.
void TestPalettePages::theWholeRoad()
{
    const QString path = openFixture();
    QVERIFY(!path.isEmpty());

    // Compose pure red with the slider, as a user drags it.
    app_->Form2->ensureBuilt();
    // 248 is 31 * 8, and 31 is the 1F that the first hex box must show.
    app_->Form2->ScrollBar1->setValue(248);
    QCOMPARE(app_->Form2->r->value(), 248);
    QCOMPARE(app_->Form2->Edit1->text(), QStringLiteral("1F"));
    QCOMPARE(app_->Form2->Edit2->text(), QStringLiteral("00"));

    // "Set" of Color3 on "Cerulean", then the other six fields by hand.
    QTest::mouseClick(app_->Form1->PageControl1->tabButton(5), Qt::LeftButton);
    // Tab 5 is the page with k = 4. Button30 is the third "Set" there and fills Edit55 and Edit56,
    // which is why these two are missing from the typed list.
    QTest::mouseClick(named<QPushButton>(QStringLiteral("Button30")), Qt::LeftButton);
    QCOMPARE(named<QLineEdit>(QStringLiteral("Edit55"))->text(), QStringLiteral("1F"));
    QCOMPARE(named<QLineEdit>(QStringLiteral("Edit56"))->text(), QStringLiteral("00"));
    // The lower-case "ff" is deliberate input: it must arrive in the file as the byte FF.
    const std::pair<int, const char *> typed[] = {{51, "01"}, {52, "02"}, {53, "03"},
                                                  {54, "04"}, {57, "ff"}, {58, "7F"}};
    for (const auto &[edit, text] : typed) {
        QLineEdit *field = named<QLineEdit>(QStringLiteral("Edit%1").arg(edit));
        field->setFocus();
        QTest::keyClicks(field, QLatin1String(text));
    }
    QTest::mouseClick(named<QPushButton>(QStringLiteral("Button32")), Qt::LeftButton);

    // The recorder has to be in place before the click, because the message appears while the
    // click is being handled.
    auto saved = recordMessageBox();
    QTest::mouseClick(app_->Form1->Button1, Qt::LeftButton);
    QCOMPARE(saved->text, QStringLiteral("File saved!"));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Made afresh from the formula and not taken from the program's image, so a fault in loading
    // or saving shows up as well. The slot is 0x72660 + 8 * 4 = 0x72680.
    QByteArray expected = cartridge();
    expected.replace(0x72680, 8,
                     QByteArray::fromHex("01020304"
                                         "1F00"
                                         "FF7F"));
    QCOMPARE(file.readAll(), expected);
}

// Each row spoils one field, at index 0, 3, 5 or 7. "1FF" does parse as hex, but 511 is more than
// 255, hence the different wording of its message.
void TestPalettePages::refusedWrites_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty first field") << 0 << ""
                                       << "'$' is not a valid integer value.";
    QTest::newRow("not hex") << 3 << "1G"
                             << "'$1G' is not a valid integer value.";
    QTest::newRow("blank inside") << 5 << "1 F"
                                  << "'$1 F' is not a valid integer value.";
    QTest::newRow("above a byte") << 7 << "1FF"
                                  << "'$1FF' is not a valid byte value.";
}

// A refused write must leave no trace. The row that spoils the last field is the strictest: seven
// valid fields come before it, so the unchanged image shows that nothing is stored until all eight
// have been accepted.
void TestPalettePages::refusedWrites()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QVERIFY(!openFixture().isEmpty());
    const QByteArray before = imageBytes(app_->Image);

    // "Pewter", every field valid but one.
    for (int i = 0; i < 8; ++i)
        named<QLineEdit>(QStringLiteral("Edit%1").arg(41 + i))
            ->setText(i == field ? text : QStringLiteral("5A"));
    auto seen = recordMessageBox();
    named<QPushButton>(QStringLiteral("Button28"))->click();
    QVERIFY(seen->shown);
    QCOMPARE(seen->title, QStringLiteral("Tintora"));
    QCOMPARE(seen->icon, QMessageBox::Critical);
    QCOMPARE(seen->text, message);
    QCOMPARE(imageBytes(app_->Image), before);
    QVERIFY(!app_->Form1->isModified());
    // The fields keep their texts for the user to mend.
    QCOMPARE(named<QLineEdit>(QStringLiteral("Edit%1").arg(41 + field))->text(), text);
}

// All eight fields are valid, so the missing image is the one reason left to refuse. The image
// must also stay empty and not grow to make room for the slot.
void TestPalettePages::writeWithoutImage()
{
    for (int i = 0; i < 8; ++i)
        named<QLineEdit>(QStringLiteral("Edit%1").arg(121 + i))->setText(QStringLiteral("00"));
    auto seen = recordMessageBox();
    named<QPushButton>(QStringLiteral("Button67"))->click();
    QVERIFY(seen->shown);
    QCOMPARE(seen->text, QStringLiteral("No cartridge image is open."));
    QVERIFY(app_->Image.bytes.empty());
    QVERIFY(!app_->Form1->isModified());
}

// Works through the pages' own calls and leaves named() to the last line, because that helper
// would build the other eleven pages and spoil the checks.
void TestPalettePages::pagesAreBuiltWhenFirstNeeded()
{
    const std::vector<PalettePage *> &pages = app_->Form1->PalettePages;
    MultiRowPageControl *control = app_->Form1->PageControl1;
    // At start every palette page is a caption and an empty page.
    for (std::size_t k = 0; k < pages.size(); ++k) {
        QCOMPARE(control->tabText(int(k) + 1), QLatin1String(Pages[k].caption));
        QVERIFY(!pages[k]->isBuilt());
        QVERIFY2(pages[k]->findChildren<QWidget *>().isEmpty(), Pages[k].caption);
    }
    // Showing "Viridian" builds it, and only it: the eleven others stay empty.
    QTest::mouseClick(control->tabButton(3), Qt::LeftButton);
    // In Qt, a child created under a parent that is already visible stays hidden until it is shown
    // explicitly. The visibility check further down covers that case.
    QVERIFY(pages[2]->isBuilt());
    for (std::size_t k = 0; k < pages.size(); ++k) {
        if (k != 2)
            QVERIFY2(pages[k]->findChildren<QWidget *>().isEmpty(), Pages[k].caption);
    }
    // Built while on screen, every control shows, but "not written yet" with nothing typed.
    for (QWidget *child : pages[2]->findChildren<QWidget *>())
        QVERIFY2(child->isVisible() == (child != pages[2]->notWrittenLabel()),
                 qPrintable(child->objectName()));

    // A page keeps its texts once built, whatever is shown later.
    pages[2]->field(3)->setText(QStringLiteral("7E"));
    // Leaving for "Pewter" and coming back would lose the text if showing a page built it again.
    // field() counts from zero, so field(3) is Edit24, from 21 + 3.
    QTest::mouseClick(control->tabButton(4), Qt::LeftButton);
    QTest::mouseClick(control->tabButton(3), Qt::LeftButton);
    QCOMPARE(named<QLineEdit>(QStringLiteral("Edit24"))->text(), QStringLiteral("7E"));
}

// Twelve pages times four ways of reaching one that isn't built yet gives 48 rows, with names such
// as "Routes by tab".
void TestPalettePages::lateBuildMatchesTheEagerBuild_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("how");
    for (int k = 0; k < int(std::size(Pages)); ++k) {
        for (const char *how : {"tab", "set", "write", "read"})
            QTest::addRow("%s by %s", Pages[k].caption, how) << k << QString::fromLatin1(how);
    }
}

void TestPalettePages::lateBuildMatchesTheEagerBuild()
{
    QFETCH(int, k);
    QFETCH(QString, how);
    TForm1 *form = app_->Form1;
    PalettePage *page = form->PalettePages[k];
    QVERIFY(!page->isBuilt());
    // Sets the image directly, without the file dialog. Every byte is the same, so a read must
    // show "5A" in whichever field is looked at; the length is a separate member and has to be set
    // along with the bytes.
    app_->Image.bytes = std::vector<std::uint8_t>(0x80000, 0x5A);
    app_->Image.length = 0x80000;

    if (how == QLatin1String("tab")) {
        QTest::mouseClick(form->PageControl1->tabButton(k + 1), Qt::LeftButton);
    } else if (how == QLatin1String("set")) {
        // The handlers are called directly in these branches, since the page has no buttons to
        // click yet. Colour index 2 is Color3, whose pair starts at field 2 * 2 = 4.
        form->SetButtonClick(std::size_t(k), 2);
        QCOMPARE(page->field(4)->text(), QStringLiteral("00"));
    } else if (how == QLatin1String("write")) {
        // Empty fields: refused at the first, as on a page that was shown.
        auto seen = recordMessageBox();
        form->WriteToRomClick(std::size_t(k));
        QCOMPARE(seen->text, QStringLiteral("'$' is not a valid integer value."));
    } else {
        form->ReadFromRomClick(std::size_t(k));
        QCOMPARE(page->field(7)->text(), QStringLiteral("5A"));
    }
    QVERIFY(page->isBuilt());
    // An empty result means no difference; otherwise the failure message names the first control
    // that deviates.
    QCOMPARE(differenceFromEagerBuild(page, Pages[k]), QString());
    // No other page was built on the way.
    for (PalettePage *other : form->PalettePages)
        QCOMPARE(other->isBuilt(), other == page);

    // Shown afterwards, all of it is on screen; "not written yet" only after Set.
    QTest::mouseClick(form->PageControl1->tabButton(k + 1), Qt::LeftButton);
    const bool set = how == QLatin1String("set");
    // After "set" the page holds a value that isn't in the image. The refused write left the
    // fields empty and the read took them from the image, so neither may raise the mark.
    QCOMPARE(page->isNotWritten(), set);
    for (QWidget *child : page->findChildren<QWidget *>())
        QVERIFY2(child->isVisible() == (child != page->notWrittenLabel() || set),
                 qPrintable(child->objectName()));
}

QTEST_MAIN(TestPalettePages)
#include "test_palettepages.moc"
