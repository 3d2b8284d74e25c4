#include "AppWindows.h"
#include "ModalDriver.h"
#include "TestFiles.h"
#include "Unit1.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

// The file cases that behave differently on Windows, through the window: names in other
// scripts, a read-only file, and a file another program holds open. Under wine in
// scripts/dev.sh test, natively elsewhere.
class TestFileFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void namesInOtherScriptsOpenAndSave_data();
    void namesInOtherScriptsOpenAndSave();
    void readOnlyFileIsRefused();
    void saveOverAFileAnotherProgramHoldsOpen_data();
    void saveOverAFileAnotherProgramHoldsOpen();

private:
    QString entries() const;
    // Saves with the window's Save command; returns the text of the box it showed.
    QString save();

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<AppWindows> app_;
};

namespace {

QByteArray cartridge(char fill)
{
    return QByteArray(0x8000, fill);
}

QByteArray imageBytes(const AppWindows &app)
{
    return QByteArray(reinterpret_cast<const char *>(app.Image.bytes.data()),
                      qsizetype(app.Image.bytes.size()));
}

} // namespace

void TestFileFaults::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    app_ = std::make_unique<AppWindows>();
}

void TestFileFaults::cleanup()
{
    app_.reset();
    // A file left read-only would keep QTemporaryDir from removing it on Windows.
    const QDir folder(dir_->path());
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
        QFile::setPermissions(dir_->filePath(name), QFile::ReadOwner | QFile::WriteOwner);
    dir_.reset();
}

// What the folder holds, names joined by commas (a failure then shows them).
QString TestFileFaults::entries() const
{
    return QDir(dir_->path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
        .join(QLatin1Char(','));
}

QString TestFileFaults::save()
{
    auto seen = recordMessageBox();
    app_->Form1->Button1Click();
    return seen->shown ? seen->text : QString();
}

void TestFileFaults::namesInOtherScriptsOpenAndSave_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("accents") << QString()
                             << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                  "e \xc3\xa9t\xc3\xa9.gb");
    QTest::newRow("cjk and cyrillic in the folder too")
        << QString::fromUtf8("\xe6\x9d\xb1\xe4\xba\xac \xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0"
                             "\xb0")
        << QString::fromUtf8("\xe3\x83\x9d\xe3\x82\xb1\xe3\x83\xa2\xe3\x83\xb3.gbc");
    QTest::newRow("outside the basic plane")
        << QString() << QString::fromUtf8("\xf0\x9f\x8e\xae ROM.gb");
}

void TestFileFaults::namesInOtherScriptsOpenAndSave()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QString where = dir_->path();
    if (!folder.isEmpty()) {
        QVERIFY(QDir(where).mkdir(folder));
        where += QLatin1Char('/') + folder;
    }
    const QString path = where + QLatin1Char('/') + name;
    writeFile(path, cartridge('\x11'));
    // writeFile's failure ends only writeFile; opening then would wait on an error box.
    if (QTest::currentTestFailed())
        return;

    QVERIFY(app_->Form1->openFile(path));
    QCOMPARE(app_->Form1->Label6->text(), QStringLiteral("editing: ") + path);
    QCOMPARE(imageBytes(*app_), cartridge('\x11'));

    app_->Image.bytes[0] = 0x22;
    QCOMPARE(save(), QStringLiteral("File saved!"));
    QByteArray expected = cartridge('\x11');
    expected[0] = '\x22';
    QCOMPARE(readFile(path), expected);
    // The same file, not a second one under a mangled name beside it.
    QCOMPARE(QDir(where).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

void TestFileFaults::readOnlyFileIsRefused()
{
#ifndef Q_OS_WIN
    if (::geteuid() == 0)
        QSKIP("root may write a read-only file here");
#endif
    const QString first = dir_->filePath(QStringLiteral("first.gb"));
    const QString locked = dir_->filePath(QStringLiteral("locked.gb"));
    writeFile(first, cartridge('\x11'));
    writeFile(locked, cartridge('\x33'));
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadUser;
    QVERIFY(QFile::setPermissions(locked, readOnly));

    // Opening it: the box, and the last image stays.
    QVERIFY(app_->Form1->openFile(first));
    auto seen = recordMessageBox();
    QVERIFY(!app_->Form1->openFile(locked));
    QCOMPARE(seen->text, QStringLiteral("File access denied."));
    QCOMPARE(imageBytes(*app_), cartridge('\x11'));
    QCOMPARE(app_->Form1->Label6->text(), QStringLiteral("editing: ") + first);

    // Made read-only after it was opened: Save is refused and nothing is lost, neither the
    // change in the window nor the file.
    app_->Image.bytes[0] = 0x22;
    QVERIFY(QFile::setPermissions(first, readOnly));
    QCOMPARE(save(), QStringLiteral("File access denied."));
    QCOMPARE(readFile(first), cartridge('\x11'));
    QCOMPARE(int(app_->Image.bytes[0]), 0x22);
    QCOMPARE(entries(), QStringLiteral("first.gb,locked.gb"));

    QVERIFY(QFile::setPermissions(first, readOnly | QFile::WriteOwner | QFile::WriteUser));
    QCOMPARE(save(), QStringLiteral("File saved!"));
    QCOMPARE(readFile(first).at(0), '\x22');
}

void TestFileFaults::saveOverAFileAnotherProgramHoldsOpen_data()
{
    QTest::addColumn<int>("sharing");
#ifdef Q_OS_WIN
    QTest::newRow("shares nothing") << 0;
    QTest::newRow("shares reading (an emulator running it)") << int(FILE_SHARE_READ);
    QTest::newRow("shares reading and writing, not deleting")
        << int(FILE_SHARE_READ | FILE_SHARE_WRITE);
#endif
}

void TestFileFaults::saveOverAFileAnotherProgramHoldsOpen()
{
#ifndef Q_OS_WIN
    QSKIP("POSIX has no mandatory sharing: another program's open file does not stop a save");
#else
    QFETCH(int, sharing);
    const QString path = dir_->filePath(QStringLiteral("held.gb"));
    writeFile(path, cartridge('\x11'));
    QVERIFY(app_->Form1->openFile(path));
    app_->Image.bytes[0] = 0x22;

    HANDLE other =
        CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ, DWORD(sharing),
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(other != INVALID_HANDLE_VALUE);
    const QString refused = save();
    CloseHandle(other);
    QCOMPARE(refused, QStringLiteral("File access denied."));
    // Nothing lost: the file as it was, no temporary file left beside it, the change still in
    // the window for the next try.
    QCOMPARE(readFile(path), cartridge('\x11'));
    QCOMPARE(entries(), QStringLiteral("held.gb"));
    QCOMPARE(int(app_->Image.bytes[0]), 0x22);

    QCOMPARE(save(), QStringLiteral("File saved!"));
    QCOMPARE(readFile(path).at(0), '\x22');
    QCOMPARE(entries(), QStringLiteral("held.gb"));
#endif
}

QTEST_MAIN(TestFileFaults)
#include "test_filefaults.moc"
