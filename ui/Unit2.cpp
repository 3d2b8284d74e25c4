/*
 * Runs a small colour mixer whose three number fields hold the current colour, while sliders, a
 * swatch and two hex boxes follow them. A changed field runs rChange, which moves the sliders and
 * refreshes swatch and hex boxes; a moved slider runs ScrollBar1Change, which writes back into the
 * fields, so the two handlers call each other until nothing changes. Pasting goes through
 * ColourFromText and SetChannels into the same path. The control pointers stay null until
 * ensureBuilt has run, so code that touches a control must come after it.
 */
#include "Unit2.h"

#include "Fonts.h"
#include "SpinEdit.h"
#include "color_encoding.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShowEvent>

#include <algorithm>

namespace {

constexpr int ClientWidth = 440;
constexpr int ClientHeight = 97;
// The top of a five-bit channel scaled by the step: 31 * 8 = 248.
constexpr int ChannelMaximum = 248;
constexpr int ChannelStep = 8;

// Works on a copy of the widget's palette and sets it back, so roles other than these two keep
// their colours.
void setColors(QWidget *widget, QPalette::ColorRole backgroundRole, const QColor &background,
               QPalette::ColorRole foregroundRole, const QColor &foreground)
{
    QPalette colors = widget->palette();
    colors.setColor(backgroundRole, background);
    colors.setColor(foregroundRole, foreground);
    widget->setPalette(colors);
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int left, int top)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLabel *makeNote(QWidget *parent, const char *name, const QString &text, int left, int top)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // The font is set before adjustSize, which measures the text in the label's current font.
    label->setFont(arialFont(9));
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(colors);
    label->setText(text);
    label->move(left, top);
    label->adjustSize();
    return label;
}

SpinEdit *makeChannelField(QWidget *parent, const char *name, const QColor &background, int top)
{
    auto *field = new SpinEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setMinimum(0);
    field->setMaximum(ChannelMaximum);
    field->setIncrement(ChannelStep);
    field->setValue(0);
    setColors(field, QPalette::Base, background, QPalette::Text, Qt::white);
    field->setGeometry(104, top, 50, 22);
    return field;
}

