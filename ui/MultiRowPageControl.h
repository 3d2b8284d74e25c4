#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <memory>
#include <vector>

class QPainter;
class QTextLayout;

class QStackedWidget;
class MultiRowPageControl;

// One tab of a MultiRowPageControl: a button whose visible text is the page's caption.
class PageTab : public QAbstractButton {
    Q_OBJECT
public:
    PageTab(const QString &caption, MultiRowPageControl *control);
    ~PageTab() override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The caption shaped and laid out once, for its width and for every paint; again only when
    // the text, the font or the direction changes.
    const QTextLayout &caption() const;
    void drawCaption(QPainter &painter) const;

    MultiRowPageControl *control_;
    mutable std::unique_ptr<QTextLayout> caption_;
};

// A tabbed page set whose tabs wrap onto as many rows as the width needs, like a classic
// multi-line tab control: each row is stretched to the full width, and the row that holds
// the current tab sits next to the page. Qt's tab bar only scrolls, so this is our own.
class MultiRowPageControl : public QWidget {
    Q_OBJECT
public:
    explicit MultiRowPageControl(QWidget *parent = nullptr);

    // Takes ownership of page. Returns its index.
    int addTab(QWidget *page, const QString &caption);

    int count() const { return static_cast<int>(pages_.size()); }
    QWidget *widget(int index) const;
    QString tabText(int index) const;
    PageTab *tabButton(int index) const;
    int rowCount() const { return rowCount_; }

    int currentIndex() const { return current_; }
    QWidget *currentWidget() const { return widget(current_); }
    void setCurrentIndex(int index);

Q_SIGNALS:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void layoutTabs();
    // The rectangle the pages fill, in this widget's coordinates.
    QRect pageRect() const;
    int tabHeight() const;

    std::vector<QWidget *> pages_;
    std::vector<PageTab *> tabs_;
    // Measuring a caption lays out its text: done once a tab, again only when the font or
    // style changes.
    std::vector<int> tabWidths_;
    QStackedWidget *stack_;
    int current_ = -1;
    int rowCount_ = 0;
};
