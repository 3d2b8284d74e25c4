#include "PaletteWriteCommand.h"

#include <algorithm>
#include <utility>

PaletteWriteCommand::PaletteWriteCommand(TRomImage &image, const QString &text,
                                         std::vector<SlotChange> changes, SlotsMoved moved)
    : image_(image), changes_(std::move(changes)), moved_(std::move(moved))
{
    // A "&" in a file or palette name must not turn into a menu accelerator in "Undo ...".
    // Before the line break the text for lists, after it the one "Undo ..." shows in the menu.
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString actionText = shown;
    actionText.replace(QLatin1Char('&'), QStringLiteral("&&"));
    setText(shown + QLatin1Char('\n') + actionText);
}

void PaletteWriteCommand::undo()
{
    swap();
}

void PaletteWriteCommand::redo()
{
    swap();
    pushed_ = true;
}

void PaletteWriteCommand::swap()
{
    applied_ = !applied_;
    // The stack is emptied whenever another image is opened, so the slots still fit: these
    // writes cannot fail.
    std::vector<std::size_t> moved;
    for (const SlotChange &change : changes_) {
        WritePaletteBytes(image_, PaletteSlots[change.slot],
                          applied_ ? change.after : change.before);
        if (change.before != change.after)
            moved.push_back(change.slot);
    }
    if (pushed_ && moved_ && !moved.empty())
        moved_(moved);
}

void PaletteWriteCommand::rebase(std::size_t slot, const PaletteBytes &was, const PaletteBytes &now)
{
    for (SlotChange &change : changes_) {
        if (change.slot != slot)
            continue;
        if (change.before == was)
            change.before = now;
        if (change.after == was)
            change.after = now;
    }
}

bool PaletteWriteCommand::fitsImage() const
{
    return std::all_of(changes_.begin(), changes_.end(), [this](const SlotChange &change) {
        return image_.bytes.size() >=
               std::size_t{PaletteSlots[change.slot].offset} + PaletteSlotSize;
    });
}
