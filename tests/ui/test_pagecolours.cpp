/*
 * Drives the palette pages and the colour window through their widgets and compares the results
 * with colour values worked out here. Texts typed, read from the image or copied from the colour
 * window become 15-bit words, which feed the swatches, the sample picture and the bytes written
 * back. The look chosen in the View menu changes only how those words are shown, so several tests
 * check the display and the stored texts side by side. Each test gets new windows from init, and
 * the image is filled in memory by the tests that need one.
 */
#include "AppWindows.h"
#include "ColorSwatch.h"
#include "ModalDriver.h"
#include "MultiRowPageControl.h"
#include "PalettePage.h"
#include "SpinEdit.h"
#include "Unit1.h"
#include "Unit2.h"
#include "palette.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace {

constexpr int ImageSize = 0x80000;

// The four colours of the sample screen and of the page's labels, Color1 to Color4.
const QRgb Legend[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};

// The handheld screen's curve and colour mix, written out here apart from the program.
const int Curve[32] = {0,   6,   12,  20,  28,  36,  45,  56,  66,  76,  88,
                       100, 113, 125, 137, 149, 161, 172, 182, 192, 202, 210,
                       218, 225, 232, 238, 243, 247, 250, 252, 254, 255};

// Works out the shown colour for a word under a look given by its menu caption. A name that
// matches neither screen look, the empty string included, gives the colour as stored, which is why
// later tests can pass QString().
QRgb expectedLook(const QString &look, int word)
{
    // Red is in bits 0 to 4, green in 5 to 9 and blue in 10 to 14, and bit 15 is masked away. For
    // 0x2221 this gives r = 1, g = 17, b = 8.
    const int r = word & 31, g = (word >> 5) & 31, b = (word >> 10) & 31;
    // Each channel goes through the table alone: 0x2221 becomes (6, 172, 66).
    if (look == QLatin1String("Screen curve"))
        return qRgb(Curve[r], Curve[g], Curve[b]);
    // Channels bleed into one another here. The weights of each result add up to the same total,
    // so full white 0x7FFF gives 248 three times, while pure red 0x001F gives (201, 0, 46) after
    // the integer division.
    if (look == QLatin1String("Screen colours"))
        return qRgb((13 * r + 2 * g + b) / 2, (3 * g + b) * 2, (3 * r + 2 * g + 11 * b) / 2);
    // The largest channel value is therefore 248, not 255.
    return qRgb(r * 8, g * 8, b * 8);
}

QRgb swatchColor(const QFrame *c)
{
    return c->palette().color(QPalette::Window).rgb();
}

} // namespace

// Qt Test runs the private slots as tests, with init before and cleanup after each data row. A
// slot whose name ends in _data fills the rows for the slot of the same name without that ending.
class TestPageColours : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void readFromRomFillsTheFields_data();
    void readFromRomFillsTheFields();
    void readFromRomRefused_data();
    void readFromRomRefused();

    void swatchFollowsTypedAndSetTexts_data();
    void swatchFollowsTypedAndSetTexts();
    void swatchOfTextsThatAreNotBytes_data();
    void swatchOfTextsThatAreNotBytes();

    void viewMenu();
    void lookAppliesEverywhereAndKeepsBytes_data();
    void lookAppliesEverywhereAndKeepsBytes();

    void previewRecoloursTheTableOnly();

    void swatchClickLoadsTheColourWindow_data();
    void swatchClickLoadsTheColourWindow();

    void copyColour_data();
    void copyColour();
    void pasteColour_data();
    void pasteColour();
    void pasteEveryChannelWrittenEitherWay();
    void swatchMenu();

private:
    // k counts palette slots from 0 and is not checked here. The pointer belongs to the windows in
    // app_, so it must not be kept past cleanup.
    PalettePage *page(int k) { return app_->Form1->PalettePages[std::size_t(k)]; }
    void openImage();
    void chooseLook(const QString &caption);

    std::unique_ptr<AppWindows> app_;
};

void TestPageColours::init()
{
    app_ = std::make_unique<AppWindows>();
    app_->Form1->show();
    // The tests send mouse clicks and keys to real widgets, so the form has to be on screen before
    // they start.
    QVERIFY(QTest::qWaitForWindowExposed(app_->Form1));
}

void TestPageColours::cleanup()
{
    // Destroying the windows here keeps texts, look and image of one row from reaching the next.
    app_.reset();
}

// An image whose every byte is known: byte i holds i * 7 + 3.
void TestPageColours::openImage()
{
    // The bytes are put straight into the image, without a file, so the length has to be set by
    // hand to agree with them.
    app_->Image.bytes.resize(ImageSize);
    for (int i = 0; i < ImageSize; ++i)
        app_->Image.bytes[std::size_t(i)] = std::uint8_t(i * 7 + 3);
    // The size of 0x80000 bytes leaves room for the last palette, which ends at 468672.
    app_->Image.length = ImageSize;
}

