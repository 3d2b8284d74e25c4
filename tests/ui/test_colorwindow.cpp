/*
 * Tests the SpinEdit number field by itself and then the colour window TForm2, where three fields,
 * three sliders, two hex boxes and a swatch show one colour. The field tests use a FieldHost; most
 * others work on form_, which init() builds anew under a main window that stays hidden until
 * showForm() is called for real focus or positions. Input arrives by paste, keys, clicks,
 * setValue() or the sliders, and the result is read back from the other controls. The last test
 * runs the program's own windows with their timers.
 */
#include "AppWindows.h"
#include "SpinEdit.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// A stand-alone channel field inside a window of its own, with a neighbour to move the focus to.
struct FieldHost {
    // Range and step match those of the form's channel fields. The neighbour is created second,
    // which puts it next in the tab order.
    FieldHost()
    {
        field = new SpinEdit(&window);
        field->setMinimum(0);
        field->setMaximum(248);
        field->setIncrement(8);
        field->setGeometry(0, 0, 60, 22);
        neighbour = new QLineEdit(&window);
        neighbour->setGeometry(0, 30, 60, 22);
    }
    // Parent of both controls, so it deletes them; the pointers below are valid as long as the
    // host lives.
    QWidget window;
    SpinEdit *field = nullptr;
    QLineEdit *neighbour = nullptr;
};

// Replaces the field's text the way a user can: select all, then paste.
void pasteInto(SpinEdit *field, const QString &text)
{
    // Pasting gets past the typing filter: "abc" arrives whole this way, while typed letters are
    // refused. The clipboard's former content is lost.
    QApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

QColor swatchOf(const TForm2 &form)
{
    // Reads the palette and not painted pixels, so it also works while the form is hidden.
    return form.c->palette().color(QPalette::Window);
}

} // namespace

// Qt Test calls init() and cleanup() around each data row as well, so every row begins with a new
// black form and no row depends on an earlier one.
class TestColorWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void spinValueReadsText_data();
    void spinValueReadsText();
    void spinSetValueClamps_data();
    void spinSetValueClamps();
    void spinStepsStayInRange_data();
    void spinStepsStayInRange();
    void spinTypingFilter_data();
    void spinTypingFilter();
    void spinEnterIsRefused();
    void spinFocusOut_data();
    void spinFocusOut();

    void startsBlackAndZero();
    void layout();
    void channelsGiveHexAndSwatch_data();
    void channelsGiveHexAndSwatch();
    void typedValues_data();
    void typedValues();
    void refusedKeyChangesNothing();
    void negativeBecomesZeroOnFocusOut();
    void upButtonAtMaximumStays();
    void upKeySteps();

    void dockFollowsAndComesBack();
    void dockWithoutParentDoesNothing();
    void programShowsItDockedAndKeepsItThere();

private:
    void showForm();

    // Owns form_ through Qt's parent link; form_ is a shortcut to that child, valid between init()
    // and cleanup().
    std::unique_ptr<QMainWindow> mainWindow_;
    TForm2 *form_ = nullptr;
};

void TestColorWindow::init()
{
    mainWindow_ = std::make_unique<QMainWindow>();
    mainWindow_->setGeometry(120, 80, 529, 289);
    form_ = new TForm2(mainWindow_.get());
    // The tests reach the controls before any showing, as the palette pages' "Set" does.
    form_->ensureBuilt();
}

void TestColorWindow::cleanup()
{
    // Deleting the main window deletes the form with it, so the pointer is cleared right after.
    mainWindow_.reset();
    form_ = nullptr;
}

// The main window is shown first because the form belongs to it. The wait for activation matters
// since a widget gets the keyboard focus only in an active window.
void TestColorWindow::showForm()
{
    mainWindow_->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow_.get()));
    form_->show();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_));
}