QScrollBar *makeSlider(QWidget *parent, const char *name, int top)
{
    auto *slider = new QScrollBar(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(0, ChannelMaximum);
    slider->setSingleStep(ChannelStep);
    // A page click moves two steps. Dragging is not held to multiples of 8, so a slider can stop
    // at 13 and pass 13 on to its field.
    slider->setPageStep(16);
    slider->setValue(0);
    slider->setGeometry(176, top, 150, 16);
    return slider;
}

QLineEdit *makeHexBox(QWidget *parent, const char *name, int left)
{
    auto *box = new QLineEdit(QStringLiteral("00"), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFont(arialFont(13, true));
    setColors(box, QPalette::Base, Qt::black, QPalette::Text, Qt::white);
    box->setGeometry(left, 32, 25, 24);
    return box;
}

// The colour as the swatch shows it in "Colours as stored", whatever the look.
QColor storedSwatch(int red, int green, int blue)
{
    const std::uint32_t swatch = SwatchColor(red, green, blue);
    // The packed value holds red in its lowest byte and blue in its third, the reverse of the
    // usual RRGGBB order: 0x00F80000 is blue 248.
    return QColor(swatch & 0xFF, (swatch >> 8) & 0xFF, (swatch >> 16) & 0xFF);
}

int channelStep(int level)
{
    return ChannelFromByte(level) * ChannelStep;
}

} // namespace

std::optional<std::array<int, 3>> ColourFromText(const QString &text)
{
    // The look-arounds refuse a match inside a longer run of letters or digits, so "$12345" is not
    // read as "$1234".
    static const QRegularExpression word(
        QStringLiteral("(?<![0-9A-Za-z])(?:\\$|0[xX])([0-9A-Fa-f]{1,4})(?![0-9A-Za-z])"));
    static const QRegularExpression rgb(
        QStringLiteral("(?<![0-9A-Za-z])#([0-9A-Fa-f]{6})(?![0-9A-Za-z])"));
    if (const QRegularExpressionMatch found = word.match(text); found.hasMatch()) {
        const int value = found.captured(1).toInt(nullptr, 16);
        // A word out of range ends the search: "#FF0000 $8000" gives nothing, although its first
        // half would match the pattern below.
        if (value > 0x7FFF)
            return std::nullopt;
        const DecodedColor channels = DecodeColorWord(static_cast<std::uint16_t>(value));
        // Scales five-bit channels to field values; "$7FFF" gives 248 for each of the three.
        return std::array<int, 3>{channels.r * 8, channels.g * 8, channels.b * 8};
    }
    if (const QRegularExpressionMatch found = rgb.match(text); found.hasMatch()) {
        // Six hex digits fit an int, and the shift by 16 leaves only the red byte, so it needs no
        // mask.
        const int value = found.captured(1).toInt(nullptr, 16);
        return std::array<int, 3>{channelStep(value >> 16), channelStep((value >> 8) & 0xFF),
                                  channelStep(value & 0xFF)};
    }
    return std::nullopt;
}

TForm2::TForm2(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Colors Form"));
    // Closing only hides it; it lives as long as the main window.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(ClientWidth, ClientHeight);
    // Set before any control exists; labels without a font of their own inherit it, and makeLabel
    // sizes them by it.
    setFont(msSansSerifFont(11));
    QPalette colors = palette();
    colors.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(colors);
    setAutoFillBackground(true);
}

void TForm2::ensureBuilt()
{
    if (!built_)
        buildControls();
}

void TForm2::setVisible(bool visible)
{
    // Built while still hidden, so the controls are shown with the window as ever.
    if (visible)
        ensureBuilt();
    QWidget::setVisible(visible);
}

void TForm2::buildControls()
{
    // Set first, so that a call to ensureBuilt during the building cannot start a second set of
    // controls.
    built_ = true;
    Label2 = makeLabel(this, "Label2", QStringLiteral("Color:"), 8, 8);
    Label3 = makeNote(this, "Label3", QStringLiteral("See Note*"), 40, 9);

    c = new QFrame(this);
    c->setObjectName(QStringLiteral("c"));
    c->setFrameStyle(QFrame::Panel | QFrame::Raised);
    c->setAutoFillBackground(true);
    setColors(c, QPalette::Window, Qt::black, QPalette::WindowText, Qt::white);
    c->setGeometry(24, 32, 41, 41);
    // Needs c, because the menu request is connected to it.
    installSwatchMenu();

    r = makeChannelField(this, "r", QColor(0xFF, 0, 0), 8);
    g = makeChannelField(this, "g", QColor(0, 0x80, 0), 32);
    b = makeChannelField(this, "b", QColor(0, 0, 0xFF), 56);

    ScrollBar1 = makeSlider(this, "ScrollBar1", 10);
    ScrollBar2 = makeSlider(this, "ScrollBar2", 34);
    ScrollBar3 = makeSlider(this, "ScrollBar3", 58);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Bevel1->setGeometry(336, 8, 97, 57);

    Label4 = makeLabel(this, "Label4", QStringLiteral("Hex Value"), 344, 16);
    Label4->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    Edit1 = makeHexBox(this, "Edit1", 352);
    Edit2 = makeHexBox(this, "Edit2", 384);

    Label1 = makeNote(
        this, "Label1",
        QStringLiteral(
            "* The number must be on a multipul of 8 to show the color you get in game boy"),
        8, 80);

    // Connected last: the starting values set above run no handler, and rChange can count on the
    // sliders, the swatch and both hex boxes being there.
    for (SpinEdit *field : {r, g, b})
        connect(field, &SpinEdit::textChanged, this, &TForm2::rChange);
    for (QScrollBar *slider : {ScrollBar1, ScrollBar2, ScrollBar3})
        connect(slider, &QScrollBar::valueChanged, this, &TForm2::ScrollBar1Change);
}

// Expects at most one field to differ from its slider. If red and green were both changed with
// signals blocked, moving ScrollBar1 would run ScrollBar1Change, which would put ScrollBar2's old
// value back into g. The mutual calls end because a scroll bar signals only a real change of
// value. It also limits what it is given to 0 to 248, so with the slider at 0 a field value of 300
// moves it to 248, and that is written back to the field.
void TForm2::rChange()
{
    // Each slider that moves here runs ScrollBar1Change, which may set a field and so run
    // this handler again before the next line; the values are therefore read afresh below.
    ScrollBar1->setValue(r->value());
    ScrollBar2->setValue(g->value());
    ScrollBar3->setValue(b->value());

    const int red = r->value();
    const int green = g->value();
    const int blue = b->value();

    applyLook();

    // The word is split into two texts with the low byte in the left box: 7FFF reads "FF", then
    // "7F".
    const ColorHexPair bytes = SplitColorHex(ColorWordHex(EncodeColorWord(red, green, blue)));
    Edit1->setText(QString::fromStdString(bytes.low));
    Edit2->setText(QString::fromStdString(bytes.high));
}

void TForm2::ScrollBar1Change()
{
    r->setValue(ScrollBar1->value());
    g->setValue(ScrollBar2->value());
    b->setValue(ScrollBar3->value());
}

void TForm2::DockColorWindow()
{
    const QWidget *mainWindow = parentWidget();
    if (mainWindow == nullptr)
        return;
    const QRect mainFrame = mainWindow->frameGeometry();
    const int left = mainFrame.left();
    // Top plus height is the first row below the frame, one more than QRect::bottom(): a frame at
    // 100 with height 600 puts this window at 700.
    const int top = mainFrame.top() + mainFrame.height();
    // move() places the frame, so compare against the frame's position.
    if (x() != left)
        move(left, y());
    if (y() != top)
        move(x(), top);
}

void TForm2::FormShow()
{
    DockColorWindow();
}

void TForm2::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimized window is restored.
    // Skipping it leaves the window where the user dragged it; a show from the program docks it
    // again.
    if (!event->spontaneous())
        FormShow();
}

