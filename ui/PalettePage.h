#pragma once

#include "palette.h"

#include <QWidget>

#include <array>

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

// One palette page: four colours of two byte-text fields each, their "Set" buttons and
// "Write To Rom". The page only collects texts; the main window acts on its signals.
class PalettePage : public QWidget {
    Q_OBJECT
public:
    PalettePage(const TPaletteSlot &slot, const PalettePageNames &names, QWidget *parent = nullptr);

    const TPaletteSlot &slot() const { return slot_; }

    // The eight field texts in slot byte order: Color1 first field, Color1 second, ...
    PaletteTexts texts() const;
    void setColorTexts(int color, const QString &first, const QString &second);

    std::array<QLineEdit *, PaletteSlotSize> fields{};
    std::array<QPushButton *, 4> setButtons{};
    QPushButton *writeButton = nullptr;

Q_SIGNALS:
    void setClicked(int color); // 0 for Color1 .. 3 for Color4
    void writeClicked();

private:
    const TPaletteSlot &slot_;
};