// The whole text must be an optional sign and digits that fit an int; anything else reads as 0.
// Reading does not clamp: 300 stays 300 although the field's maximum is 248.
void TestColorWindow::spinValueReadsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("digits") << "120" << 120;
    QTest::newRow("plus sign") << "+16" << 16;
    QTest::newRow("minus sign") << "-5" << -5;
    QTest::newRow("beyond range") << "300" << 300;
    QTest::newRow("int max") << "2147483647" << 2147483647;
    // Written as a subtraction because 2147483648 by itself does not fit an int.
    QTest::newRow("int min") << "-2147483648" << -2147483647 - 1;
    QTest::newRow("overflow") << "2147483648" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("lone minus") << "-" << 0;
    QTest::newRow("lone plus") << "+" << 0;
    QTest::newRow("decimal") << "1.5" << 0;
    QTest::newRow("sign after digits") << "12-" << 0;
    QTest::newRow("letters") << "abc" << 0;
    QTest::newRow("blank before") << " 8" << 0;
}

void TestColorWindow::spinValueReadsText()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    FieldHost host;
    pasteInto(host.field, text);
    // Makes sure the paste arrived unaltered, so value() is judged on the intended text.
    QCOMPARE(host.field->text(), text);
    QCOMPARE(host.field->value(), value);
}

void TestColorWindow::spinSetValueClamps_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("inside") << 12 << "12";
    QTest::newRow("maximum") << 248 << "248";
    QTest::newRow("above") << 300 << "248";
    QTest::newRow("below") << -8 << "0";
}

// Starts from 100, a value that no row ends with, so each row must give exactly one change: 300
// ends as 248 and -8 as 0.
void TestColorWindow::spinSetValueClamps()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    FieldHost host;
    host.field->setValue(100);
    // Created after the field was set to 100, so that first change is not counted.
    QSignalSpy changes(host.field, &SpinEdit::textChanged);
    host.field->setValue(value);
    QCOMPARE(host.field->text(), text);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toString(), text);
    // The same value again writes nothing.
    host.field->setValue(value);
    // In the row for 300, the clamped 248 is already in the field, so the count stays at 1.
    QCOMPARE(changes.count(), 1);
}

// A step adds or takes 8 from the number read, then clamps: 244 + 8 = 252 gives 248, and -5 - 8 =
// -13 gives 0. 12 goes to 20 and not to the next multiple of 8. "abc" reads as 0, so one step up
// gives 8.
void TestColorWindow::spinStepsStayInRange_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("text");
    QTest::newRow("up from 0") << "0" << 1 << "8";
    QTest::newRow("down from 16") << "16" << -1 << "8";
    QTest::newRow("up at 248") << "248" << 1 << "248";
    QTest::newRow("down at 0") << "0" << -1 << "0";
    QTest::newRow("up from 244") << "244" << 1 << "248";
    QTest::newRow("up from 12 keeps the offset") << "12" << 1 << "20";
    QTest::newRow("up from a non-number") << "abc" << 1 << "8";
    QTest::newRow("down from -5") << "-5" << -1 << "0";
}

void TestColorWindow::spinStepsStayInRange()
{
    QFETCH(QString, start);
    QFETCH(int, steps);
    QFETCH(QString, text);
    FieldHost host;
    pasteInto(host.field, start);
    host.field->stepBy(steps);
    QCOMPARE(host.field->text(), text);
}

void TestColorWindow::spinTypingFilter_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("refused");
    // The accepted separator depends on the locale, so the row asks for it instead of assuming a
    // point.
    const QString separator = QLocale().decimalPoint();
    QTest::newRow("digits") << "120"
                            << "120" << 0;
    // Keys are judged one at a time, so "+-5" gets through although it is no number as a whole.
    QTest::newRow("signs") << "+-5"
                           << "+-5" << 0;
    QTest::newRow("decimal separator")
        << QStringLiteral("1%12").arg(separator) << QStringLiteral("1%12").arg(separator) << 0;
    QTest::newRow("letters") << "1x2y"
                             << "12" << 2;
    QTest::newRow("space and punctuation") << " 4;"
                                           << "4" << 2;
}

