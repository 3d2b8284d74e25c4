/*
 * Lays out one page of four editable two-byte colours and keeps swatches and a sample picture in
 * step with what the fields say. Every text change runs refreshColor(), which joins the two bytes
 * through colorWord(), decodes the word, applies the current look, fills the swatch and then calls
 * refreshPreview(). The preview reads its colours back from the swatches, so a swatch must be up
 * to date before it. Functions that hand out controls or read the fields go through ensureBuilt()
 * first; setWritten(), setNotWritten() and setLook() do not build the page.
 */
#include "PalettePage.h"

#include "ColorSwatch.h"
#include "Fonts.h"
#include "color_encoding.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

// Pages keep references into this table, so its rows have to stay in place for as long as a page
// lives. The field names follow from the second number: the first row's 3 gives Edit31 to Edit38,
// the last row's 12 gives Edit121 to Edit128.
const std::array<PalettePageNames, PaletteSlotCount> PalettePageTable = {{
    {12, 3, {19, 20, 21, 22}, 23, 431},  // Routes
    {1, 1, {7, 8, 9, 10}, 11, 431},      // Pallet
    {2, 2, {14, 15, 16, 17}, 18, 431},   // Viridian
    {3, 4, {24, 25, 26, 27}, 28, 431},   // Pewter
    {4, 5, {13, 29, 30, 31}, 32, 439},   // Cerulean
    {5, 6, {33, 34, 35, 36}, 37, 432},   // Lavender
    {6, 7, {38, 39, 40, 41}, 42, 432},   // Vermillion
    {7, 8, {43, 44, 45, 46}, 47, 432},   // Celadon
    {8, 9, {48, 49, 50, 51}, 52, 432},   // Fuschia
    {9, 10, {53, 54, 55, 56}, 57, 432},  // Cinnibar
    {10, 11, {58, 59, 60, 61}, 62, 432}, // Indigo
    {11, 12, {63, 64, 65, 66}, 67, 432}, // Saffron City
}};

namespace {

struct ColorPlace {
    // Top left corner of the first field, in page coordinates.
    QPoint first;
    const char *caption;
    // Used twice: as the text colour of the label and, through legendColor(), as this colour's
    // entry in the sample's legend table.
    QColor labelColor;
};

// Each colour's quarter of the frame: its first field's place; the second field, the "Set"
// button and the label keep the same offsets from it.
const std::array<ColorPlace, 4> ColorPlaces = {{
    {{24, 24}, "Color1", QColor(0xFF, 0x00, 0x00)},
    {{24, 80}, "Color2", QColor(0x00, 0xFF, 0x00)},
    {{136, 24}, "Color3", QColor(0x00, 0x00, 0xFF)},
    {{136, 80}, "Color4", QColor(0xFF, 0xFF, 0xFF)},
}};

QString name(const char *kind, int number)
{
    return QLatin1String(kind) + QString::number(number);
}

// There is no layout on the page, so the label has to take its size from its own text here. The
// parent owns it.
QLabel *addLabel(QWidget *parent, const QString &text, QPoint at)
{
    auto *label = new QLabel(text, parent);
    label->move(at);
    label->adjustSize();
    return label;
}

QFrame *addFrame(QWidget *parent, QFrame::Shape shape, QFrame::Shadow shadow, const QRect &rect)
{
    auto *frame = new QFrame(parent);
    frame->setFrameStyle(shape | shadow);
    frame->setGeometry(rect);
    return frame;
}

// The pixmap is stretched to the rectangle, whatever its own size. A rectangle larger than the
// parent is cut off at the parent's edges, which the font box relies on.
QLabel *addPicture(QWidget *parent, const QPixmap &pixmap, const QRect &rect)
{
    auto *picture = new QLabel(parent);
    picture->setPixmap(pixmap);
    picture->setScaledContents(true);
    picture->setGeometry(rect);
    return picture;
}

QColor legendColor(int color)
{
    return ColorPlaces[color].labelColor;
}

// The sample screen with exactly the four legend colours as its colour table, Color1 to
// Color4, so that a preview only swaps table entries and never touches a pixel.
const QImage &legendSample()
{
    // Converted once, on first use, and shared by the pages after that. ThresholdDither maps each
    // pixel to the nearest of the four colours without scattering dots, so flat areas stay flat.
    static const QImage sample = [] {
        const QList<QRgb> table = {legendColor(0).rgb(), legendColor(1).rgb(), legendColor(2).rgb(),
                                   legendColor(3).rgb()};
        // Through 32-bit colour first: from an indexed picture Qt keeps the file's own table.
        return QImage(QStringLiteral(":/pictures/sample-screen.png"))
            .convertToFormat(QImage::Format_RGB32)
            .convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
    }();
    return sample;
}

// Turns a ConvertError into an empty result, since half-typed text is an ordinary state of a field
// and not a failure.
std::optional<std::uint8_t> byteOf(const QString &text)
{
    try {
        return ParseByteText(text.toStdString());
    } catch (const ConvertError &) {
        return std::nullopt;
    }
}

} // namespace

