#include "SpinEdit.h"

SpinEdit::SpinEdit(QWidget *parent) : QAbstractSpinBox(parent) {}
