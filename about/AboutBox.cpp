#include "AboutBox.h"

#include <QFrame>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "HelpLinks.h"

namespace mirkal::about {

namespace {

// One size serves both the pixmap and the label's fixed size, so the label never scales or crops
// the picture.
constexpr int kPictureWidth = 155;
constexpr int kPictureHeight = 97;

// The maker's picture, drawn rather than shipped so the library needs no resources.
QPixmap MakerPicture() {
    // A new QPixmap's contents are undefined, so the gradient below must cover the whole rectangle
    // before anything else is drawn.
    QPixmap picture(kPictureWidth, kPictureHeight);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kPictureHeight);
    sky.setColorAt(0, QColor(32, 64, 128));
    sky.setColorAt(1, QColor(120, 170, 220));
    painter.fillRect(picture.rect(), sky);
    painter.setPen(QPen(QColor(255, 128, 128), 3));
    painter.drawPolyline(QPolygon({{8, 80}, {40, 66}, {70, 58}, {100, 36}, {146, 16}}));
    painter.setPen(QPen(QColor(0, 198, 0), 3));
    painter.drawPolyline(QPolygon({{8, 86}, {40, 80}, {70, 78}, {100, 62}, {146, 50}}));
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(18);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // A strip across the full width and 24 pixels high at the top; the text is centred in it.
    painter.drawText(QRect(0, 4, kPictureWidth, 24), Qt::AlignCenter, QStringLiteral("Velkora"));
    return picture;
}

} // namespace

// Only Viewer gets the viewer's name; any other value gets the configurator's.
QString ProductLabel(AboutProduct product) {
    return product == AboutProduct::Viewer ? QStringLiteral("MirkalView")
                                           : QStringLiteral("Mirkal Configuration Assistant");
}

TLinkLabel::TLinkLabel(const QString& caption, const QUrl& target, QWidget* parent)
    : QLabel(caption, parent), target_(target) {
    QFont linkFont = font();
    linkFont.setBold(true);
    linkFont.setUnderline(true);
    setFont(linkFont);
    QPalette linkPalette = palette();
    linkPalette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    setPalette(linkPalette);
    setCursor(Qt::PointingHandCursor);
    // The connection is made here, so every link label opens its own target on click without the
    // dialog wiring anything.
    connect(this, &TLinkLabel::clicked, this, [](const QUrl& url) { OpenWebPage(url); });
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // The release must fall inside the label, so pressing on it and dragging off cancels the
    // click. The base handler still runs afterwards, so QLabel keeps its own release handling.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked(target_);
    QLabel::mouseReleaseEvent(event);
}

TAboutBox::TAboutBox(AboutProduct product, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    // Gives a title bar with only a close button. The fixed-size hint works on Windows only; the
    // layout's SetFixedSize below keeps the size fixed everywhere.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);

    auto* image1 = new QLabel(panel);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setPixmap(MakerPicture());
    image1->setFixedSize(kPictureWidth, kPictureHeight);

    lbProductName = new QLabel(ProductLabel(product), panel);
    lbProductName->setObjectName(QStringLiteral("lbProductName"));
    QFont productFont(QStringLiteral("Arial"));
    productFont.setBold(true);
    productFont.setPixelSize(19);
    lbProductName->setFont(productFont);
    QPalette productPalette = lbProductName->palette();
    // Takes the dialog's Highlight colour, so the product label follows the system theme.
    productPalette.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
    lbProductName->setPalette(productPalette);

    // FormCreate overwrites this text before the box is shown.
    lbVersion = new QLabel(QStringLiteral("Version 1.00"), panel);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));

    const QString homeCaption = QString::fromLatin1(kMakerHomePage).section(QStringLiteral("//"), 1);
    const QString productCaption = QString::fromLatin1(kProductPage).section(QStringLiteral("//"), 1);
    Label1 = new TLinkLabel(homeCaption, QUrl(QString::fromLatin1(kMakerHomePage)), panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    lbAuthor1 = new TLinkLabel(productCaption, QUrl(QString::fromLatin1(kProductPage)), panel);
    lbAuthor1->setObjectName(QStringLiteral("lbAuthor1"));
    const QString hosterCaption = QString::fromLatin1(kHosterCaption);
    const QUrl hosterTarget = product == AboutProduct::Viewer ? QUrl(QString::fromLatin1(kHosterTarget))
                                                              : QUrl(QStringLiteral("https://") + hosterCaption);
    lbHoster = new TLinkLabel(hosterCaption, hosterTarget, panel);
    lbHoster->setObjectName(QStringLiteral("lbHoster"));

    auto* notice = new QLabel(QStringLiteral("Copyright \u00A9 Velkora. All rights reserved."), panel);
    notice->setObjectName(QStringLiteral("NoticeLine"));
    notice->setAlignment(Qt::AlignCenter);
    QFont noticeFont = notice->font();
    noticeFont.setPixelSize(13);
    notice->setFont(noticeFont);

    lbComments = new QLabel(QStringLiteral("Tool to view and analyze database transaction information."), panel);
    lbComments->setObjectName(QStringLiteral("lbComments"));
    lbComments->setWordWrap(true);

    auto* rightColumn = new QVBoxLayout;
    if (product == AboutProduct::Viewer) rightColumn->addWidget(lbProductName);
    rightColumn->addWidget(lbVersion);
    rightColumn->addWidget(Label1);
    rightColumn->addWidget(lbAuthor1);
    rightColumn->addWidget(lbHoster);
    // The stretch keeps the labels packed at the top when the picture is taller than they are.
    rightColumn->addStretch();

    auto* pictureRow = new QHBoxLayout;
    pictureRow->addWidget(image1, 0, Qt::AlignTop);
    pictureRow->addLayout(rightColumn, 1);

    auto* panelLayout = new QVBoxLayout(panel);
    if (product == AboutProduct::Configurator) panelLayout->addWidget(lbProductName, 0, Qt::AlignHCenter);
    panelLayout->addLayout(pictureRow);
    panelLayout->addWidget(notice);
    panelLayout->addWidget(lbComments);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // As the default button, OK is pressed by Enter.
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(panel);
    outer->addWidget(btnOk, 0, Qt::AlignHCenter);
    // SetFixedSize pins the dialog to its layout's size hint, so it cannot be resized.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // Must run after lbVersion is created above.
    FormCreate();

    // Centred on the screen, not over the window that opened it.
    adjustSize();
    // adjustSize has to come first, or rect() would not yet hold the final size. Example: with an
    // available area of (0,0,1920,1040), whose centre is (959,519), a 400×300 box has its rect
    // centre at (199,149) and moves to (760,370).
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // primaryScreen can be null when no screen exists; the box then keeps its default position.
    if (screen) move(screen->availableGeometry().center() - rect().center());
}

void TAboutBox::FormCreate() {
    lbVersion->setText(QStringLiteral("Version ") + VersionText());
}

void ShowAboutBox(AboutProduct product, QWidget* parent) {
    // exec blocks until the box is closed; the box is destroyed when the function returns.
    TAboutBox box(product, parent);
    box.exec();
}

} // namespace mirkal::about