void TestColorWindow::spinTypingFilter()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(int, refused);
    FieldHost host;
    QSignalSpy refusals(host.field, &SpinEdit::keyRefused);
    QSignalSpy changes(host.field, &SpinEdit::textChanged);
    // Selects the initial 0 so that the first accepted key replaces it. With " 4;" the refused
    // blank leaves the selection alone, and the 4 still replaces the 0.
    QTest::keyClick(host.field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(host.field, keys);
    QCOMPARE(host.field->text(), text);
    QCOMPARE(refusals.count(), refused);
    // One change per accepted key: the change event fires while typing.
    QCOMPARE(changes.count(), text.size());

    // Editing keys still work.
    QTest::keyClick(host.field, Qt::Key_Backspace);
    // For "120", Backspace leaves "12", then Home and Delete leave "2". For "4" the field is
    // already empty after Backspace, and Delete has nothing to remove.
    QCOMPARE(host.field->text(), text.chopped(1));
    QTest::keyClick(host.field, Qt::Key_Home);
    QTest::keyClick(host.field, Qt::Key_Delete);
    QCOMPARE(host.field->text(), text.chopped(1).mid(1));
    QCOMPARE(refusals.count(), refused);
}

// Return and Enter count as refused keys: each gives one keyRefused and neither editingFinished
// nor a text change.
void TestColorWindow::spinEnterIsRefused()
{
    FieldHost host;
    QTest::keyClicks(host.field, QStringLiteral("-7"));
    QSignalSpy refusals(host.field, &SpinEdit::keyRefused);
    QSignalSpy finished(host.field, &QAbstractSpinBox::editingFinished);
    QSignalSpy changes(host.field, &SpinEdit::textChanged);
    QTest::keyClick(host.field, Qt::Key_Return);
    QTest::keyClick(host.field, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(refusals.count(), 2);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(changes.count(), 0);
    // Nothing was selected before typing, so "-7" follows the initial 0.
    QCOMPARE(host.field->text(), QStringLiteral("0-7"));
}

// Leaving the field clamps a text that reads as a number and keeps any other. "+12" is in range
// and is not rewritten, so it keeps its sign. 99999999999 does not fit an int, so it counts as
// unreadable and stays instead of becoming 248.
void TestColorWindow::spinFocusOut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");
    QTest::newRow("below") << "-5"
                           << "0";
    QTest::newRow("above") << "300"
                           << "248";
    QTest::newRow("inside, signed") << "+12"
                                    << "+12";
    QTest::newRow("lone sign") << "-"
                               << "-";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("not a number") << "1.5"
                                  << "1.5";
    QTest::newRow("overflow") << "99999999999"
                              << "99999999999";
}

void TestColorWindow::spinFocusOut()
{
    QFETCH(QString, text);
    QFETCH(QString, after);
    FieldHost host;
    host.window.show();
    host.window.activateWindow();
    // Unlike the other field tests, this one depends on focus events, which need an active window.
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    host.field->setFocus();
    QTRY_VERIFY(host.field->hasFocus());
    pasteInto(host.field, text);
    // The text is still unclamped while the field has the focus, so a later change must come from
    // leaving it.
    QCOMPARE(host.field->text(), text);
    QTest::keyClick(host.field, Qt::Key_Tab);
    QTRY_VERIFY(host.neighbour->hasFocus());
    QCOMPARE(host.field->text(), after);
}

