/*
 * Turns a standard exception from a user command into a modal message box and a false result, so
 * the caller can carry on.
 */
#include "CommandRunner.h"

#include <QMessageBox>

#include <exception>
#include <new>

QString ErrorBoxText(const QString &message)
{
    // An empty message becomes a lone full stop.
    return message.endsWith(QLatin1Char('.')) ? message : message + QLatin1Char('.');
}

bool RunCommand(QWidget *parent, const std::function<void()> &command)
{
    QString message;
    try {
        command();
        return true;
    } catch (const std::bad_alloc &) {
        // bad_alloc derives from std::exception, so its handler must come first to give this
        // wording.
        message = QStringLiteral("Out of memory");
    } catch (const std::exception &error) {
        message = QString::fromUtf8(error.what());
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tintora"), ErrorBoxText(message),
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    // Messages quote the user's texts and paths, which must show as typed.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return false;
}