void TestPageColours::chooseLook(const QString &caption)
{
    // The look is chosen by triggering the menu's own action, so the form's handling of the choice
    // is tested as well. The caption must match exactly. When none does, QFAIL marks the test as
    // failed but returns only from this helper.
    for (QAction *action : app_->Form1->View1->actions()) {
        if (action->text() == caption) {
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no look ") + caption));
}

void TestPageColours::readFromRomFillsTheFields_data()
{
    // One row for each palette slot, named by its caption so that a failure tells which palette
    // went wrong.
    QTest::addColumn<int>("k");
    for (int k = 0; k < int(PaletteSlots.size()); ++k)
        QTest::newRow(PaletteSlots[std::size_t(k)].caption) << k;
}

void TestPageColours::readFromRomFillsTheFields()
{
    QFETCH(int, k);
    openImage();
    // One slot with bytes of every digit kind, the others as the image holds them.
    const std::uint8_t bytes[8] = {0x00, 0x0A, 0xF0, 0x7F, 0x1F, 0xFF, 0xab, 0x09};
    // The eight bytes are four colours of two bytes, low byte first, and field i shows the byte at
    // offset + i.
    const std::size_t offset = PaletteSlots[std::size_t(k)].offset;
    std::copy(std::begin(bytes), std::end(bytes), app_->Image.bytes.begin() + long(offset));
    // This copy is taken after the eight bytes are planted, so the comparisons below notice a
    // change made by the read or the write alone.
    const std::vector<std::uint8_t> before = app_->Image.bytes;

    // A text already in a field must be replaced by the read, not kept.
    page(k)->field(2)->setText(QStringLiteral("typed"));
    // Palette page k is behind tab k + 1, because the first tab is not a palette page.
    QTest::mouseClick(app_->Form1->PageControl1->tabButton(k + 1), Qt::LeftButton);
    QTest::mouseClick(page(k)->readButton(), Qt::LeftButton);
    const char *texts[8] = {"00", "0A", "F0", "7F", "1F", "FF", "AB", "09"};
    // The fields must hold two upper-case digits each: 0x0A comes back as 0A with its zero, and
    // 0xab as AB.
    for (int i = 0; i < 8; ++i)
        QCOMPARE(page(k)->field(i)->text(), QLatin1String(texts[i]));
    QCOMPARE(app_->Image.bytes, before);
    // Reading only fills fields, so it must not mark the image as modified.
    QVERIFY(!app_->Form1->isModified());
    // The other pages keep their (empty) fields.
    PalettePage *other = page((k + 1) % 12);
    // The modulo above wraps round, so slot 11 is checked against page 0.
    for (int i = 0; i < 8; ++i)
        QVERIFY(other->field(i)->text().isEmpty());
    // Read back, written back: the image is unchanged.
    QTest::mouseClick(page(k)->writeButton(), Qt::LeftButton);
    QCOMPARE(app_->Image.bytes, before);
}

void TestPageColours::readFromRomRefused_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("message");
    QTest::newRow("no image") << 0 << 0 << "No cartridge image is open.";
    // The last palette starts at 468664 and 0x726B9 is 468665, so the image holds just the first
    // of its eight bytes. A check of the start offset alone would let this image through.
    QTest::newRow("short image")
        << 0x726B9 << 11
        << "The cartridge image is too small for the palette \" Saffron City\": it has 468665 "
           "bytes, the palette needs 468672.";
}

void TestPageColours::readFromRomRefused()
{
    QFETCH(int, size);
    QFETCH(int, k);
    QFETCH(QString, message);
    app_->Image.bytes.assign(std::size_t(size), 0x11);
    app_->Image.length = size;
    // The texts mix bytes, an empty field and texts that are not hex, since a refused read has to
    // leave whatever was typed.
    const char *texts[8] = {"1F", "", "zz", "00", "7f", "1 2", "FF", "03"};
    for (int i = 0; i < 8; ++i)
        page(k)->field(i)->setText(QLatin1String(texts[i]));

    // The same box a write shows for the same image.
    auto written = recordMessageBox();
    // All fields get valid bytes first, so that the write is refused because of the image and not
    // because of a text such as zz.
    for (int i = 0; i < 8; ++i)
        page(k)->field(i)->setText(QStringLiteral("00"));
    page(k)->writeButton()->click();
    QVERIFY(written->shown);
    // The write is done with, so the mixed texts go back in before the read that must preserve
    // them.
    for (int i = 0; i < 8; ++i)
        page(k)->field(i)->setText(QLatin1String(texts[i]));

    auto seen = recordMessageBox();
    page(k)->readButton()->click();
    QVERIFY(seen->shown);
    QCOMPARE(seen->title, QStringLiteral("Tintora"));
    QCOMPARE(seen->icon, QMessageBox::Critical);
    QCOMPARE(seen->text, message);
    // Since the read's text was just compared with the expected message, this also pins the
    // wording of the write's box.
    QCOMPARE(seen->text, written->text);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(page(k)->field(i)->text(), QLatin1String(texts[i]));
}

void TestPageColours::swatchFollowsTypedAndSetTexts_data()
{
    // The captions double as row names and as the names that chooseLook and expectedLook go by.
    // Another test reuses these rows.
    QTest::addColumn<QString>("look");
    for (const char *look : {"Colours as stored", "Screen curve", "Screen colours"})
        QTest::newRow(look) << QString::fromLatin1(look);
}

void TestPageColours::swatchFollowsTypedAndSetTexts()
{
    QFETCH(QString, look);
    chooseLook(look);
    PalettePage *cerulean = page(4);
    QTest::mouseClick(app_->Form1->PageControl1->tabButton(5), Qt::LeftButton);

    // Typed key by key: the swatch follows each keystroke, hatched until both are bytes.
    QLineEdit *low = cerulean->field(2), *high = cerulean->field(3);
    // Colour n uses fields 2n and 2n + 1, so these two fields belong to swatch 1.
    low->setFocus();
    QTest::keyClicks(low, QStringLiteral("E"));
    QVERIFY(!cerulean->swatch(1)->color());
    QTest::keyClicks(low, QStringLiteral("0"));
    // The low byte E0 is complete now, but the high field is still empty, so there is no word to
    // show.
    QVERIFY(!cerulean->swatch(1)->color());
    high->setFocus();
    // A single digit already counts as a byte: E0 and 3 make 0x03E0, full green.
    QTest::keyClicks(high, QStringLiteral("3"));
    QCOMPARE(cerulean->swatch(1)->color()->rgb(), expectedLook(look, 0x03E0));
    // Emptying the high field must take the colour away again and not leave the last valid one.
    QTest::keyClick(high, Qt::Key_Backspace);
    QVERIFY(!cerulean->swatch(1)->color());
    QTest::keyClicks(high, QStringLiteral("7c"));
    QCOMPARE(cerulean->swatch(1)->color()->rgb(), expectedLook(look, 0x7CE0));

    // Set copies the colour window's texts, and the swatch shows them at once.
    const struct {
        int r, g, b, word;
    } rows[] = {{248, 0, 0, 0x001F},     {0, 248, 0, 0x03E0},  {0, 0, 248, 0x7C00},
                {248, 248, 248, 0x7FFF}, {8, 136, 64, 0x2221}, {0, 0, 0, 0x0000}};
    for (const auto &row : rows) {
        // The word is r / 8 + g / 8 * 32 + b / 8 * 1024. For (8, 136, 64) that is 1 + 544 + 8192 =
        // 8737, or 0x2221.
        app_->Form2->SetChannels(row.r, row.g, row.b);
        QTest::mouseClick(cerulean->setButton(0), Qt::LeftButton);
        QCOMPARE(cerulean->swatch(0)->color()->rgb(), expectedLook(look, row.word));
    }
    // Bit 15 is not part of the colour.
    cerulean->setColorTexts(3, QStringLiteral("FF"), QStringLiteral("FF"));
    QCOMPARE(cerulean->swatch(3)->color()->rgb(), expectedLook(look, 0x7FFF));
    // Every other swatch is still hatched.
    QVERIFY(!cerulean->swatch(2)->color());
}

void TestPageColours::swatchOfTextsThatAreNotBytes_data()
{
    // The rows mark where a text stops being a byte: signs, prefixes, blanks and values above FF
    // are refused, while short texts, leading zeros and lower case are accepted. The first text is
    // the low byte, so 1 and 2 give 0x0201.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("word"); // -1: hatched
    QTest::newRow("both empty") << ""
                                << "" << -1;
    QTest::newRow("second empty") << "1F"
                                  << "" << -1;
    QTest::newRow("not hex") << "1G"
                             << "00" << -1;
    QTest::newRow("blank inside") << "1F"
                                  << "0 0" << -1;
    QTest::newRow("blank before") << " 1F"
                                  << "00" << -1;
    QTest::newRow("dollar") << "$1F"
                            << "00" << -1;
    QTest::newRow("0x") << "0x1F"
                        << "00" << -1;
    QTest::newRow("above a byte") << "1FF"
                                  << "00" << -1;
    QTest::newRow("minus") << "-1"
                           << "00" << -1;
    QTest::newRow("one digit each") << "1"
                                    << "2" << 0x0201;
    QTest::newRow("leading zeros") << "00000001F"
                                   << "0" << 0x001F;
    QTest::newRow("lower case") << "ab"
                                << "7f" << 0x7FAB;
}

void TestPageColours::swatchOfTextsThatAreNotBytes()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, word);
    PalettePage *indigo = page(10);
    // From a valid colour to the row's texts: never the old colour.
    indigo->setColorTexts(2, QStringLiteral("E0"), QStringLiteral("03"));
    QVERIFY(indigo->swatch(2)->color());
    indigo->setColorTexts(2, first, second);
    if (word < 0) {
        // The drawn swatch and the word behind it must agree that there is no colour.
        QVERIFY(!indigo->swatch(2)->color());
        QVERIFY(!indigo->colorWord(2));
        // Drawn hatched: not one flat colour.
        const QImage drawn = indigo->swatch(2)->grab().toImage();
        // Three pixels are left out on each side, so that a border cannot supply the second colour
        // counted below.
        const QRect inside = drawn.rect().adjusted(3, 3, -3, -3);
        QSet<QRgb> seen;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                seen.insert(drawn.pixel(x, y));
        // A flat fill would give a single colour here, so two or more show that a pattern was
        // drawn.
        QVERIFY(seen.size() >= 2);
    } else {
        QCOMPARE(*indigo->colorWord(2), word);
        // No look has been chosen in these new windows, so the colour is the stored one. The word
        // 0x7FAB has channels 11, 29 and 31 and shows as (88, 232, 248).
        QCOMPARE(indigo->swatch(2)->color()->rgb(), expectedLook(QString(), word));
        const QImage drawn = indigo->swatch(2)->grab().toImage();
        QCOMPARE(drawn.pixel(drawn.rect().center()), expectedLook(QString(), word));
    }
}