void TForm2::installSwatchMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    CopyColour1 = PopupMenu1->addAction(QStringLiteral("Copy Colour"));
    CopyColour1->setObjectName(QStringLiteral("CopyColour1"));
    connect(CopyColour1, &QAction::triggered, this, &TForm2::CopyColour1Click);
    PasteColour1 = PopupMenu1->addAction(QStringLiteral("Paste Colour"));
    PasteColour1->setObjectName(QStringLiteral("PasteColour1"));
    connect(PasteColour1, &QAction::triggered, this, &TForm2::PasteColour1Click);
    c->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the point in the swatch's own coordinates, while popup expects screen
    // coordinates. popup returns at once and the chosen action arrives later through its triggered
    // signal.
    connect(c, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(c->mapToGlobal(at)); });
}

void TForm2::applyLook()
{
    // The values are read afresh: this runs at the end of rChange and on a change of look.
    const int red = r->value();
    const int green = g->value();
    const int blue = b->value();
    QColor shown = storedSwatch(red, green, blue);
    if (look_ != ColorLook::ColoursAsStored) {
        // The other looks show the stored colour, which keeps each channel's upper five bits.
        auto step = [](int value) { return std::clamp(value, 0, ChannelMaximum) / ChannelStep; };
        // LookColor gets five-bit steps, not field values: 20 becomes 2, and 255 is first held to
        // 248 and becomes 31.
        const ScreenColor screen = LookColor(look_, step(red), step(green), step(blue));
        shown = QColor(screen.r, screen.g, screen.b);
    }
    // The swatch has no paint code of its own; it fills itself with the Window role, so changing
    // that role recolours it.
    QPalette colors = c->palette();
    colors.setColor(QPalette::Window, shown);
    c->setPalette(colors);
}

void TForm2::setLook(ColorLook look)
{
    look_ = look;
    // Controls built later take the look from look_.
    if (built_)
        applyLook();
}

void TForm2::SetChannels(int red, int green, int blue)
{
    // The fields are null before the first showing, so a call on a hidden, never shown window
    // builds them here.
    ensureBuilt();
    // Each call finishes its round of rChange before the next field is set, which keeps the other
    // sliders in step with their fields. The swatch passes through the in-between colours on the
    // way.
    r->setValue(red);
    g->setValue(green);
    b->setValue(blue);
}

void TForm2::CopyColour1Click()
{
    // Holds the values to the channel range before they are encoded, so 300 is copied as 248.
    auto level = [](int value) { return std::clamp(value, 0, ChannelMaximum); };
    const int red = level(r->value());
    const int green = level(g->value());
    const int blue = level(b->value());
    const QColor stored = storedSwatch(red, green, blue);
    const std::int32_t word = EncodeColorWord(red, green, blue);
    // The zero padding keeps the widths fixed, so a word of 1F is written "$001F". Pasting this
    // text back reads the word, not the "#" part, so a field at 12 returns as 8, the step its
    // upper five bits stand for.
    QApplication::clipboard()->setText(QStringLiteral("#%1%2%3 $%4")
                                           .arg(stored.red(), 2, 16, QLatin1Char('0'))
                                           .arg(stored.green(), 2, 16, QLatin1Char('0'))
                                           .arg(stored.blue(), 2, 16, QLatin1Char('0'))
                                           .arg(word, 4, 16, QLatin1Char('0'))
                                           .toUpper());
}

void TForm2::PasteColour1Click()
{
    // The text is parsed in full before any field is touched, so a refused paste leaves the colour
    // as it was.
    const std::optional<std::array<int, 3>> channels =
        ColourFromText(QApplication::clipboard()->text());
    if (!channels) {
        QApplication::beep();
        return;
    }
    SetChannels((*channels)[0], (*channels)[1], (*channels)[2]);
}
