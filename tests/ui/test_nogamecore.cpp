// Built only without the Play window's module: View > Play Rom stays and says so.
#include "AppWindows.h"
#include "ModalDriver.h"
#include "TestFiles.h"
#include "Unit1.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTest>

// Triggers the Play Rom action twice, first with no image open and then with a 32 KiB file of zero
// bytes opened through the form, and checks that each message box gives its own refusal and that
// no play window exists afterwards.
class TestNoGameCore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void playRomSaysThereIsNoGameCore();
};

void TestNoGameCore::playRomSaysThereIsNoGameCore()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("game.gbc"));
    writeFile(path, QByteArray(0x8000, '\0'));
    AppWindows app;
    app.Form1->show();
    auto seen = recordMessageBox();
    app.Form1->PlayRom1->trigger();
    QVERIFY(seen->shown);
    QCOMPARE(seen->text, QStringLiteral("No cartridge image is open."));
    QVERIFY(app.Form1->openFile(path));
    // A new recorder is taken here so that the checks below read the second box and not the first.
    seen = recordMessageBox();
    app.Form1->PlayRom1->trigger();
    QVERIFY(seen->shown);
    QCOMPARE(seen->title, QStringLiteral("Tintora"));
    QCOMPARE(
        seen->text,
        QStringLiteral("This build of Tintora has no game core, so it cannot play the image."));
    QCOMPARE(app.Form1->playWindow(), nullptr);
}

QTEST_MAIN(TestNoGameCore)
#include "test_nogamecore.moc"