void TestPageColours::viewMenu()
{
    TForm1 *form = app_->Form1;
    const QList<QAction *> menus = form->MainMenu1->actions();
    // With -1 for a menu that was not found, the check that view is above 0 fails both for a
    // missing View menu and for one in first place.
    int view = -1, help = -1;
    for (int i = 0; i < menus.size(); ++i) {
        if (menus[i]->text() == QStringLiteral("View"))
            view = i;
        if (menus[i]->text() == QStringLiteral("Help"))
            help = i;
    }
    QVERIFY(view > 0);
    QCOMPARE(help, view + 1);
    QCOMPARE(menus[view]->menu(), form->View1);

    // The three looks, then a separator and "Play Rom".
    const QList<QAction *> items = form->View1->actions();
    QCOMPARE(items.size(), 5);
    QVERIFY(items[3]->isSeparator());
    QCOMPARE(items[4], form->PlayRom1);
    const QList<QAction *> looks = items.mid(0, 3);
    const char *captions[] = {"Colours as stored", "Screen curve", "Screen colours"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(looks[i]->text(), QLatin1String(captions[i]));
        QVERIFY(looks[i]->isCheckable());
        // Only the first look is checked at the start, which has to agree with the form's look()
        // tested further down.
        QCOMPARE(looks[i]->isChecked(), i == 0);
        QVERIFY(looks[i]->shortcut().isEmpty());
        // Play Rom shares the menu but not this check: the group holds the looks, and its
        // exclusiveness is what unchecks the previous one.
        QCOMPARE(looks[i]->actionGroup(), form->LookGroup);
    }
    QVERIFY(form->LookGroup->isExclusive());
    QCOMPARE(form->look(), ColorLook::ColoursAsStored);
    // Exclusive: one checked at a time, whichever is chosen.
    for (int chosen : {2, 1, 0, 2}) {
        looks[chosen]->trigger();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(looks[i]->isChecked(), i == chosen);
        // The enum's numbers must follow the menu order, as the position in the menu is compared
        // directly with the look.
        QCOMPARE(int(form->look()), chosen);
        // One choice in the main form has to reach the colour window as well.
        QCOMPARE(int(app_->Form2->look()), chosen);
    }
}

