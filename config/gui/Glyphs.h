#pragma once
#include <QIcon>

class QToolButton;
class QWidget;

namespace mirkal::config {

// Small pictures of the tree bar and the service bar, drawn in code.
enum class Glyph { AddServer, RemoveServer, AddDatabase, RemoveDatabase, Start, Stop, Pause, Restart, Help, Check };
QIcon GlyphIcon(Glyph glyph);
// An icon-only button: the hint is its tooltip and its accessible name.
QToolButton* GlyphButton(Glyph glyph, const QString& hint, QWidget* parent);

} // namespace mirkal::config
