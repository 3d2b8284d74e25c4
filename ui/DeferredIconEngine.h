#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QPainter>

// An icon engine that hands every question to a QIcon made only when first needed (drawn, or
// asked for its sizes); icon() makes it. Sizes are passed on as device pixels (ratio 1), as
// QIcon hands them to its engine.
class DeferredIconEngine : public QIconEngine {
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }

protected:
    virtual QIcon &icon() = 0;
};