void TestPageColours::lookAppliesEverywhereAndKeepsBytes_data()
{
    swatchFollowsTypedAndSetTexts_data();
}

void TestPageColours::lookAppliesEverywhereAndKeepsBytes()
{
    QFETCH(QString, look);
    openImage();
    // Two pages with colours, one of them built only now, one never shown.
    const char *texts[8] = {"1F", "00", "E0", "03", "21", "22", "FF", "7F"};
    for (int i = 0; i < 8; ++i)
        page(1)->field(i)->setText(QLatin1String(texts[i]));
    // Without Preview the sample picture keeps its legend colours, and the colour table checked
    // below would not follow the look.
    page(1)->previewBox()->setChecked(true);
    app_->Form2->SetChannels(136, 64, 200);
    // The swatch is read before a look is chosen, to show that 136, 64 and 200 appear unchanged as
    // stored.
    const QRgb asStoredC = swatchColor(app_->Form2->c);
    QCOMPARE(asStoredC, qRgb(136, 64, 200));
    const QString edit1 = app_->Form2->Edit1->text(), edit2 = app_->Form2->Edit2->text();

    chooseLook(look);
    const int words[4] = {0x001F, 0x03E0, 0x2221, 0x7FFF};
    for (int color = 0; color < 4; ++color) {
        // The pairs of texts above are these words with the low byte first, so 21 and 22 are
        // 0x2221.
        QCOMPARE(page(1)->swatch(color)->color()->rgb(), expectedLook(look, words[color]));
        QCOMPARE(page(1)->sampleImage().colorTable().at(color), expectedLook(look, words[color]));
    }
    // The colour window's swatch shows the stored colour (17, 8, 25) in the look; "as stored"
    // is the channel values as they stand.
    QCOMPARE(swatchColor(app_->Form2->c), expectedLook(look, 17 | 8 << 5 | 25 << 10));
    // The hex texts describe the stored word, so a look must not alter them.
    QCOMPARE(app_->Form2->Edit1->text(), edit1);
    QCOMPARE(app_->Form2->Edit2->text(), edit2);
    // A value that is not a multiple of 8 shows as typed only as stored.
    app_->Form2->SetChannels(12, 0, 0);
    // 12 / 8 is 1, so the screen looks start from word 1 and lose the remainder: the curve gives
    // (6, 0, 0) and the colour mix (6, 0, 1).
    QCOMPARE(swatchColor(app_->Form2->c),
             look == QLatin1String("Colours as stored") ? qRgb(12, 0, 0) : expectedLook(look, 1));
    // A page built after the choice shows it too.
    page(7)->setColorTexts(0, QStringLiteral("1F"), QStringLiteral("00"));
    QCOMPARE(page(7)->swatch(0)->color()->rgb(), expectedLook(look, 0x001F));

    // The bytes written never depend on the look.
    QTest::mouseClick(page(1)->writeButton(), Qt::LeftButton);
    // A screen look may still be active during this write, yet the image must receive the typed
    // bytes and not the colours on display.
    const std::size_t offset = PaletteSlots[1].offset;
    const std::uint8_t expected[8] = {0x1F, 0x00, 0xE0, 0x03, 0x21, 0x22, 0xFF, 0x7F};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(app_->Image.bytes[offset + std::size_t(i)], expected[i]);

    // And back as stored: exactly what the swatch showed before.
    chooseLook(QStringLiteral("Colours as stored"));
    // The red channel is still 12, not 8, so going through a look did not round the value held by
    // the window.
    QCOMPARE(swatchColor(app_->Form2->c), qRgb(12, 0, 0));
    QCOMPARE(page(1)->swatch(0)->color()->rgb(), qRgb(248, 0, 0));
}

