#pragma once

#include <QString>

#include <functional>

class QWidget;

// Runs one user command. Any exception stops it and is shown as the program's error box
// (caption "Tintora", error icon, the message with a full stop), so none reaches Qt's event
// loop. Returns whether the command ran to its end.
bool RunCommand(QWidget *parent, const std::function<void()> &command);

// The error box's text for an exception message: a full stop is added unless there is one.
QString ErrorBoxText(const QString &message);
