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

    QLabel *Image1;
    QLabel *ProductName;
    QLabel *Label1;
    QLabel *Version;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    QLabel *Label6;
    QLabel *Label8;
    QLabel *Label7;
    QLabel *Label9;
    QLabel *Label10;
    QPushButton *OKButton;

public Q_SLOTS:
    void Label7Click();
    void Label7MouseMove();
    void Image1MouseMove();
    void OKButtonClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *addLabel(const char *name, const QString &text, int x, int y, bool bold = false);
    void setLinkLook(bool hover);
};