// Edit1 shows the low byte of the colour value and Edit2 the high byte, as two hex digits each.
void TestColorWindow::startsBlackAndZero()
{
    QVERIFY(form_->isHidden());
    for (SpinEdit *field : {form_->r, form_->g, form_->b})
        QCOMPARE(field->text(), QStringLiteral("0"));
    for (QScrollBar *slider : {form_->ScrollBar1, form_->ScrollBar2, form_->ScrollBar3})
        QCOMPARE(slider->value(), 0);
    QCOMPARE(form_->Edit1->text(), QStringLiteral("00"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("00"));
    QCOMPARE(swatchOf(*form_), QColor(Qt::black));
}

void TestColorWindow::layout()
{
    QCOMPARE(form_->objectName(), QStringLiteral("Form2"));
    QCOMPARE(form_->windowTitle(), QStringLiteral("Colors Form"));
    QVERIFY(form_->isWindow());
    QCOMPARE(form_->windowType(), Qt::Tool);
    QVERIFY(!(form_->windowFlags() & Qt::WindowMinMaxButtonsHint));
    QCOMPARE(form_->size(), QSize(440, 97));
    // Equal limits, together with the missing minimise and maximise buttons, hold the window at
    // 440 by 97.
    QCOMPARE(form_->minimumSize(), form_->maximumSize());

    const struct {
        QWidget *widget;
        const char *name;
        QRect geometry;
    } placed[] = {
        {form_->c, "c", {24, 32, 41, 41}},
        {form_->r, "r", {104, 8, 50, 22}},
        {form_->g, "g", {104, 32, 50, 22}},
        {form_->b, "b", {104, 56, 50, 22}},
        {form_->ScrollBar1, "ScrollBar1", {176, 10, 150, 16}},
        {form_->ScrollBar2, "ScrollBar2", {176, 34, 150, 16}},
        {form_->ScrollBar3, "ScrollBar3", {176, 58, 150, 16}},
        {form_->Bevel1, "Bevel1", {336, 8, 97, 57}},
        {form_->Edit1, "Edit1", {352, 32, 25, 24}},
        {form_->Edit2, "Edit2", {384, 32, 25, 24}},
    };
    for (const auto &item : placed) {
        QCOMPARE(item.widget->objectName(), QString::fromLatin1(item.name));
        QCOMPARE(item.widget->geometry(), item.geometry);
    }

    // Labels are compared by position and text but not by size, which can vary with the font.
    const struct {
        QLabel *label;
        const char *name;
        QPoint place;
        const char *text;
    } labels[] = {
        {form_->Label2, "Label2", {8, 8}, "Color:"},
        {form_->Label3, "Label3", {40, 9}, "See Note*"},
        {form_->Label4, "Label4", {344, 16}, "Hex Value"},
        {form_->Label1,
         "Label1",
         {8, 80},
         "* The number must be on a multipul of 8 to show the color you get in game boy"},
    };
    for (const auto &item : labels) {
        QCOMPARE(item.label->objectName(), QString::fromLatin1(item.name));
        QCOMPARE(item.label->pos(), item.place);
        QCOMPARE(item.label->text(), QString::fromLatin1(item.text));
    }
    for (QLabel *note : {form_->Label3, form_->Label1})
        QCOMPARE(note->palette().color(QPalette::WindowText), QColor(Qt::red));

    // Sliders share the range 0 to 248 and the step of 8 with the fields checked below; with
    // another range, one could not show each value of the other.
    for (QScrollBar *slider : {form_->ScrollBar1, form_->ScrollBar2, form_->ScrollBar3}) {
        QCOMPARE(slider->orientation(), Qt::Horizontal);
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 248);
        QCOMPARE(slider->singleStep(), 8);
        QCOMPARE(slider->pageStep(), 16);
    }
    const struct {
        SpinEdit *field;
        QColor background;
    } fields[] = {{form_->r, QColor(0xFF, 0, 0)},
                  {form_->g, QColor(0, 0x80, 0)},
                  {form_->b, QColor(0, 0, 0xFF)}};
    for (const auto &item : fields) {
        QCOMPARE(item.field->palette().color(QPalette::Base), item.background);
        QCOMPARE(item.field->palette().color(QPalette::Text), QColor(Qt::white));
        QCOMPARE(item.field->minimum(), 0);
        QCOMPARE(item.field->maximum(), 248);
        QCOMPARE(item.field->increment(), 8);
    }
    for (QLineEdit *box : {form_->Edit1, form_->Edit2}) {
        QCOMPARE(box->palette().color(QPalette::Base), QColor(Qt::black));
        QCOMPARE(box->palette().color(QPalette::Text), QColor(Qt::white));
        QVERIFY(box->font().bold());
        QCOMPARE(box->font().pixelSize(), 13);
        QVERIFY(!box->isReadOnly());
    }
}