void TestPageColours::previewRecoloursTheTableOnly()
{
    PalettePage *pewter = page(3);
    QTest::mouseClick(app_->Form1->PageControl1->tabButton(4), Qt::LeftButton);
    QCheckBox *preview = pewter->previewBox();
    QVERIFY(!preview->isChecked());

    // The picture as drawn by our tool, pixel for pixel, with the legend as its table.
    const QImage resource = QImage(QStringLiteral(":/pictures/sample-screen.png"))
                                .convertToFormat(QImage::Format_RGB32);
    // The picture is compared as RGB too, because two indexed images could use different numbers
    // for the same colours.
    QImage shown = pewter->sampleImage();
    // One byte per pixel is also what the row comparison further down relies on.
    QCOMPARE(shown.format(), QImage::Format_Indexed8);
    QCOMPARE(shown.colorTable(), QList<QRgb>(std::begin(Legend), std::end(Legend)));
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), resource);
    // A separate copy of the indexes, kept as the reference while the page changes its colour
    // table.
    const QImage pixels = shown.copy();

    // Colours on the page do nothing to the picture until Preview is on.
    const char *texts[8] = {"00", "7C", "E0", "03", "zz", "00", "8C", "31"};
    // The texts make 0x7C00, 0x03E0, no colour because of zz, and 0x318C.
    for (int i = 0; i < 8; ++i)
        pewter->field(i)->setText(QLatin1String(texts[i]));
    QCOMPARE(pewter->sampleImage().colorTable(), shown.colorTable());

    QTest::mouseClick(preview, Qt::LeftButton);
    QVERIFY(preview->isChecked());
    QImage on = pewter->sampleImage();
    // Colour 2 has no valid word, so its legend entry stays. 0x318C has 12 in all three channels,
    // which shows as grey (96, 96, 96).
    const QList<QRgb> wanted = {qRgb(0, 0, 248), qRgb(0, 248, 0), Legend[2],
                                expectedLook(QString(), 0x318C)};
    QCOMPARE(on.colorTable(), wanted);
    // Only the table changed: every pixel keeps its index.
    for (int y = 0; y < on.height(); ++y)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(on.constScanLine(y)), on.width()),
                 QByteArray(reinterpret_cast<const char *>(pixels.constScanLine(y)), on.width()));
    // Red of the legend shows colour 1 on screen, in the picture the page shows.
    const QImage drawn =
        pewter->samplePicture()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    // The points take in the first and last pixel of the 160 by 144 picture, its middle and one
    // more.
    for (const QPoint at : {QPoint(0, 0), QPoint(80, 72), QPoint(159, 143), QPoint(40, 100)}) {
        // The index comes from the copy taken before Preview, so this ties the colour on screen to
        // the pixel's old index and the new table.
        const int index = pixels.pixelIndex(at);
        QCOMPARE(drawn.pixel(at), wanted[index]);
    }

    // Follows the texts while on; a colour whose texts stop being bytes shows its legend...
    pewter->setColorTexts(2, QStringLiteral("00"), QStringLiteral("7C"));
    QCOMPARE(pewter->sampleImage().colorTable().at(2), qRgb(0, 0, 248));
    // This field is the high byte of colour 2, whose low byte is 00. In 0x0700 green is 24 and
    // blue is 1, hence (0, 192, 8).
    pewter->field(5)->setText(QStringLiteral("7"));
    QCOMPARE(pewter->sampleImage().colorTable().at(2), qRgb(0, 192, 8)); // 0700
    // An empty field leaves colour 0 without a word, so its legend red returns while Preview is
    // still on.
    pewter->field(0)->setText(QString());
    QCOMPARE(pewter->sampleImage().colorTable().at(0), Legend[0]);

    // ...and off again, the legend.
    QTest::mouseClick(preview, Qt::LeftButton);
    QCOMPARE(pewter->sampleImage().colorTable(), QList<QRgb>(std::begin(Legend), std::end(Legend)));
    QCOMPARE(pewter->samplePicture()->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
             resource);
}

