#include "MultiRowPageControl.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr int TabPadding = 6;  // blank on each side of a caption
constexpr int FrameMargin = 2; // tabs start this far in from the control's edges
constexpr int PageInset = 4;   // pages sit this far inside the frame's outer edge

} // namespace

PageTab::PageTab(const QString &caption, MultiRowPageControl *control)
    : QAbstractButton(control), control_(control)
{
    setText(caption);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

PageTab::~PageTab() = default;

const QTextLayout &PageTab::caption() const
{
    if (!caption_ || caption_->text() != text() || caption_->font() != font() ||
        caption_->textOption().textDirection() != layoutDirection()) {
        // As QPainter lays out one line of text for a rectangle.
        caption_ = std::make_unique<QTextLayout>(text(), font());
        caption_->setCacheEnabled(true);
        QTextOption option;
        option.setAlignment(Qt::AlignLeft);
        option.setTextDirection(layoutDirection());
        caption_->setTextOption(option);
        caption_->beginLayout();
        QTextLine line = caption_->createLine();
        if (line.isValid()) {
            line.setLineWidth(0x01000000);
            line.setPosition(QPointF(0, 0));
        }
        caption_->endLayout();
    }
    return *caption_;
}

QSize PageTab::sizeHint() const
{
    // The width QFontMetrics::horizontalAdvance gives, from the same shaping the paint uses.
    const QTextLayout &layout = caption();
    const int advance = layout.lineCount() > 0 ? qRound(layout.lineAt(0).horizontalAdvance()) : 0;
    return {advance + 2 * TabPadding, fontMetrics().height() + 6};
}

void PageTab::drawCaption(QPainter &painter) const
{
    const QString caption = text();
    const QRect r = rect();
    // A mnemonic, a disabled look or nothing to draw: the style's own item text.
    if (caption.isEmpty() || caption.contains(QLatin1Char('&')) || !isEnabled()) {
        style()->drawItemText(&painter, r, Qt::AlignCenter | Qt::TextShowMnemonic, palette(),
                              isEnabled(), caption, QPalette::WindowText);
        return;
    }
    // What the style's item text does for enabled text without a mnemonic: the palette's text
    // brush, the line centred in the rectangle and clipped to it only where it overflows.
    const QTextLine line = PageTab::caption().lineAt(0);
    const qreal height = line.ascent() + line.descent();
    const qreal top = r.y() + (r.height() - height) / 2;
    const QRectF bounds(r.x() + (r.width() - line.naturalTextWidth()) / 2, top,
                        line.naturalTextWidth(), height);
    const QPen pen = painter.pen();
    painter.setPen(QPen(palette().brush(QPalette::WindowText), pen.widthF()));
    const bool clip = !QRectF(r).contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
    }
    line.draw(&painter, QPointF(r.x() + (r.width() - line.horizontalAdvance()) / 2, top));
    if (clip)
        painter.restore();
    painter.setPen(pen);
}

void PageTab::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionTab option;
    option.initFrom(this);
    option.text = text();
    option.shape = QTabBar::RoundedNorth;
    option.position = QStyleOptionTab::Middle;
    option.documentMode = false;
    if (isChecked())
        option.state |= QStyle::State_Selected;
    if (isChecked() && control_->hasFocus())
        option.state |= QStyle::State_HasFocus;
    else
        option.state &= ~QStyle::State_HasFocus;
    // The style's tab label pads generously; classic multi-line tabs are tight, so only the
    // shape comes from the style and the caption is centred here.
    painter.drawControl(QStyle::CE_TabBarTabShape, option);
    drawCaption(painter);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

MultiRowPageControl::MultiRowPageControl(QWidget *parent)
    : QWidget(parent), stack_(new QStackedWidget(this))
{
    setFocusPolicy(Qt::TabFocus);
    stack_->setAutoFillBackground(true);
}

int MultiRowPageControl::addTab(QWidget *page, const QString &caption)
{
    auto *tab = new PageTab(caption, this);
    const int index = count();
    connect(tab, &QAbstractButton::pressed, this, [this, tab] {
        const auto found = std::find(tabs_.begin(), tabs_.end(), tab);
        setCurrentIndex(static_cast<int>(found - tabs_.begin()));
        setFocus(Qt::MouseFocusReason);
    });
    // A click on the current tab must not uncheck it.
    connect(tab, &QAbstractButton::toggled, this, [this, tab](bool checked) {
        if (!checked && tabs_[current_] == tab)
            tab->setChecked(true);
    });
    pages_.push_back(page);
    tabs_.push_back(tab);
    tabWidths_.push_back(tab->sizeHint().width());
    stack_->addWidget(page);
    if (current_ < 0)
        setCurrentIndex(index);
    layoutTabs();
    // Shown once placed: a child shown before it has a size measures its caption again.
    tab->show();
    return index;
}

