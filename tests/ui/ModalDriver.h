#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Answers the next modal window of type T as a user would: waits (on the event loop that
// the modal exec() runs) until it is the active modal widget, then hands it to `answer`.
// Gives up after `timeoutMs` so a test fails instead of hanging. Setting the returned flag
// ends the watch at its next round, for a window that must not come: a watch left running
// would answer, or close, a later test's window.
template <class T>
std::shared_ptr<bool> whenModal(std::function<void(T *)> answer, int timeoutMs = 5000)
{
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    auto stopped = std::make_shared<bool>(false);
    auto poll = std::make_shared<std::function<void()>>();
    // The poll refers to itself to schedule its next round; it lets go of itself when it is
    // done (what runs is always the timer's copy, so that is safe).
    *poll = [answer, deadline, poll, stopped] {
        if (*stopped) {
            *poll = nullptr;
            return;
        }
        if (auto *modal = qobject_cast<T *>(QApplication::activeModalWidget())) {
            *poll = nullptr;
            answer(modal);
            return;
        }
        if (deadline->hasExpired()) {
            *poll = nullptr;
            // Close whatever is modal so the test can go on and report the failure.
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
    return stopped;
}

// What a message box showed, kept after it is closed.
struct SeenBox {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Records the next message box and presses its button whose text is `press` (or the
// default/escape button when empty).
inline std::shared_ptr<SeenBox> recordMessageBox(const QString &press = QString())
{
    auto seen = std::make_shared<SeenBox>();
    whenModal<QMessageBox>([seen, press](QMessageBox *box) {
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            seen->buttons << button->text();
            if (button->text() == press)
                chosen = button;
        }
        if (!chosen)
            chosen = box->defaultButton() ? static_cast<QAbstractButton *>(box->defaultButton())
                                          : box->buttons().value(0);
        chosen->click();
    });
    return seen;
}

// Types `path` into the dialog's file name field and accepts, as a user does. A dialog that
// refuses is closed so the test fails instead of hanging.
inline void typeFileName(QFileDialog *dialog, const QString &path)
{
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name) {
        dialog->reject();
        return;
    }
    // A file still selected in the list from an earlier run would win over the typed name
    // (typing deselects it only while the field has the focus); selectFile clears the list.
    dialog->selectFile(path);
    name->setText(path);
    // The guard belongs to this run of the dialog only: the dialog is shown again later.
    auto *guard = new QTimer(dialog);
    guard->setSingleShot(true);
    QObject::connect(guard, &QTimer::timeout, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::finished, guard, &QObject::deleteLater);
    guard->start(3000);
    QMetaObject::invokeMethod(dialog, "accept");
}