// Each channel is divided by 8, dropping the remainder, and packed into 5 bits: red lowest, then
// green, then blue. Green 248 gives 31, shifted by 5 it is 03E0, so low is E0 and high 03. For 7,
// 15, 23 the parts are 0, 1 and 2: 1 * 32 + 2 * 1024 = 2080, hex 0820, so low is 20 and high 08.
void TestColorWindow::channelsGiveHexAndSwatch_data()
{
    QTest::addColumn<bool>("throughSliders");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    const struct {
        const char *name;
        int red, green, blue;
        const char *low, *high;
    } rows[] = {
        {"red 248", 248, 0, 0, "1F", "00"},  {"green 248", 0, 248, 0, "E0", "03"},
        {"blue 248", 0, 0, 248, "00", "7C"}, {"all 248", 248, 248, 248, "FF", "7F"},
        {"red 12", 12, 0, 0, "01", "00"},    {"7, 15, 23", 7, 15, 23, "20", "08"},
        {"black", 0, 0, 0, "00", "00"},
    };
    // Runs the same colours through both kinds of control, since both must lead to the same
    // result.
    for (bool throughSliders : {false, true}) {
        for (const auto &row : rows) {
            QTest::addRow("%s by %s", row.name, throughSliders ? "sliders" : "fields")
                << throughSliders << row.red << row.green << row.blue
                << QString::fromLatin1(row.low) << QString::fromLatin1(row.high);
        }
    }
}

void TestColorWindow::channelsGiveHexAndSwatch()
{
    QFETCH(bool, throughSliders);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    QFETCH(QString, low);
    QFETCH(QString, high);
    // Start away from the row's colour, so every row really changes something.
    form_->g->setValue(40);

    // One kind of control is set and both are read below, so each branch proves that the other
    // kind follows.
    if (throughSliders) {
        form_->ScrollBar1->setValue(red);
        form_->ScrollBar2->setValue(green);
        form_->ScrollBar3->setValue(blue);
    } else {
        form_->r->setValue(red);
        form_->g->setValue(green);
        form_->b->setValue(blue);
    }
    QCOMPARE(form_->r->value(), red);
    QCOMPARE(form_->g->value(), green);
    QCOMPARE(form_->b->value(), blue);
    QCOMPARE(form_->ScrollBar1->value(), red);
    QCOMPARE(form_->ScrollBar2->value(), green);
    QCOMPARE(form_->ScrollBar3->value(), blue);
    QCOMPARE(form_->Edit1->text(), low);
    QCOMPARE(form_->Edit2->text(), high);
    // The swatch keeps the full channel value: 12 is shown as 12, although the hex value has
    // reduced it to 12 / 8 = 1.
    QCOMPARE(swatchOf(*form_), QColor(red, green, blue));
}

// In the form, the text is corrected before the focus leaves: typed 300 is already 248 and "+16"
// is already 16. The field by itself holds 300 until it loses the focus and keeps the sign of
// "+12" even then.
void TestColorWindow::typedValues_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    QTest::addColumn<QColor>("swatch");
    const struct {
        const char *name, *keys, *text, *low, *high;
        QColor swatch;
    } rows[] = {
        {"300 becomes 248", "300", "248", "1F", "00", QColor(248, 0, 0)},
        {"12 shows red 12", "12", "12", "01", "00", QColor(12, 0, 0)},
        {"plus sign dropped as the slider moves", "+16", "16", "02", "00", QColor(16, 0, 0)},
    };
    for (const auto &row : rows) {
        QTest::newRow(row.name) << QString::fromLatin1(row.keys) << QString::fromLatin1(row.text)
                                << QString::fromLatin1(row.low) << QString::fromLatin1(row.high)
                                << row.swatch;
    }
}

void TestColorWindow::typedValues()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(QString, low);
    QFETCH(QString, high);
    QFETCH(QColor, swatch);
    // Selects the initial 0, so the typed keys replace it instead of following it.
    QTest::keyClick(form_->r, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form_->r, keys);
    QCOMPARE(form_->r->text(), text);
    QCOMPARE(form_->ScrollBar1->value(), form_->r->value());
    QCOMPARE(form_->Edit1->text(), low);
    QCOMPARE(form_->Edit2->text(), high);
    QCOMPARE(swatchOf(*form_), swatch);
}

