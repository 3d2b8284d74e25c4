#include "Unit2.h"

#include <QLineEdit>

// Placeholder until the colour window lands.
TForm2::TForm2(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Colors Form"));
    Edit1 = new QLineEdit(QStringLiteral("00"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(QStringLiteral("00"), this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
}

void TForm2::DockColorWindow() {}
