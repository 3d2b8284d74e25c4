#pragma once

#include "AppWindows.h"
#include "TestFiles.h"
#include "Unit1.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The program's windows, the main one shown as at start, and a temporary folder for the files
// of one test function: start() in init(), stop() in cleanup().
struct WindowFixture {
    std::unique_ptr<AppWindows> app;
    std::unique_ptr<QTemporaryDir> dir;
    TForm1 *form = nullptr;

    void start()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        app = std::make_unique<AppWindows>();
        form = app->Form1;
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }

    void stop()
    {
        app.reset();
        dir.reset();
    }

    // A file of these bytes in the folder; its path.
    QString makeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir->filePath(name);
        writeFile(path, bytes);
        return path;
    }
};