void TestPageColours::swatchClickLoadsTheColourWindow_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::newRow("red") << "1F"
                         << "00" << 248 << 0 << 0;
    QTest::newRow("green") << "E0"
                           << "03" << 0 << 248 << 0;
    QTest::newRow("blue") << "00"
                          << "7C" << 0 << 0 << 248;
    // Bit 15 has no place in the channels, so FFFF loads the same values as 7FFF would.
    QTest::newRow("white with bit 15") << "FF"
                                       << "FF" << 248 << 248 << 248;
    QTest::newRow("mixed") << "21"
                           << "22" << 8 << 136 << 64;
    QTest::newRow("black") << "0"
                           << "00" << 0 << 0 << 0;
}

void TestPageColours::swatchClickLoadsTheColourWindow()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    TForm2 *colors = app_->Form2;
    // No row expects 16, 32 or 48 in its channel, so a click that did nothing cannot pass.
    colors->SetChannels(16, 32, 48);
    PalettePage *routes = page(0);
    QTest::mouseClick(app_->Form1->PageControl1->tabButton(1), Qt::LeftButton);
    routes->setColorTexts(1, first, second);
    QTest::mouseClick(routes->swatch(1), Qt::LeftButton);
    QCOMPARE(colors->r->value(), r);
    QCOMPARE(colors->g->value(), g);
    QCOMPARE(colors->b->value(), b);
    QCOMPARE(colors->ScrollBar1->value(), r);
    QCOMPARE(colors->ScrollBar3->value(), b);
    // The click itself has to bring up the colour window, as the test does not show it.
    QVERIFY(colors->isVisible());
    // Set back into another colour: the same bytes, apart from bit 15.
    QTest::mouseClick(routes->setButton(3), Qt::LeftButton);
    // The colour window holds only the three channels, so bit 15 is lost on the way: FFFF in
    // colour 1 arrives as 7FFF in colour 3.
    QCOMPARE(*routes->colorWord(3), std::uint16_t(*routes->colorWord(1) & 0x7FFF));

    // A hatched swatch changes nothing.
    routes->setColorTexts(2, QStringLiteral("1F"), QStringLiteral("zz"));
    QTest::mouseClick(routes->swatch(2), Qt::LeftButton);
    QCOMPARE(colors->r->value(), r);
    QCOMPARE(colors->g->value(), g);
    QCOMPARE(colors->b->value(), b);
}

