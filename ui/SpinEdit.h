#pragma once

#include <QAbstractSpinBox>

// Placeholder until the colour window's number field lands.
class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget *parent = nullptr);
};