QWidget *MultiRowPageControl::widget(int index) const
{
    return index >= 0 && index < count() ? pages_[index] : nullptr;
}

QString MultiRowPageControl::tabText(int index) const
{
    return index >= 0 && index < count() ? tabs_[index]->text() : QString();
}

PageTab *MultiRowPageControl::tabButton(int index) const
{
    return index >= 0 && index < count() ? tabs_[index] : nullptr;
}

void MultiRowPageControl::setCurrentIndex(int index)
{
    if (index < 0 || index >= count() || index == current_)
        return;
    const int previous = current_;
    current_ = index;
    stack_->setCurrentWidget(pages_[index]);
    if (previous >= 0)
        tabs_[previous]->setChecked(false);
    tabs_[index]->setChecked(true);
    layoutTabs();
    Q_EMIT currentChanged(index);
}

int MultiRowPageControl::tabHeight() const
{
    return fontMetrics().height() + 6;
}

QRect MultiRowPageControl::pageRect() const
{
    const int top = FrameMargin + rowCount_ * tabHeight();
    return QRect(PageInset, top + PageInset - 2, width() - 2 * PageInset,
                 height() - top - PageInset - (PageInset - 2));
}

void MultiRowPageControl::layoutTabs()
{
    const int available = std::max(1, width() - 2 * FrameMargin);

    const std::vector<int> &widths = tabWidths_;
    // Fill rows greedily in page order.
    std::vector<std::vector<int>> rows;
    int used = 0;
    for (int i = 0; i < count(); ++i) {
        const int w = widths[static_cast<std::size_t>(i)];
        if (rows.empty() || (used + w > available && !rows.back().empty())) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(i);
        used += w;
    }
    rowCount_ = static_cast<int>(rows.size());

    // The current tab's row moves next to the page; the others keep their cyclic order.
    std::size_t currentRow = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (std::find(rows[r].begin(), rows[r].end(), current_) != rows[r].end())
            currentRow = r;
    }
    std::rotate(rows.begin(),
                rows.begin() + static_cast<std::ptrdiff_t>((currentRow + 1) %
                                                           std::max<std::size_t>(1, rows.size())),
                rows.end());

    const int h = tabHeight();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto &row = rows[r];
        int natural = 0;
        for (int i : row)
            natural += widths[static_cast<std::size_t>(i)];
        // A full row is stretched to the width; a lone short last row is too, as classic
        // multi-line tabs do.
        const int extra = available - natural;
        int x = FrameMargin;
        for (std::size_t j = 0; j < row.size(); ++j) {
            const int share =
                extra > 0 ? extra / static_cast<int>(row.size()) +
                                (static_cast<int>(j) < extra % static_cast<int>(row.size()) ? 1 : 0)
                          : 0;
            const int w = widths[static_cast<std::size_t>(row[j])] + share;
            tabs_[row[j]]->setGeometry(x, FrameMargin + static_cast<int>(r) * h, w, h);
            x += w;
        }
    }
    stack_->setGeometry(pageRect());
    update();
}

void MultiRowPageControl::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.shape = QTabBar::RoundedNorth;
    frame.rect = QRect(0, FrameMargin + rowCount_ * tabHeight() - 1, width(),
                       height() - FrameMargin - rowCount_ * tabHeight() + 1);
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
}

void MultiRowPageControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTabs();
}

void MultiRowPageControl::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (PageTab *tab = tabButton(current_))
        tab->update();
}

void MultiRowPageControl::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (PageTab *tab = tabButton(current_))
        tab->update();
}

void MultiRowPageControl::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        for (std::size_t i = 0; i < tabs_.size(); ++i)
            tabWidths_[i] = tabs_[i]->sizeHint().width();
        layoutTabs();
    }
}

void MultiRowPageControl::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+Tab and Ctrl+PgDn walk the pages from anywhere inside, as tab widgets do; the
    // arrow keys do while the page set itself has the focus.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    int step = 0;
    if (ctrl && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_PageDown))
        step = 1;
    else if (ctrl && (event->key() == Qt::Key_Backtab || event->key() == Qt::Key_PageUp))
        step = -1;
    else if (hasFocus() && (event->key() == Qt::Key_Right || event->key() == Qt::Key_Down))
        step = 1;
    else if (hasFocus() && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Up))
        step = -1;
    if (step == 0 || count() == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool wraps = ctrl;
    int next = current_ + step;
    if (wraps)
        next = (next + count()) % count();
    setCurrentIndex(std::clamp(next, 0, count() - 1));
    event->accept();
}
