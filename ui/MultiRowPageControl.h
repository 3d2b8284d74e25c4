#pragma once

#include <QWidget>

// Placeholder until the page set lands.
class MultiRowPageControl : public QWidget {
    Q_OBJECT
public:
    explicit MultiRowPageControl(QWidget *parent = nullptr);
};