// 96 / 8 = 12, and 12 * 32 = 384 is hex 0180, hence 80 and 01. An accepted key would show in the
// text, and a changed number in the slider or the hex boxes.
void TestColorWindow::refusedKeyChangesNothing()
{
    form_->g->setValue(96);
    QSignalSpy refusals(form_->g, &SpinEdit::keyRefused);
    for (Qt::Key key : {Qt::Key_X, Qt::Key_Return, Qt::Key_Space, Qt::Key_Dollar})
        QTest::keyClick(form_->g, key);
    QCOMPARE(refusals.count(), 4);
    QCOMPARE(form_->g->text(), QStringLiteral("96"));
    QCOMPARE(form_->ScrollBar2->value(), 96);
    QCOMPARE(form_->Edit1->text(), QStringLiteral("80"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("01"));
}

// While "-5" is being typed the slider rests at its minimum, 0, and the text is left alone; moving
// the focus to g makes r correct itself. That needs real focus, so the form is shown.
void TestColorWindow::negativeBecomesZeroOnFocusOut()
{
    showForm();
    form_->r->setFocus();
    QTRY_VERIFY(form_->r->hasFocus());
    QTest::keyClick(form_->r, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form_->r, QStringLiteral("-5"));
    QCOMPARE(form_->r->text(), QStringLiteral("-5"));
    QCOMPARE(form_->ScrollBar1->value(), 0);
    form_->g->setFocus();
    QTRY_VERIFY(form_->g->hasFocus());
    QCOMPARE(form_->r->text(), QStringLiteral("0"));
    QCOMPARE(form_->ScrollBar1->value(), 0);
    QCOMPARE(swatchOf(*form_), QColor(Qt::black));
    QCOMPARE(form_->Edit1->text(), QStringLiteral("00"));
}

void TestColorWindow::upButtonAtMaximumStays()
{
    showForm();
    form_->b->setValue(240);
    // The arrow's place depends on the style, so it is asked for. The option is filled by hand
    // because the spin box's own initStyleOption() is protected.
    QStyleOptionSpinBox option;
    option.initFrom(form_->b);
    option.subControls = QStyle::SC_All;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect up = form_->b->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                       QStyle::SC_SpinBoxUp, form_->b);
    QVERIFY(!up.isEmpty());
    // The same result twice on purpose: the first click goes from 240 to 248, the second has to
    // stay there. 248 / 8 = 31 in blue's place is hex 7C00, so the high byte is 7C.
    for (const char *expected : {"248", "248"}) {
        QTest::mouseClick(form_->b, Qt::LeftButton, {}, up.center());
        QCOMPARE(form_->b->text(), QString::fromLatin1(expected));
        QCOMPARE(form_->ScrollBar3->value(), 248);
        QCOMPARE(form_->Edit2->text(), QStringLiteral("7C"));
    }
}

// Up goes from 0 to 8, which is 1 in the hex value. The first Down returns to 0 and the second
// must not go below it.
void TestColorWindow::upKeySteps()
{
    QTest::keyClick(form_->r, Qt::Key_Up);
    QCOMPARE(form_->r->text(), QStringLiteral("8"));
    QCOMPARE(form_->ScrollBar1->value(), 8);
    QCOMPARE(form_->Edit1->text(), QStringLiteral("01"));
    QTest::keyClick(form_->r, Qt::Key_Down);
    QTest::keyClick(form_->r, Qt::Key_Down);
    QCOMPARE(form_->r->text(), QStringLiteral("0"));
    QCOMPARE(form_->ScrollBar1->value(), 0);
}

