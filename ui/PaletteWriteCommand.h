#pragma once

#include "palette.h"

#include <QUndoCommand>

#include <cstddef>
#include <functional>
#include <vector>

// One undoable change of palette slots in the image: for each slot its eight bytes before and
// after. Undo and redo are the same swap, as the command only ever moves between the two.
class PaletteWriteCommand : public QUndoCommand {
public:
    struct SlotChange {
        std::size_t slot; // index into PaletteSlots
        PaletteBytes before;
        PaletteBytes after;
    };

    // Told the slots whose bytes an undo or a later redo moved; the first redo, which the stack
    // runs on push, is the pusher's to show.
    using SlotsMoved = std::function<void(const std::vector<std::size_t> &slots)>;

    // The slots must fit the image (the caller has read their bytes before); the image is not
    // touched until the stack runs redo() on push.
    PaletteWriteCommand(TRomImage &image, const QString &text, std::vector<SlotChange> changes,
                        SlotsMoved moved = {});

    void undo() override;
    void redo() override;

    // Another program's change to a slot came in (a merged save): where the step's bytes for
    // the slot are `was`, the slot's bytes before it came, they become `now`, so that undo and
    // redo keep that change as they keep the file's other bytes.
    void rebase(std::size_t slot, const PaletteBytes &was, const PaletteBytes &now);
    // Whether every slot of the step fits the image, which a merged save may have made shorter.
    bool fitsImage() const;

private:
    void swap();

    TRomImage &image_;
    std::vector<SlotChange> changes_;
    SlotsMoved moved_;
    bool applied_ = false;
    bool pushed_ = false;
};