// Makes no controls. Both slot and names are kept by reference and must outlive the page.
PalettePage::PalettePage(const TPaletteSlot &slot, const PalettePageNames &names, QWidget *parent)
    : QWidget(parent), slot_(slot), names_(names)
{
    setObjectName(name("TabSheet", names.tabSheet));
}

void PalettePage::ensureBuilt()
{
    if (built_)
        return;
    // Set before build(), because build() calls refreshColor(), and that can reach ensureBuilt()
    // again through colorWord(). With the flag still false the page would start building itself a
    // second time.
    built_ = true;
    build();
    // Children made while the page is already on screen are not shown by themselves.
    if (isVisible()) {
        // Direct children are enough: the picture in the font box appears together with its frame.
        // The "not written yet" label is left out because it has to stay hidden.
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->setVisible(child != notWrittenLabel_);
    }
    // Sent last, so that a receiver can use any control at once.
    Q_EMIT built();
}

void PalettePage::build()
{
    addFrame(this, QFrame::Panel, QFrame::Raised, {16, 16, 217, 105});
    addFrame(this, QFrame::HLine, QFrame::Sunken, {16, 64, 217, 2});
    addFrame(this, QFrame::VLine, QFrame::Sunken, {120, 16, 2, 105});

    for (int color = 0; color < 4; ++color) {
        const ColorPlace &place = ColorPlaces[color];
        for (int half = 0; half < 2; ++half) {
            auto *field = new QLineEdit(this);
            // For example, base 3, colour 2 and the second half give 30 + 4 + 1 + 1 = 36, so
            // Edit36.
            field->setObjectName(name("Edit", names_.editBase * 10 + color * 2 + half + 1));
            field->setGeometry(place.first.x() + 32 * half, place.first.y(), 25, 21);
            // textChanged also fires for setText(), so colours set by code count as edits too,
            // unless setBytes() is at work. The swatch is refreshed in both cases.
            connect(field, &QLineEdit::textChanged, this, [this, color] {
                refreshColor(color);
                if (!settingBytes_) {
                    edited_ = true;
                    Q_EMIT edited();
                }
            });
            fields_[color * 2 + half] = field;
        }
        auto *set = new QPushButton(QStringLiteral("Set"), this);
        set->setObjectName(name("Button", names_.setButtons[color]));
        set->setGeometry(place.first.x() + 64, place.first.y(), 25, 20);
        connect(set, &QPushButton::clicked, this, [this, color] { Q_EMIT setClicked(color); });
        setButtons_[color] = set;

        QLabel *label = addLabel(this, QLatin1String(place.caption), place.first + QPoint(0, 24));
        QPalette colors = label->palette();
        colors.setColor(QPalette::WindowText, place.labelColor);
        label->setPalette(colors);
    }

    writeButton_ = new QPushButton(QStringLiteral("Write To Rom"), this);
    writeButton_->setObjectName(name("Button", names_.writeButton));
    writeButton_->setGeometry(80, 136, 81, 17);
    connect(writeButton_, &QPushButton::clicked, this, &PalettePage::writeClicked);

    // A QImage shares its data until it is changed, so recolouring this copy later leaves the
    // common legend sample and the other pages alone.
    sample_ = legendSample();
    samplePicture_ = addPicture(this, QPixmap::fromImage(sample_), {240, 8, 169, 161});
    addLabel(this, QStringLiteral("This Is What It Looks Like With The Colors"), {232, 184});
    addLabel(this, QStringLiteral("(The Colors are below the edits)"), {256, 200});

    QFrame *fontBox = addFrame(this, QFrame::Panel, QFrame::Raised, {384, 144, 41, 33});
    // Moved up by 94 pixels inside a frame 33 high, so only a small part of the picture shows
    // through.
    addPicture(fontBox, QPixmap(QStringLiteral(":/pictures/font-box.png")), {8, -94, 169, 143});
    addLabel(this, QStringLiteral("<--- the font box"), {names_.fontBoxCaptionLeft, 152});

    // Added controls stand where the page had none: a swatch right of each colour's label,
    // "Read From Rom" under "Write To Rom", "Preview" under both.
    for (int color = 0; color < 4; ++color) {
        auto *swatch = new ColorSwatch(this);
        swatch->setObjectName(name("Swatch", names_.editBase * 10 + color + 1));
        swatch->setGeometry(QRect(ColorPlaces[color].first + QPoint(48, 22), QSize(41, 15)));
        connect(swatch, &ColorSwatch::clicked, this,
                [this, color] { Q_EMIT swatchClicked(color); });
        // Stored before the refresh, which returns at once while this entry is null.
        swatches_[color] = swatch;
        refreshColor(color);
    }

    readButton_ = new QPushButton(QStringLiteral("Read From Rom"), this);
    readButton_->setObjectName(name("ReadButton", names_.tabSheet));
    readButton_->setGeometry(76, 160, 89, 17);
    connect(readButton_, &QPushButton::clicked, this, &PalettePage::readClicked);

    previewBox_ = new QCheckBox(QStringLiteral("Preview"), this);
    previewBox_->setObjectName(name("PreviewBox", names_.tabSheet));
    previewBox_->setGeometry(80, 184, 81, 17);
    connect(previewBox_, &QCheckBox::toggled, this, &PalettePage::refreshPreview);

    // Right of "Write To Rom", short of the sample screen; hidden until the fields hold colours
    // that the slot does not.
    notWrittenLabel_ = new QLabel(QStringLiteral("not written yet"), this);
    notWrittenLabel_->setObjectName(name("NotWrittenLabel", names_.tabSheet));
    notWrittenLabel_->setFont(arialFont(9));
    QPalette red = notWrittenLabel_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    notWrittenLabel_->setPalette(red);
    notWrittenLabel_->move(166, 139);
    notWrittenLabel_->adjustSize();
    // Hidden explicitly, as otherwise it would appear with its siblings when the page is shown.
    notWrittenLabel_->setVisible(false);
}

