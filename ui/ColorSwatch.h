#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

// A small framed patch of one colour. Without a colour it is hatched, so a colour that cannot
// be read is never mistaken for one that can.
class ColorSwatch : public QWidget {
    Q_OBJECT
public:
    explicit ColorSwatch(QWidget *parent = nullptr);

    std::optional<QColor> color() const { return color_; }
    void setColor(const std::optional<QColor> &color);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<QColor> color_;
};
