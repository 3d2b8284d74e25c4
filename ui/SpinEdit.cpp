#include "SpinEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// Optional sign, then one or more ASCII digits, within 32 bits; nothing else.
std::optional<int> parseWholeNumber(const QString &text)
{
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    if (at == text.size())
        return std::nullopt;
    std::int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        const char16_t ch = text[at].unicode();
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (ch - u'0');
        if (magnitude > std::int64_t{std::numeric_limits<int>::max()} + 1)
            return std::nullopt;
    }
    const std::int64_t number = negative ? -magnitude : magnitude;
    if (number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(number);
}

// Whether the line edit would insert the key's text (mirrors its own rule: printable text,
// not a Ctrl chord, which stays free for the clipboard and select-all shortcuts).
bool insertsText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty() || !text.front().isPrint())
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return mods != Qt::ControlModifier && mods != (Qt::ControlModifier | Qt::ShiftModifier);
}

} // namespace

SpinEdit::SpinEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    setKeyboardTracking(true);
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::textChanged);
    lineEdit()->setText(QStringLiteral("0"));
}

int SpinEdit::value() const
{
    return parseWholeNumber(text()).value_or(0);
}

void SpinEdit::setValue(int value)
{
    const QString newText = QString::number(bounded(value));
    if (newText != text())
        lineEdit()->setText(newText);
}

int SpinEdit::bounded(int value) const
{
    return std::clamp(value, minimum_, std::max(minimum_, maximum_));
}

void SpinEdit::stepBy(int steps)
{
    const std::int64_t target = std::int64_t{value()} + std::int64_t{steps} * increment_;
    const std::int64_t limited = std::clamp<std::int64_t>(target, std::numeric_limits<int>::min(),
                                                          std::numeric_limits<int>::max());
    setValue(static_cast<int>(limited));
}

QValidator::State SpinEdit::validate(QString &, int &) const
{
    // Any text may stand; value() decides what it counts as.
    return QValidator::Acceptable;
}

void SpinEdit::fixup(QString &) const {}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    // Both buttons always work; a step past a limit simply lands on it.
    if (isReadOnly())
        return StepNone;
    return StepUpEnabled | StepDownEnabled;
}

bool SpinEdit::isAcceptedText(const QString &text) const
{
    const QString separator = locale().decimalPoint();
    if (text == separator)
        return true;
    return std::all_of(text.cbegin(), text.cend(), [&separator](QChar ch) {
        return (ch >= u'0' && ch <= u'9') || ch == u'+' || ch == u'-' || QString(ch) == separator;
    });
}

void SpinEdit::refuseKey()
{
    QApplication::beep();
    Q_EMIT keyRefused();
}

void SpinEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Refused like any other key that is not a number's: no commit, no editingFinished.
        refuseKey();
        event->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Only Up and Down step the value.
        event->ignore();
        return;
    default:
        break;
    }
    if (insertsText(event) && !isAcceptedText(event->text())) {
        refuseKey();
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void SpinEdit::focusOutEvent(QFocusEvent *event)
{
    // A context menu does not take the focus away for good.
    if (event->reason() != Qt::PopupFocusReason) {
        const int current = value();
        if (bounded(current) != current)
            setValue(current);
    }
    QAbstractSpinBox::focusOutEvent(event);
}
