#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The modal About box: the program's name and version, credits, a link to the web site and
// the e-mail address, over a background picture.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    // The controls and the picture are built on the first showing, as few users ever ask.
    void ensureBuilt();
    bool isBuilt() const { return built_; }
    void setVisible(bool visible) override;

    QLabel *Image1 = nullptr;
    QLabel *ProductName = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Version = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *Label10 = nullptr;
    QPushButton *OKButton = nullptr;

public Q_SLOTS:
    void Label7Click();
    void Label7MouseMove();
    void Image1MouseMove();
    void OKButtonClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    QLabel *addLabel(const char *name, const QString &text, int x, int y, bool bold = false);
    void setLinkLook(bool hover);

    bool built_ = false;
};
