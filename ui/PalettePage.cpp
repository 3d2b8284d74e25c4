#include "PalettePage.h"

#include "Fonts.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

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
    QPoint first;
    const char *caption;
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

QLabel *addPicture(QWidget *parent, const QString &resource, const QRect &rect)
{
    auto *picture = new QLabel(parent);
    picture->setPixmap(QPixmap(resource));
    picture->setScaledContents(true);
    picture->setGeometry(rect);
    return picture;
}

} // namespace

PalettePage::PalettePage(const TPaletteSlot &slot, const PalettePageNames &names, QWidget *parent)
    : QWidget(parent), slot_(slot)
{
    setObjectName(name("TabSheet", names.tabSheet));

    addFrame(this, QFrame::Panel, QFrame::Raised, {16, 16, 217, 105});
    addFrame(this, QFrame::HLine, QFrame::Sunken, {16, 64, 217, 2});
    addFrame(this, QFrame::VLine, QFrame::Sunken, {120, 16, 2, 105});

    for (int color = 0; color < 4; ++color) {
        const ColorPlace &place = ColorPlaces[color];
        for (int half = 0; half < 2; ++half) {
            auto *field = new QLineEdit(this);
            field->setObjectName(name("Edit", names.editBase * 10 + color * 2 + half + 1));
            field->setGeometry(place.first.x() + 32 * half, place.first.y(), 25, 21);
            fields[color * 2 + half] = field;
        }
        auto *set = new QPushButton(QStringLiteral("Set"), this);
        set->setObjectName(name("Button", names.setButtons[color]));
        set->setGeometry(place.first.x() + 64, place.first.y(), 25, 20);
        connect(set, &QPushButton::clicked, this, [this, color] { Q_EMIT setClicked(color); });
        setButtons[color] = set;

        QLabel *label = addLabel(this, QLatin1String(place.caption), place.first + QPoint(0, 24));
        QPalette colors = label->palette();
        colors.setColor(QPalette::WindowText, place.labelColor);
        label->setPalette(colors);
    }

    writeButton = new QPushButton(QStringLiteral("Write To Rom"), this);
    writeButton->setObjectName(name("Button", names.writeButton));
    writeButton->setGeometry(80, 136, 81, 17);
    connect(writeButton, &QPushButton::clicked, this, &PalettePage::writeClicked);

    addPicture(this, QStringLiteral(":/pictures/sample-screen.png"), {240, 8, 169, 161});
    addLabel(this, QStringLiteral("This Is What It Looks Like With The Colors"), {232, 184});
    addLabel(this, QStringLiteral("(The Colors are below the edits)"), {256, 200});

    QFrame *fontBox = addFrame(this, QFrame::Panel, QFrame::Raised, {384, 144, 41, 33});
    addPicture(fontBox, QStringLiteral(":/pictures/font-box.png"), {8, -94, 169, 143});
    addLabel(this, QStringLiteral("<--- the font box"), {names.fontBoxCaptionLeft, 152});
}

PaletteTexts PalettePage::texts() const
{
    PaletteTexts texts;
    for (std::size_t i = 0; i < fields.size(); ++i)
        texts[i] = fields[i]->text().toStdString();
    return texts;
}

void PalettePage::setColorTexts(int color, const QString &first, const QString &second)
{
    fields[color * 2]->setText(first);
    fields[color * 2 + 1]->setText(second);
}
