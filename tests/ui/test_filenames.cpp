/*
 * Checks that file names survive the way from the system's bytes to a QString and back, including
 * names that are not valid UTF-8. fileNameFromSystem decodes, systemFileName must give back the
 * same bytes, and readableFileName gives the form to show, with one replacement character for each
 * byte that does not decode. The last test takes such a name through the window's open and save.
 * The tests with invalid bytes are skipped on Windows.
 */
#include "AppWindows.h"
#include "FileNames.h"
#include "ModalDriver.h"
#include "Unit1.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <unistd.h>
#endif

namespace {

// Standard streams pass the path's bytes to the system unchanged, which a test of undecodable
// names needs. A file that cannot be opened reads as empty.
std::string readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return out.good();
}

} // namespace

class TestFileNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void validNamesDecodeAsUtf8_data();
    void validNamesDecodeAsUtf8();
    void anyBytesComeBackExactly_data();
    void anyBytesComeBackExactly();
    void everyByteAloneComesBack();
    void windowOpensAndSavesANameThatIsNotUtf8();
};

void TestFileNames::validNamesDecodeAsUtf8_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("ascii") << QByteArray("/tmp/rom.gb");
    // The literal is split after \x9f because a hex escape takes in each hex digit that follows,
    // and the e would become part of it.
    QTest::newRow("accents") << QByteArray("/tmp/Gr\xc3\xbc\xc3\x9f"
                                           "e.gb");
    QTest::newRow("cjk") << QByteArray("\xe6\x9d\xb1\xe4\xba\xac.gbc");
    QTest::newRow("astral") << QByteArray("\xf0\x9f\x8e\xae.gb");
    QTest::newRow("last code point") << QByteArray("\xf4\x8f\xbf\xbf");
    // These four bytes are U+10080, in UTF-16 the pair D800 DC80.
    QTest::newRow("astral just past the escapes' range") << QByteArray("\xf0\x90\x82\x80");
}

void TestFileNames::validNamesDecodeAsUtf8()
{
    QFETCH(QByteArray, name);
    QCOMPARE(fileNameFromSystem(name), QString::fromUtf8(name));
    QCOMPARE(systemFileName(fileNameFromSystem(name)), name.toStdString());
    QCOMPARE(readableFileName(fileNameFromSystem(name)), QString::fromUtf8(name));
}

void TestFileNames::anyBytesComeBackExactly_data()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16 and come as such");
#endif
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    const QString bad(QChar::ReplacementCharacter);
    QTest::newRow("latin-1 byte") << QByteArray("bad\xff.gb")
                                  << (QStringLiteral("bad") + bad + QStringLiteral(".gb"));
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                  "b")
                                    << (QStringLiteral("a") + bad + bad + QStringLiteral("b"));
    // ED A0 80 would be U+D800, a surrogate, which UTF-8 does not allow; none of the three bytes
    // decodes, so three replacement characters are shown.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << (bad + bad + bad);
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << (bad + bad + bad + bad);
    QTest::newRow("cut short at the end")
        << QByteArray("x\xe6\x9d") << (QStringLiteral("x") + bad + bad);
    QTest::newRow("lone continuation then valid")
        << QByteArray("\x80\xc3\xa9") << (bad + QString::fromUtf8("\xc3\xa9"));
    QTest::newRow("astral then a kept byte")
        << QByteArray("\xf0\x9f\x8e\xae\xfe") << (QString::fromUtf8("\xf0\x9f\x8e\xae") + bad);
}

void TestFileNames::anyBytesComeBackExactly()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    const QString decoded = fileNameFromSystem(name);
    QCOMPARE(systemFileName(decoded), name.toStdString());
    QCOMPARE(readableFileName(decoded), shown);
}

void TestFileNames::everyByteAloneComesBack()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16 and come as such");
#endif
    // 255 * 256 = 65,280 names. Pairs such as C3 A9 form a character and others such as C3 20 do
    // not, so both ways of decoding are met, and a zero second byte must come back too.
    for (int first = 1; first < 256; ++first)
        for (int second = 0; second < 256; ++second) {
            QByteArray name("n");
            name += char(first);
            name += char(second);
            name += ".gb";
            QCOMPARE(systemFileName(fileNameFromSystem(name)), name.toStdString());
        }
}

void TestFileNames::windowOpensAndSavesANameThatIsNotUtf8()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16 and come as such");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string folder = dir.path().toStdString();
    const std::string path = folder + "/bad\xff.gb";
    std::string rom(0x8000, '\x11');
    QVERIFY(writeBytes(path, rom));

    AppWindows app;
    const QString name = fileNameFromSystem(QByteArray::fromStdString(path));
    // Without the exact bytes an error box would say "File not found."; it is closed then,
    // and the watch is over before the save's box comes.
    auto errorShown = std::make_shared<bool>(false);
    whenModal<QMessageBox>(
        [errorShown](QMessageBox *box) {
            *errorShown = true;
            box->close();
        },
        300);
    QVERIFY(app.Form1->openFile(name));
    // Waits past the 300 given to the handler above, so it can no longer take the save's box.
    QTest::qWait(400);
    QVERIFY(!*errorShown);
    // The label shows the readable form, while the save below needs the exact bytes the name still
    // carries.
    QCOMPARE(app.Form1->Label6->text(),
             QStringLiteral("editing: ") + dir.path() + QStringLiteral("/bad") +
                 QChar(QChar::ReplacementCharacter) + QStringLiteral(".gb"));
    QCOMPARE(app.Image.length, 0x8000);

    // The save goes back to the same bytes of a name, not to a new file beside it.
    app.Image.bytes[0] = 0x22;
    auto seen = recordMessageBox();
    app.Form1->Button1Click();
    QCOMPARE(seen->text, QStringLiteral("File saved!"));
    rom[0] = '\x22';
    QCOMPARE(readBytes(path), rom);
    // Counted with readdir, which gives names as raw bytes; the result stays 0 if the folder
    // cannot be listed, and the check fails.
    int entries = 0;
    if (DIR *listing = ::opendir(folder.c_str())) {
        while (const dirent *entry = ::readdir(listing))
            entries += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
        ::closedir(listing);
    }
    QCOMPARE(entries, 1);
    // QTemporaryDir cannot remove what it cannot name.
    QCOMPARE(::unlink(path.c_str()), 0);
#endif
}

QTEST_MAIN(TestFileNames)
#include "test_filenames.moc"
