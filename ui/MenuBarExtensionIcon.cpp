// Built into the program as a static plugin, which Unit1.cpp imports.
#define QT_STATICPLUGIN

#include "DeferredIconEngine.h"

#include <QIconEnginePlugin>
#include <QString>

#include <vector>

namespace {

// Qt's style gives every menu bar's overflow button these pictures as it builds the bar. The
// button only appears when the menus do not fit, which never happens in a window of fixed size,
// but reading the pictures makes Qt load every image-format plugin first: the bar's largest
// cost at start.
bool isExtensionPicture(const QString &fileName)
{
    return fileName.startsWith(
        QLatin1String(":/qt-project.org/styles/commonstyle/images/toolbar-ext-"));
}

// While a deferred icon hands its files to Qt's own icon engine.
bool readingNow = false;

// Keeps the files Qt names and gives them to Qt's own icon engine, the one it would have used,
// when the icon is first drawn or asked for its sizes.
class DeferredFileIcon : public DeferredIconEngine {
public:
    // Qt names the first file to the plugin without its size, and then (in the versions we
    // know) adds it with its size as it adds the others: that call replaces this entry.
    explicit DeferredFileIcon(const QString &fileName)
        : files_{{fileName, QSize(), QIcon::Normal, QIcon::Off}}, firstNamedOnly_(true)
    {
    }

    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode,
                 QIcon::State state) override
    {
        const bool sameAsNamed =
            firstNamedOnly_ && files_.size() == 1 && files_.front().name == fileName;
        firstNamedOnly_ = false;
        if (read_)
            icon_.addFile(fileName, size, mode, state);
        else if (sameAsNamed)
            files_.front() = {fileName, size, mode, state};
        else
            files_.push_back({fileName, size, mode, state});
    }
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addPixmap(pixmap, mode, state);
    }
    // Qt's pictures are compiled into its library.
    bool isNull() override { return read_ ? icon_.isNull() : false; }
    QString key() const override { return QStringLiteral("DeferredFileIcon"); }
    QIconEngine *clone() const override { return new DeferredFileIcon(*this); }

private:
    struct File {
        QString name;
        QSize size;
        QIcon::Mode mode;
        QIcon::State state;
    };

    QIcon &icon() override
    {
        if (!read_) {
            read_ = true;
            const bool outer = readingNow;
            readingNow = true;
            for (const File &file : files_)
                icon_.addFile(file.name, file.size, file.mode, file.state);
            readingNow = outer;
            files_.clear();
        }
        return icon_;
    }

    std::vector<File> files_;
    bool firstNamedOnly_ = false;
    QIcon icon_;
    bool read_ = false;
};

} // namespace

// Qt asks the icon-engine plugins by file suffix before it reads a picture into an icon; this one
// answers only for the overflow button's pictures and leaves every other file to Qt.
class MenuBarExtensionIconPlugin : public QIconEnginePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QIconEngineFactoryInterface_iid FILE "MenuBarExtensionIcon.json")
public:
    QIconEngine *create(const QString &fileName) override
    {
        if (readingNow || !isExtensionPicture(fileName))
            return nullptr;
        return new DeferredFileIcon(fileName);
    }
};

#include "MenuBarExtensionIcon.moc"