PaletteTexts PalettePage::texts()
{
    ensureBuilt();
    PaletteTexts texts;
    for (std::size_t i = 0; i < fields_.size(); ++i)
        texts[i] = fields_[i]->text().toStdString();
    return texts;
}

// Each field that really changes sends edited() on its own, and after the first one the swatch
// briefly mixes the new first byte with the old second one.
void PalettePage::setColorTexts(int color, const QString &first, const QString &second)
{
    ensureBuilt();
    fields_[color * 2]->setText(first);
    fields_[color * 2 + 1]->setText(second);
}

void PalettePage::setBytes(const PaletteBytes &bytes)
{
    ensureBuilt();
    // Keeps the field handlers from reporting these changes as edits. It must be cleared again
    // before the user can type.
    settingBytes_ = true;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        fields_[i]->setText(QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper());
    settingBytes_ = false;
    setWritten();
}

// All or nothing: the first text that is not a byte ends the reading.
std::optional<PaletteBytes> PalettePage::bytes()
{
    ensureBuilt();
    PaletteBytes bytes;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const std::optional<std::uint8_t> byte = byteOf(fields_[i]->text());
        if (!byte)
            return std::nullopt;
        bytes[i] = *byte;
    }
    return bytes;
}

void PalettePage::setWritten()
{
    edited_ = false;
    setNotWritten(false);
}

