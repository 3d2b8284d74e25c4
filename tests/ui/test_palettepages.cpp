#include "AppWindows.h"
#include "ModalDriver.h"
#include "MultiRowPageControl.h"
#include "PalettePage.h"
#include "SpinEdit.h"
#include "Unit1.h"
#include "Unit2.h"
#include "palette.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int ImageSize = 0x80000;

QByteArray cartridge()
{
    QByteArray bytes(ImageSize, Qt::Uninitialized);
    for (int i = 0; i < ImageSize; ++i)
        bytes[i] = static_cast<char>((i * 13 + (i >> 9)) & 0xFF);
    return bytes;
}

QByteArray imageBytes(const TRomImage &image)
{
    return QByteArray(reinterpret_cast<const char *>(image.bytes.data()),
                      static_cast<int>(image.bytes.size()));
}

struct PageRow {
    const char *caption;
    const char *tabSheet;
    int firstEdit;
    std::array<int, 4> setButtons;
    int writeButton;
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

} // namespace

class TestPalettePages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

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

private:
    void pages_data();
    template <class T> T *named(const QString &name) const
    {
        T *found = app_->Form1->findChild<T *>(name);
        if (!found)
            qWarning("no %s", qPrintable(name));
        return found;
    }
    QString openFixture();

    std::unique_ptr<AppWindows> app_;
    std::unique_ptr<QTemporaryDir> dir_;
};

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
    app_.reset();
    dir_.reset();
}

QString TestPalettePages::openFixture()
{
    const QString path = dir_->filePath(QStringLiteral("road.gb"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(cartridge()) != ImageSize)
        return QString();
    file.close();
    whenModal<QFileDialog>([path](QFileDialog *dialog) { typeFileName(dialog, path); });
    app_->Form1->Button2Click();
    return app_->Image.length == ImageSize ? path : QString();
}

void TestPalettePages::pages_data()
{
    QTest::addColumn<int>("k");
    for (int k = 0; k < int(std::size(Pages)); ++k)
        QTest::newRow(Pages[k].caption) << k;
}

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

void TestPalettePages::writeChangesExactlyTheSlot()
{
    QFETCH(int, k);
    const PageRow &row = Pages[k];
    QVERIFY(!openFixture().isEmpty());
    const QByteArray before = imageBytes(app_->Image);

    const char *texts[] = {"1F", "00", "E0", "03", "00", "7C", "FF", "7F"};
    for (int i = 0; i < 8; ++i)
        named<QLineEdit>(QStringLiteral("Edit%1").arg(row.firstEdit + i))
            ->setText(QLatin1String(texts[i]));
    QTest::mouseClick(named<QPushButton>(QStringLiteral("Button%1").arg(row.writeButton)),
                      Qt::LeftButton);

    QByteArray expected = before;
    const int offset = 0x72660 + 8 * k;
    expected.replace(offset, 8, QByteArray::fromHex("1F00E003007CFF7F"));
    QCOMPARE(imageBytes(app_->Image), expected);
    QVERIFY(app_->Form1->isModified());
}

void TestPalettePages::setOnAFreshProgramCopiesZeros()
{
    // "Pallet", Color1, while the colour window has not been shown yet.
    QVERIFY(!app_->Form2->isVisible());
    named<QPushButton>(QStringLiteral("Button7"))->click();
    QCOMPARE(named<QLineEdit>(QStringLiteral("Edit11"))->text(), QStringLiteral("00"));
    QCOMPARE(named<QLineEdit>(QStringLiteral("Edit12"))->text(), QStringLiteral("00"));
    QVERIFY(named<QLineEdit>(QStringLiteral("Edit13"))->text().isEmpty());
}

void TestPalettePages::setCopiesTheHexBoxesAsTheyStand()
{
    // Whatever the user typed into the hex boxes, valid or not, in every colour of a page.
    app_->Form2->ensureBuilt();
    app_->Form2->Edit1->setText(QStringLiteral("zz"));
    app_->Form2->Edit2->setText(QStringLiteral("1 2"));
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
    named<QPushButton>(QStringLiteral("Button21"))->click();
    QCOMPARE(named<QLineEdit>(QStringLiteral("Edit35"))->text(), QStringLiteral("AB"));
    QVERIFY(named<QLineEdit>(QStringLiteral("Edit31"))->text().isEmpty());
}

void TestPalettePages::theWholeRoad()
{
    const QString path = openFixture();
    QVERIFY(!path.isEmpty());

    // Compose pure red with the slider, as a user drags it.
    app_->Form2->ensureBuilt();
    app_->Form2->ScrollBar1->setValue(248);
    QCOMPARE(app_->Form2->r->value(), 248);
    QCOMPARE(app_->Form2->Edit1->text(), QStringLiteral("1F"));
    QCOMPARE(app_->Form2->Edit2->text(), QStringLiteral("00"));

    // "Set" of Color3 on "Cerulean", then the other six fields by hand.
    QTest::mouseClick(app_->Form1->PageControl1->tabButton(5), Qt::LeftButton);
    QTest::mouseClick(named<QPushButton>(QStringLiteral("Button30")), Qt::LeftButton);
    QCOMPARE(named<QLineEdit>(QStringLiteral("Edit55"))->text(), QStringLiteral("1F"));
    QCOMPARE(named<QLineEdit>(QStringLiteral("Edit56"))->text(), QStringLiteral("00"));
    const std::pair<int, const char *> typed[] = {{51, "01"}, {52, "02"}, {53, "03"},
                                                  {54, "04"}, {57, "ff"}, {58, "7F"}};
    for (const auto &[edit, text] : typed) {
        QLineEdit *field = named<QLineEdit>(QStringLiteral("Edit%1").arg(edit));
        field->setFocus();
        QTest::keyClicks(field, QLatin1String(text));
    }
    QTest::mouseClick(named<QPushButton>(QStringLiteral("Button32")), Qt::LeftButton);

    auto saved = recordMessageBox();
    QTest::mouseClick(app_->Form1->Button1, Qt::LeftButton);
    QCOMPARE(saved->text, QStringLiteral("File saved!"));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray expected = cartridge();
    expected.replace(0x72680, 8,
                     QByteArray::fromHex("01020304"
                                         "1F00"
                                         "FF7F"));
    QCOMPARE(file.readAll(), expected);
}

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

QTEST_MAIN(TestPalettePages)
#include "test_palettepages.moc"
