#include "Pictures.h"

#include <QImage>
#include <QImageReader>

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
