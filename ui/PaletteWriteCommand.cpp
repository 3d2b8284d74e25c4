#include "PaletteWriteCommand.h"

#include <utility>

PaletteWriteCommand::PaletteWriteCommand(TRomImage &image, const QString &text,
                                         std::vector<SlotChange> changes)
    : image_(image), changes_(std::move(changes))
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
}

void PaletteWriteCommand::swap()
{
    applied_ = !applied_;
    // The stack is emptied whenever another image is opened, so the slots still fit: these
    // writes cannot fail.
    for (const SlotChange &change : changes_)
        WritePaletteBytes(image_, PaletteSlots[change.slot],
                          applied_ ? change.after : change.before);
}
