/*
 * Turns PNG pictures into pixmaps and icons, at once or on first use. loadIconWhenDrawn hands
 * QIcon an engine that holds only the path until its icon() is called, which then goes through
 * loadIcon and loadPicture. The program icon skips the reader and comes from an array of pixel
 * words.
 */
#include "Pictures.h"

#include "DeferredIconEngine.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>

QPixmap loadPicture(const QString &path)
{
    QImageReader reader(path, QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon loadIcon(const QString &path)
{
    return QIcon(loadPicture(path));
}

namespace {

constexpr int ProgramIconSize = 32;
const quint32 ProgramIconWords[] = {
#include "icons/tintora-words.inc"
};
static_assert(sizeof(ProgramIconWords) / sizeof(ProgramIconWords[0]) ==
                  ProgramIconSize * ProgramIconSize,
              "tools/draw_resources.cpp writes the 32 x 32 icon");

} // namespace

QIcon loadProgramIcon()
{
    // The QImage only borrows the array; fromImage makes the pixmap from it. Format_ARGB32 takes
    // each pixel as one native 32-bit word, so byte order does not matter.
    const QImage image(reinterpret_cast<const uchar *>(ProgramIconWords), ProgramIconSize,
                       ProgramIconSize, QImage::Format_ARGB32);
    return QIcon(QPixmap::fromImage(image));
}

namespace {

// The icon that loadIcon reads, once it is needed.
class IconWhenDrawn : public DeferredIconEngine {
public:
    explicit IconWhenDrawn(const QString &path) : path_(path) {}

    // A picture compiled into the program.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("IconWhenDrawn"); }
    QIconEngine *clone() const override { return new IconWhenDrawn(*this); }

private:
    QIcon &icon() override
    {
        // A picture that fails to read leaves icon_ null, so the next call tries again.
        if (icon_.isNull())
            icon_ = loadIcon(path_);
        return icon_;
    }

    QString path_;
    QIcon icon_;
};

} // namespace

QIcon loadIconWhenDrawn(const QString &path)
{
    return QIcon(new IconWhenDrawn(path));
}
