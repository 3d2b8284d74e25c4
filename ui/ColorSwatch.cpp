/*
 * Paints an optional colour as a framed patch and reports left clicks. setColor only stores the
 * value and schedules a repaint; paintEvent reads it later.
 */
#include "ColorSwatch.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

ColorSwatch::ColorSwatch(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ColorSwatch::setColor(const std::optional<QColor> &color)
{
    // Setting an equal colour, or none when there is none, costs no repaint.
    if (color == color_)
        return;
    color_ = color;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    if (color_) {
        painter.fillRect(inside, *color_);
    } else {
        painter.fillRect(inside, Qt::white);
        // The pattern brush draws only its lines, so the white must go down first.
        painter.fillRect(inside, QBrush(Qt::black, Qt::BDiagPattern));
    }
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
}

void ColorSwatch::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the patch cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}
