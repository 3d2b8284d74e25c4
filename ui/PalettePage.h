#pragma once

#include "color_look.h"
#include "palette.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

class ColorSwatch;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The control names of one palette page, as the page set's users know them.
struct PalettePageNames {
    int tabSheet;                  // TabSheet<n>
    int editBase;                  // fields Edit<base>1 .. Edit<base>8
    std::array<int, 4> setButtons; // Button<n> of Color1 .. Color4
    int writeButton;               // Button<n>, "Write To Rom"
    int fontBoxCaptionLeft;        // the pages were laid out by hand, a pixel apart
};

// One row for each of PaletteSlots, in the same order.
extern const std::array<PalettePageNames, PaletteSlotCount> PalettePageTable;

// One palette page: four colours of two byte-text fields each, their "Set" buttons, swatches,
// "Write To Rom", "Read From Rom" and the sample screen with its preview. The page only
// collects texts; the main window acts on its signals.
//
// A page's controls are built when it is first needed (its tab selected, or any of the
// accessors below used), so that start-up builds one tab caption per page and no more.
class PalettePage : public QWidget {
    Q_OBJECT
public:
    PalettePage(const TPaletteSlot &slot, const PalettePageNames &names, QWidget *parent = nullptr);

    const TPaletteSlot &slot() const { return slot_; }

    bool isBuilt() const { return built_; }
    void ensureBuilt();

    // The eight field texts in slot byte order: Color1 first field, Color1 second, ...
    PaletteTexts texts();
    void setColorTexts(int color, const QString &first, const QString &second);
    // All eight fields as two-digit upper-case byte texts, in slot byte order. The fields then
    // say what the slot holds: no edit is pending.
    void setBytes(const PaletteBytes &bytes);
    // The eight texts as bytes; nothing while any of them is not a byte text.
    std::optional<PaletteBytes> bytes();
    // Whether the fields were changed (typed, Set, pasted, dropped) since the last setBytes()
    // or setWritten().
    bool hasEdits() const { return edited_; }
    // The texts went into the slot.
    void setWritten();
    // "not written yet" beside "Write To Rom"; the main window knows what the slot holds.
    void setNotWritten(bool notWritten);
    bool isNotWritten() const { return notWritten_; }
    // The stored word of colour `color` (0..3), first field the low byte; nothing when the two
    // texts are not both bytes.
    std::optional<std::uint16_t> colorWord(int color);

    ColorLook look() const { return look_; }
    void setLook(ColorLook look);

    // The sample screen as shown: four colours in its colour table, Color1 to Color4.
    QImage sampleImage();

    QLineEdit *field(int index); // 0..7, slot byte order
    QPushButton *setButton(int color);
    QPushButton *writeButton();
    QPushButton *readButton();
    QLabel *notWrittenLabel();
    ColorSwatch *swatch(int color);
    QCheckBox *previewBox();
    QLabel *samplePicture();

Q_SIGNALS:
    void setClicked(int color); // 0 for Color1 .. 3 for Color4
    void writeClicked();
    void readClicked();
    void swatchClicked(int color);
    void built();  // the controls exist from now on
    void edited(); // a field's text changed other than by setBytes()

private:
    void build();
    void refreshColor(int color);
    void refreshPreview();

    const TPaletteSlot &slot_;
    const PalettePageNames &names_;
    bool built_ = false;
    bool edited_ = false;
    bool notWritten_ = false;
    bool settingBytes_ = false;
    ColorLook look_ = ColorLook::ColoursAsStored;

    std::array<QLineEdit *, PaletteSlotSize> fields_{};
    std::array<QPushButton *, 4> setButtons_{};
    std::array<ColorSwatch *, 4> swatches_{};
    QPushButton *writeButton_ = nullptr;
    QPushButton *readButton_ = nullptr;
    QCheckBox *previewBox_ = nullptr;
    QLabel *notWrittenLabel_ = nullptr;
    QLabel *samplePicture_ = nullptr;
    QImage sample_;
};