void TestPageColours::copyColour_data()
{
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::addColumn<QString>("text");
    QTest::newRow("black") << 0 << 0 << 0 << "#000000 $0000";
    QTest::newRow("red") << 248 << 0 << 0 << "#F80000 $001F";
    QTest::newRow("green") << 0 << 248 << 0 << "#00F800 $03E0";
    QTest::newRow("blue") << 0 << 0 << 248 << "#0000F8 $7C00";
    QTest::newRow("white") << 248 << 248 << 248 << "#F8F8F8 $7FFF";
    // The two halves differ in precision. The six digits keep 12, 15 and 23 as typed, while the
    // word uses 1, 1 and 2: 1 + 32 + 2048 = 2081, or 0x0821.
    QTest::newRow("as typed, word of the step below") << 12 << 15 << 23 << "#0C0F17 $0821";
}

void TestPageColours::copyColour()
{
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    QFETCH(QString, text);
    TForm2 *colors = app_->Form2;
    colors->SetChannels(r, g, b);
    // The look never changes what is copied.
    chooseLook(QStringLiteral("Screen colours"));
    // A known text goes in first, so that a copy which did nothing would be noticed.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    colors->CopyColour1->trigger();
    QCOMPARE(QApplication::clipboard()->text(), text);
    // Pasted back, the colour window holds the colour of the same word.
    colors->SetChannels(128, 128, 128);
    colors->PasteColour1->trigger();
    // The pasted word decides and not the six digits, so 12, 15 and 23 come back as 8, 8 and 16.
    QCOMPARE(colors->r->value(), r / 8 * 8);
    QCOMPARE(colors->g->value(), g / 8 * 8);
    QCOMPARE(colors->b->value(), b / 8 * 8);
}

void TestPageColours::pasteColour_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("r"); // -1: refused
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::newRow("#RRGGBB") << "#F80000" << 248 << 0 << 0;
    // Channels are cut down to a multiple of 8, not rounded: 255 gives 248, 10 gives 8 and 124
    // gives 120.
    QTest::newRow("#rrggbb, down to the step") << "#ff0a7c" << 248 << 8 << 120;
    QTest::newRow("last value of a step") << "#070F17" << 0 << 8 << 16;
    QTest::newRow("first value of a step") << "#08101F" << 8 << 16 << 24;
    // 0xA5 is 165, and 165 / 8 is 20, which the window shows as 160.
    QTest::newRow("as an export writes 20") << "#A5A5A5" << 160 << 160 << 160;
    QTest::newRow("in a sentence") << "colour: #102030;" << 16 << 32 << 48;
    QTest::newRow("$XXXX") << "$7FFF" << 248 << 248 << 248;
    QTest::newRow("0xXXXX") << "0x03E0" << 0 << 248 << 0;
    QTest::newRow("0Xxxxx lower") << "0X7c00" << 0 << 0 << 248;
    QTest::newRow("short word") << "$1F" << 248 << 0 << 0;
    QTest::newRow("with blanks") << "  $0821\n" << 8 << 8 << 16;
    // The six digits alone would give the same colour here; the refused row with $FFFF below is
    // the one that shows the word taking precedence.
    QTest::newRow("word wins over #") << "#0C0F17 $0821" << 8 << 8 << 16;
    QTest::newRow("word above 7FFF") << "$8000" << -1 << 0 << 0;
    QTest::newRow("five digits") << "$12345" << -1 << 0 << 0;
    // A word out of range refuses the whole text, and the valid six digits beside it are not used
    // instead.
    QTest::newRow("word above 7FFF with #") << "#FFFFFF $FFFF" << -1 << 0 << 0;
    // Exactly six digits are needed after the #: a shorter or longer run is refused, not padded or
    // cut.
    QTest::newRow("five hex after #") << "#12345" << -1 << 0 << 0;
    QTest::newRow("seven hex after #") << "#1234567" << -1 << 0 << 0;
    QTest::newRow("not hex") << "#GG0000" << -1 << 0 << 0;
    QTest::newRow("bare digits") << "7FFF" << -1 << 0 << 0;
    QTest::newRow("decimal rgb") << "248, 0, 0" << -1 << 0 << 0;
    QTest::newRow("empty") << "" << -1 << 0 << 0;
    QTest::newRow("a word") << "red" << -1 << 0 << 0;
}