void TestColorWindow::dockFollowsAndComesBack()
{
    showForm();
    const auto docked = [this] {
        const QRect mainFrame = mainWindow_->frameGeometry();
        // QRect::bottom() is top + height - 1, the last row inside the frame, so the form starts
        // one row further down.
        return QPoint(mainFrame.left(), mainFrame.bottom() + 1);
    };
    mainWindow_->move(300, 40);
    // The window system may carry out a move later, so the docking waits until the main window has
    // arrived.
    QTRY_COMPARE(mainWindow_->frameGeometry().topLeft(), QPoint(300, 40));
    form_->DockColorWindow();
    QCOMPARE(form_->frameGeometry().topLeft(), docked());
    // The same place worked out from the known (300, 40) without docked(), so the lambda itself is
    // checked too.
    QCOMPARE(form_->frameGeometry().topLeft(),
             QPoint(300, 40 + mainWindow_->frameGeometry().height()));

    // One coordinate off at a time.
    form_->move(form_->x() + 50, form_->y());
    form_->DockColorWindow();
    QCOMPARE(form_->frameGeometry().topLeft(), docked());
    form_->move(form_->x(), form_->y() - 70);
    form_->DockColorWindow();
    QCOMPARE(form_->frameGeometry().topLeft(), docked());

    form_->move(10, 10);
    // Proves that the form really left its place; otherwise the docking below would show nothing.
    QCOMPARE(form_->frameGeometry().topLeft(), QPoint(10, 10));
    form_->DockColorWindow();
    QCOMPARE(form_->frameGeometry().topLeft(), docked());
}

// Without a parent there is no window to dock to, so the position must stay as it was.
void TestColorWindow::dockWithoutParentDoesNothing()
{
    TForm2 alone;
    alone.move(40, 50);
    alone.DockColorWindow();
    QCOMPARE(alone.pos(), QPoint(40, 50));
}

// Follows one run of the program from start to reopening, so each step builds on the one before.
// DockColorWindow() is not called here: the windows, their timers and the menu action must do the
// docking.
void TestColorWindow::programShowsItDockedAndKeepsItThere()
{
    AppWindows windows;
    TForm1 *mainWindow = windows.Form1;
    TForm2 *form = windows.Form2;
    QCOMPARE(form->parentWidget(), mainWindow);
    const auto docked = [mainWindow] {
        const QRect frame = mainWindow->frameGeometry();
        return QPoint(frame.left(), frame.top() + frame.height());
    };
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    QCoreApplication::processEvents();
    // Showing the main window must not bring the form along at once; it is still hidden after the
    // pending events have run.
    QVERIFY(form->isHidden());

    // Timer1 shows it once, docked.
    QTRY_VERIFY_WITH_TIMEOUT(form->isVisible(), 3000);
    // A stopped timer cannot show the form again after the user has closed it.
    QVERIFY(!mainWindow->Timer1->isActive());
    QCOMPARE(form->frameGeometry().topLeft(), docked());

    // The main window drags it along.
    const QPoint target = mainWindow->pos() + QPoint(40, 25);
    mainWindow->move(target);
    // The main window's own move is waited for first, since docked() is worked out from where it
    // is at that moment.
    QTRY_COMPARE(mainWindow->pos(), target);
    QTRY_COMPARE(form->frameGeometry().topLeft(), docked());

    // Pushed away, Timer2 brings it back.
    form->move(5, 5);
    QCOMPARE(form->frameGeometry().topLeft(), QPoint(5, 5));
    // Waits because the form returns at a timer tick, not within move().
    QTRY_COMPARE(form->frameGeometry().topLeft(), docked());

    // Closed, it keeps its values; File > Show Color Form brings it back docked.
    form->g->setValue(248);
    // Turns null if closing deletes the form, so the check below comes before the form is used
    // again.
    const QPointer<TForm2> guard(form);
    QVERIFY(form->close());
    QCoreApplication::processEvents();
    QVERIFY(guard);
    QVERIFY(form->isHidden());
    QVERIFY(mainWindow->isVisible());
    form->move(0, 0);
    // The form was moved to (0, 0) while hidden, so the docked position found below must come from
    // this action. It is compared without waiting, so the docking has to happen within trigger().
    mainWindow->ShowColordlg1->trigger();
    QVERIFY(form->isVisible());
    QCOMPARE(form->frameGeometry().topLeft(), docked());
    // Both the text and the hex values have survived the closing: 248 in green is again E0 and 03.
    QCOMPARE(form->g->text(), QStringLiteral("248"));
    QCOMPARE(form->Edit1->text(), QStringLiteral("E0"));
    QCOMPARE(form->Edit2->text(), QStringLiteral("03"));
}

// The Q_OBJECT class is declared in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestColorWindow)
#include "test_colorwindow.moc"
