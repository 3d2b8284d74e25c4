#pragma once

#include <QAbstractSpinBox>

// A whole-number field whose text is the truth: value() reads the text as it stands, setValue()
// writes it, and nothing reshapes the text behind the user's back. Typing takes only digits,
// signs and the decimal separator; leaving the field pulls an out-of-range number to the
// nearest limit and leaves any other text alone.
class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int increment READ increment WRITE setIncrement)
    Q_PROPERTY(int value READ value WRITE setValue USER true)

public:
    explicit SpinEdit(QWidget *parent = nullptr);

    // The text read as a whole number, or 0 when it is not one.
    int value() const;
    // Writes the value, pulled into [minimum, maximum], as decimal text.
    void setValue(int value);

    int minimum() const { return minimum_; }
    void setMinimum(int minimum) { minimum_ = minimum; }
    int maximum() const { return maximum_; }
    void setMaximum(int maximum) { maximum_ = maximum; }
    int increment() const { return increment_; }
    void setIncrement(int increment) { increment_ = increment; }

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

Q_SIGNALS:
    // Every change of the text, typed or set.
    void textChanged(const QString &text);
    // A key was refused (and the bell rung).
    void keyRefused();

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int bounded(int value) const;
    bool isAcceptedText(const QString &text) const;
    void refuseKey();

    int minimum_ = 0;
    int maximum_ = 100;
    int increment_ = 1;
};