void PalettePage::setNotWritten(bool notWritten)
{
    notWritten_ = notWritten;
    if (notWrittenLabel_)
        notWrittenLabel_->setVisible(notWritten);
}

std::optional<std::uint16_t> PalettePage::colorWord(int color)
{
    ensureBuilt();
    const std::optional<std::uint8_t> low = byteOf(fields_[color * 2]->text());
    const std::optional<std::uint8_t> high = byteOf(fields_[color * 2 + 1]->text());
    if (!low || !high)
        return std::nullopt;
    // Bytes 0x34 and 0x12 give 0x34 | 0x1200 = 0x1234. The shift is done in int, so the high byte
    // is not lost.
    return static_cast<std::uint16_t>(*low | *high << 8);
}

void PalettePage::setLook(ColorLook look)
{
    if (look == look_)
        return;
    look_ = look;
    // Before the build it is enough to remember the look, as build() refreshes each colour with
    // it.
    if (!built_)
        return;
    for (int color = 0; color < 4; ++color)
        refreshColor(color);
}

void PalettePage::refreshColor(int color)
{
    // Called while the page is being built too: only a finished colour quarter is drawn.
    if (!swatches_[color])
        return;
    // Stays empty when either text is not a byte, and the swatch is then told that there is no
    // colour.
    std::optional<QColor> shown;
    if (const std::optional<std::uint16_t> word = colorWord(color)) {
        const DecodedColor channels = DecodeColorWord(*word);
        const ScreenColor screen = LookColor(look_, channels.r, channels.g, channels.b);
        shown = QColor(screen.r, screen.g, screen.b);
    }
    swatches_[color]->setColor(shown);
    refreshPreview();
}

void PalettePage::refreshPreview()
{
    if (!previewBox_)
        return;
    // Starts from the legend each time, so clearing the box restores it, and a colour without a
    // valid value keeps its legend entry. With an unreadable Color2, entry 1 stays green while the
    // others change.
    QList<QRgb> table = legendSample().colorTable();
    if (previewBox_->isChecked()) {
        for (int color = 0; color < 4; ++color) {
            if (const std::optional<QColor> shown = swatches_[color]->color())
                table[color] = shown->rgb();
        }
    }
    // Skips making a new pixmap when nothing visible changes, as with typing while the preview is
    // off.
    if (table == sample_.colorTable())
        return;
    sample_.setColorTable(table);
    samplePicture_->setPixmap(QPixmap::fromImage(sample_));
}

QImage PalettePage::sampleImage()
{
    ensureBuilt();
    return sample_;
}

// Like the accessors below, builds the page if need be, so the pointer is not null. The index is
// not checked, and the page keeps ownership.
QLineEdit *PalettePage::field(int index)
{
    ensureBuilt();
    return fields_[index];
}

QPushButton *PalettePage::setButton(int color)
{
    ensureBuilt();
    return setButtons_[color];
}

QPushButton *PalettePage::writeButton()
{
    ensureBuilt();
    return writeButton_;
}

QPushButton *PalettePage::readButton()
{
    ensureBuilt();
    return readButton_;
}

QLabel *PalettePage::notWrittenLabel()
{
    ensureBuilt();
    return notWrittenLabel_;
}

ColorSwatch *PalettePage::swatch(int color)
{
    ensureBuilt();
    return swatches_[color];
}

QCheckBox *PalettePage::previewBox()
{
    ensureBuilt();
    return previewBox_;
}

// Its pixmap is made from sample_ and replaced whenever the colour table changes, so fetch it anew
// instead of keeping a copy.
QLabel *PalettePage::samplePicture()
{
    ensureBuilt();
    return samplePicture_;
}
