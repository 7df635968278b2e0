#pragma once
#include <QIcon>

namespace mirkal::config {

// Small pictures of the tree bar and the service bar, drawn in code.
enum class Glyph { AddServer, RemoveServer, AddDatabase, RemoveDatabase, Start, Stop, Pause, Restart, Help, Check };
QIcon GlyphIcon(Glyph glyph);

} // namespace mirkal::config
