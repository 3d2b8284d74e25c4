#include "Pictures.h"

#include <QIconEngine>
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
    const QImage image(reinterpret_cast<const uchar *>(ProgramIconWords), ProgramIconSize,
                       ProgramIconSize, QImage::Format_ARGB32);
    return QIcon(QPixmap::fromImage(image));
}

namespace {

// Hands every question to the icon that loadIcon reads, once it is needed. Sizes are passed on
// as device pixels (ratio 1), as QIcon hands them to its engine.
class IconWhenDrawn : public QIconEngine {
public:
    explicit IconWhenDrawn(const QString &path) : path_(path) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // A picture compiled into the program.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("IconWhenDrawn"); }
    QIconEngine *clone() const override { return new IconWhenDrawn(*this); }

private:
    const QIcon &icon()
    {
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