void TestPageColours::pasteColour()
{
    QFETCH(QString, text);
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    TForm2 *colors = app_->Form2;
    colors->SetChannels(40, 80, 120);
    const QString edit1 = colors->Edit1->text(), edit2 = colors->Edit2->text();
    QApplication::clipboard()->setText(text);
    colors->PasteColour1->trigger();
    // A refused text must leave everything as it was: the channels, both hex texts and the swatch.
    if (r < 0) {
        QCOMPARE(colors->r->value(), 40);
        QCOMPARE(colors->g->value(), 80);
        QCOMPARE(colors->b->value(), 120);
        QCOMPARE(colors->Edit1->text(), edit1);
        QCOMPARE(colors->Edit2->text(), edit2);
        QCOMPARE(swatchColor(colors->c), qRgb(40, 80, 120));
        return;
    }
    QCOMPARE(colors->r->value(), r);
    QCOMPARE(colors->g->value(), g);
    QCOMPARE(colors->b->value(), b);
    QCOMPARE(colors->ScrollBar2->value(), g);
    QCOMPARE(swatchColor(colors->c), qRgb(r, g, b));
    // For (8, 8, 16) the word is 0x0821, so the first box shows the low byte 21 and the second the
    // high byte 08.
    const int word = r / 8 + g / 8 * 32 + b / 8 * 1024;
    QCOMPARE(colors->Edit1->text(),
             QStringLiteral("%1").arg(word & 0xFF, 2, 16, QLatin1Char('0')).toUpper());
    QCOMPARE(colors->Edit2->text(),
             QStringLiteral("%1").arg(word >> 8, 2, 16, QLatin1Char('0')).toUpper());
}

void TestPageColours::pasteEveryChannelWrittenEitherWay()
{
    // Each 5-bit value as the window shows it (8 * x) and as palette files write it (bit
    // replication) pastes back to the same channel, so to the same word.
    TForm2 *colors = app_->Form2;
    // The window starts from a known colour; each paste below then has to replace the one before
    // it.
    colors->SetChannels(40, 80, 120);
    for (const bool replicated : {false, true}) {
        for (int x = 0; x < 32; ++x) {
            // For 20 the plain form is 160 and the replicated one 160 | 5 = 165. The added bits
            // are below 8, so dividing by 8 gives 20 for both.
            auto eight = [replicated](int c) { return replicated ? (c << 3 | c >> 2) : 8 * c; };
            // Each channel runs through all 32 values but in its own order, so swapped channels
            // would be noticed.
            const int g = 31 - x, b = (x + 7) % 32;
            QApplication::clipboard()->setText(QStringLiteral("#%1%2%3")
                                                   .arg(eight(x), 2, 16, QLatin1Char('0'))
                                                   .arg(eight(g), 2, 16, QLatin1Char('0'))
                                                   .arg(eight(b), 2, 16, QLatin1Char('0')));
            colors->PasteColour1->trigger();
            QCOMPARE(colors->r->value(), 8 * x);
            QCOMPARE(colors->g->value(), 8 * g);
            QCOMPARE(colors->b->value(), 8 * b);
            // For x = 0, green is 31 and blue is 7, so the word is 0x1FE0 and the boxes show E0
            // and 1F.
            const int word = x | g << 5 | b << 10;
            QCOMPARE(colors->Edit1->text(),
                     QStringLiteral("%1").arg(word & 0xFF, 2, 16, QLatin1Char('0')).toUpper());
            QCOMPARE(colors->Edit2->text(),
                     QStringLiteral("%1").arg(word >> 8, 2, 16, QLatin1Char('0')).toUpper());
        }
    }
}

void TestPageColours::swatchMenu()
{
    TForm2 *colors = app_->Form2;
    colors->show();
    QVERIFY(QTest::qWaitForWindowExposed(colors));
    // With this policy Qt reports a context menu request as a signal, which the window has to
    // answer by opening its menu.
    QCOMPARE(colors->c->contextMenuPolicy(), Qt::CustomContextMenu);
    const QList<QAction *> items = colors->PopupMenu1->actions();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0], colors->CopyColour1);
    QCOMPARE(items[0]->text(), QStringLiteral("Copy Colour"));
    QCOMPARE(items[1]->text(), QStringLiteral("Paste Colour"));
    for (QAction *item : items) {
        QVERIFY(item->shortcut().isEmpty());
        // An ampersand would turn a letter of the caption into a mnemonic.
        QVERIFY(!item->text().contains(QLatin1Char('&')));
    }
    // A right click on the swatch opens it; the window keeps its size.
    const QSize before = colors->size();
    // The signal is sent directly, so the connection to the popup menu is what gets tested,
    // without a real right click.
    Q_EMIT colors->c->customContextMenuRequested(QPoint(20, 20));
    QTRY_VERIFY(colors->PopupMenu1->isVisible());
    // The popup has to go before the key test below, since an open menu takes the keyboard input.
    colors->PopupMenu1->hide();
    QCOMPARE(colors->size(), before);
    QCOMPARE(colors->size(), QSize(440, 97));
    // The hex boxes keep their own Ctrl+C: no shortcut of ours takes it.
    colors->Edit1->setFocus();
    colors->Edit1->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("other"));
    QTest::keyClick(colors->Edit1, Qt::Key_C, Qt::ControlModifier);
    // The new window starts with 00 in this box, so finding it on the clipboard in place of the
    // other text shows that the box did its own copy.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("00"));
}

QTEST_MAIN(TestPageColours)
#include "test_pagecolours.moc"
