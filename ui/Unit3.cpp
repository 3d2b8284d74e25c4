#include "Unit3.h"

#include "Fonts.h"
#include "Pictures.h"
#include "ProjectInfo.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <algorithm>

// The pictures live in the ui library, which is static: its resources are registered only
// when something asks for them.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    initResources();
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(303, 217);
    setFont(msSansSerifFont(11));
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
}

void TAboutBox::ensureBuilt()
{
    if (!built_)
        buildControls();
}

void TAboutBox::setVisible(bool visible)
{
    // exec() and show() both come here; built while still hidden, the controls are shown
    // with the box as ever.
    if (visible)
        ensureBuilt();
    QDialog::setVisible(visible);
}

void TAboutBox::buildControls()
{
    built_ = true;
    // Created first so that everything else lies above it; a little larger than the box.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 321, 225);
    Image1->setScaledContents(true);
    Image1->setPixmap(loadPicture(QStringLiteral(":/pictures/about-background.png")));
    Image1->setMouseTracking(true);
    Image1->installEventFilter(this);

    ProductName = addLabel("ProductName", QStringLiteral("Product Name:"), 8, 8);
    Label1 = addLabel("Label1", QStringLiteral("Tintora"), 8, 24, true);
    Version = addLabel("Version", QStringLiteral("Version:"), 192, 8);
    Label2 = addLabel("Label2", QStringLiteral("v") + QLatin1String(ProjectInfo::Version), 192, 24,
                      true);
    Label3 = addLabel("Label3", QStringLiteral("Made by:"), 8, 40);
    Label4 = addLabel("Label4", QStringLiteral("The Tintora developers"), 8, 56, true);
    Label5 = addLabel("Label5", QStringLiteral("Thanks to:"), 8, 72);
    Label6 = addLabel("Label6", QStringLiteral("Everyone who tests Tintora"), 8, 88, true);
    Label8 = addLabel("Label8", QStringLiteral("Site:"), 8, 104);

    Label7 = new QLabel(QLatin1String(ProjectInfo::SiteUrl), this);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setGeometry(8, 120, 151, 16);
    Label7->setAutoFillBackground(true);
    Label7->setCursor(Qt::PointingHandCursor);
    Label7->setMouseTracking(true);
    Label7->installEventFilter(this);
    setLinkLook(false);

    Label9 = addLabel("Label9", QStringLiteral("E-mail:"), 8, 144);
    Label10 = addLabel("Label10", QLatin1String(ProjectInfo::Email), 8, 160, true);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(127, 188, 42, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

QLabel *TAboutBox::addLabel(const char *name, const QString &text, int x, int y, bool bold)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    QPalette white = label->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(white);
    label->adjustSize();
    label->move(x, y);
    return label;
}

void TAboutBox::setLinkLook(bool hover)
{
    QFont font = arialFont(13, hover);
    font.setUnderline(true);
    Label7->setFont(font);
    QPalette look = Label7->palette();
    look.setColor(QPalette::Window, Qt::white);
    look.setColor(QPalette::WindowText, hover ? QColor(Qt::red) : QColor(Qt::blue));
    Label7->setPalette(look);
    // Never narrower than laid out, but wide enough for the whole address in either look.
    Label7->resize(std::max(151, Label7->sizeHint().width()), 16);
}

void TAboutBox::Label7Click()
{
    // A fixed address: nothing the user types reaches the desktop's URL handler.
    QDesktopServices::openUrl(QUrl(QLatin1String(ProjectInfo::SiteUrl)));
}

void TAboutBox::Label7MouseMove()
{
    setLinkLook(true);
}

void TAboutBox::Image1MouseMove()
{
    setLinkLook(false);
}

void TAboutBox::OKButtonClick()
{
    accept();
}

void TAboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QScreen *where = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(where->availableGeometry().center());
        move(frame.topLeft());
    }
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label7) {
        if (event->type() == QEvent::MouseMove) {
            Label7MouseMove();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // The release reaches the widget that took the press; it is a click only when the
            // pointer is still over the link.
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton &&
                Label7->rect().contains(mouse->position().toPoint()))
                Label7Click();
        }
    } else if (watched == Image1 && event->type() == QEvent::MouseMove) {
        Image1MouseMove();
    }
    return QDialog::eventFilter(watched, event);
}
