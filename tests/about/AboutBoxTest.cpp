/*
 * Tests the about box and the help links with Qt Test under gtest. The dialog is built for each
 * product, and its labels, default button, link targets and placement are checked. URLs are routed
 * through QDesktopServices handlers into a recorder, so no browser or mail program starts, and
 * each test asserts on the URLs the recorder caught.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <mirkal/Version.h>

#include "AboutBox.h"
#include "HelpLinks.h"

using namespace mirkal::about;

namespace {

// Stands in for the desktop's browser and mail program: records what would be opened.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Registers this object for the three schemes, so QDesktopServices::openUrl calls the open
    // slot instead of the desktop.
    UrlRecorder() {
        for (const char* scheme : {"file", "mailto", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // Removes the handlers, so none still points at this object once it is gone.
    ~UrlRecorder() override {
        for (const char* scheme : {"file", "mailto", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

TEST(AboutBox, ShowsProductAndBuildVersion) {
    struct Row {
        const char* name;
        AboutProduct product;
        const char* label;
    };
    for (const Row& row : {Row{"configurator", AboutProduct::Configurator, "Mirkal Configuration Assistant"},
                           Row{"viewer", AboutProduct::Viewer, "MirkalView"}}) {
        SCOPED_TRACE(row.name);
        TAboutBox box(row.product);
        EXPECT_EQ(box.windowTitle(), "About");
        EXPECT_EQ(box.lbProductName->text(), row.label);
        EXPECT_EQ(box.lbVersion->text(), QStringLiteral("Version ") + MIRKAL_VERSION_TEXT);
        EXPECT_EQ(box.lbComments->text(), "Tool to view and analyze database transaction information.");
        EXPECT_TRUE(box.btnOk->isDefault());
    }
    // Four numbers, as the installed file version has.
    EXPECT_EQ(QString(MIRKAL_VERSION_TEXT).split('.').size(), 4);
}

TEST(AboutBox, HosterLinkOpensAnotherAddressOnlyInTheViewer) {
    TAboutBox config(AboutProduct::Configurator);
    TAboutBox viewer(AboutProduct::Viewer);
    // The configurator's hoster link targets the address it shows, while the viewer's shows one
    // text and targets another; the viewer's other two links still end in their own text.
    EXPECT_TRUE(config.lbHoster->target().toString().endsWith(config.lbHoster->text()));
    EXPECT_FALSE(viewer.lbHoster->target().toString().endsWith(viewer.lbHoster->text()));
    for (TLinkLabel* label : {viewer.Label1, viewer.lbAuthor1})
        EXPECT_TRUE(label->target().toString().endsWith(label->text())) << label->objectName().toStdString();
}

TEST(AboutBox, ClickingALinkOpensItsTarget) {
    UrlRecorder recorder;
    TAboutBox box(AboutProduct::Viewer);
    box.show();
    // The click only reaches a shown widget, hence show above; exactly one URL, the label's
    // target, must be recorded.
    QTest::mouseClick(box.lbHoster, Qt::LeftButton);
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0], box.lbHoster->target());
}

TEST(AboutBox, OkAndCloseButtonBothEndTheBox) {
    for (bool useOk : {true, false}) {
        SCOPED_TRACE(useOk ? "OK" : "title-bar close");
        TAboutBox box(AboutProduct::Viewer);
        // A zero-time single shot fires once exec has entered its event loop, so the click or
        // close ends the modal loop; without it exec would never return.
        QTimer::singleShot(0, &box, [&] { useOk ? box.btnOk->click() : (void)box.close(); });
        box.exec();
        EXPECT_FALSE(box.isVisible());
    }
}

TEST(AboutBox, OpensCentredOnTheScreenNotOverItsWindow) {
    QWidget window;
    window.setGeometry(10, 10, 200, 100);
    window.show();
    TAboutBox box(AboutProduct::Configurator, &window);
    box.show();
    // The offset is measured against the screen's available area, not the parent at 10,10, so a
    // box centred over its parent would fail.
    const QPoint offset = box.geometry().center() - window.screen()->availableGeometry().center();
    // A few pixels of frame and polish aside.
    EXPECT_LE(offset.manhattanLength(), 10) << offset.x() << "," << offset.y();
}

TEST(HelpLinks, HelpPageIsBesideTheExecutableNotTheWorkingDirectory) {
    QTemporaryDir elsewhere(QDir::tempPath() + "/dir with blanks XXXXXX");
    ASSERT_TRUE(elsewhere.isValid());
    const QString before = QDir::currentPath();
    // Working from a directory whose name has blanks shows that the help path comes from the
    // executable's directory and that spaces survive in the file URL.
    QDir::setCurrent(elsewhere.path());
    UrlRecorder recorder;
    OpenHelpPage();
    // Restored before any assertion, as a failing ASSERT returns early.
    QDir::setCurrent(before);

    ASSERT_EQ(recorder.opened.size(), 1);
    const QUrl url = recorder.opened[0];
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.toLocalFile(), QCoreApplication::applicationDirPath() + "/Using Mirkal.html");
}

TEST(HelpLinks, ContactUsOpensAMailToTheSupportAddress) {
    UrlRecorder recorder;
    OpenContactMail();
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0].scheme(), "mailto");
    EXPECT_EQ(recorder.opened[0].path(), kSupportAddress);
}

} // namespace

#include "AboutBoxTest.moc"
