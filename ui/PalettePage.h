#pragma once

#include <QWidget>

// Placeholder until the palette pages land.
class PalettePage : public QWidget {
    Q_OBJECT
public:
    explicit PalettePage(QWidget *parent = nullptr);
};
