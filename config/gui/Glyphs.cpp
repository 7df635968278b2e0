/*
 * Draws the window's small icons in code, each on an 18-by-18 transparent pixmap with
 * antialiasing. The server and database pictures sit in the upper left, and a green plus or a red
 * minus is drawn over their lower right for the add and remove buttons. The other glyphs are drawn
 * directly in the switch. GlyphButton wraps one icon in an auto-raised tool button.
 */
#include "Glyphs.h"

#include <QToolButton>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace mirkal::config {
namespace {

// Two stacked boxes, each with a green dot near its right end.
void DrawServer(QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(200, 205, 215));
    p.drawRect(2, 2, 9, 5);
    p.drawRect(2, 8, 9, 5);
    p.setPen(QColor(0, 160, 0));
    p.drawPoint(9, 4);
    p.drawPoint(9, 10);
}

// A cylinder: the body rectangle first, then the bottom and top ellipses, so the top rim is drawn
// over the body.
void DrawDatabase(QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(240, 200, 90));
    p.drawRect(2, 4, 9, 8);
    p.drawEllipse(2, 10, 9, 4);
    p.drawEllipse(2, 2, 9, 4);
}

// Both signs share the horizontal bar through (13, 13); the plus adds a vertical bar through the
// same point.
void DrawSign(QPainter& p, bool plus) {
    p.setPen(QPen(plus ? QColor(0, 140, 0) : QColor(200, 0, 0), 2.2));
    p.drawLine(10, 13, 16, 13);
    if (plus) p.drawLine(13, 10, 13, 16);
}

} // namespace

QIcon GlyphIcon(Glyph glyph) {
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (glyph) {
    case Glyph::AddServer: DrawServer(p); DrawSign(p, true); break;
    case Glyph::RemoveServer: DrawServer(p); DrawSign(p, false); break;
    case Glyph::AddDatabase: DrawDatabase(p); DrawSign(p, true); break;
    case Glyph::RemoveDatabase: DrawDatabase(p); DrawSign(p, false); break;
    // A solid triangle pointing right.
    case Glyph::Start: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 150, 0));
        QPainterPath path;
        path.moveTo(4, 2);
        path.lineTo(15, 9);
        path.lineTo(4, 16);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case Glyph::Stop:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(190, 0, 0));
        p.drawRect(3, 3, 12, 12);
        break;
    case Glyph::Pause:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(160, 140, 0));
        p.drawRect(3, 3, 4, 12);
        p.drawRect(11, 3, 4, 12);
        break;
    case Glyph::Restart:
        p.setPen(QPen(QColor(0, 90, 170), 2.2));
        // Qt angles are in sixteenths of a degree. The arc starts at 60° and spans 290°, ending at
        // 350°, which leaves a 70° gap at the upper right where the arrowhead polygon goes.
        p.drawArc(3, 3, 12, 12, 60 * 16, 290 * 16);
        p.setBrush(QColor(0, 90, 170));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(10, 0), QPointF(16, 4), QPointF(10, 7)}));
        break;
    case Glyph::Help:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 90, 170));
        p.drawEllipse(1, 1, 16, 16);
        p.setPen(Qt::white);
        p.setFont(QFont("Sans", 10, QFont::Bold));
        p.drawText(QRect(1, 1, 16, 16), Qt::AlignCenter, "?");
        break;
    case Glyph::Check:
        p.setPen(QPen(QColor(0, 140, 0), 2.5));
        p.drawLine(3, 9, 7, 14);
        p.drawLine(7, 14, 15, 3);
        break;
    }
    return QIcon(pixmap);
}

// The hint serves as both the tooltip and the accessible name, since the button shows no text.
QToolButton* GlyphButton(Glyph glyph, const QString& hint, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAccessibleName(hint);
    button->setIcon(GlyphIcon(glyph));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    return button;
}

} // namespace mirkal::config
