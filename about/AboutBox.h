#pragma once
#include <QDialog>
#include <QLabel>
#include <QString>
#include <QUrl>

class QPushButton;

namespace mirkal::about {

// The two programs show the same box with their own product label; the
// viewer puts the label beside the picture and its hoster link opens
// another address than the one it shows.
enum class AboutProduct { Configurator, Viewer };

QString ProductLabel(AboutProduct product);

// A label that looks like a web link and opens its target when clicked.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    TLinkLabel(const QString& caption, const QUrl& target, QWidget* parent = nullptr);
    QUrl target() const { return target_; }

signals:
    void clicked(const QUrl& target);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QUrl target_;
};

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(AboutProduct product, QWidget* parent = nullptr);

    QLabel* lbProductName = nullptr;
    QLabel* lbVersion = nullptr;
    TLinkLabel* Label1 = nullptr;
    TLinkLabel* lbAuthor1 = nullptr;
    TLinkLabel* lbHoster = nullptr;
    QLabel* lbComments = nullptr;
    QPushButton* btnOk = nullptr;

private:
    void FormCreate();
};

// A new box each time, shown modally and freed when it closes.
void ShowAboutBox(AboutProduct product, QWidget* parent);

} // namespace mirkal::about
