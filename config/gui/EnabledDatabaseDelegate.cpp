/*
 * Changes only the style option and leaves the painting to the base delegate; the row test is the
 * callback given at construction.
 */
#include "EnabledDatabaseDelegate.h"

#include <QStyle>

namespace mirkal::config {

void EnabledDatabaseDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!isEnabled_(index)) return;
    option->font.setBold(true);
    // A selected row keeps the palette's highlighted text colour, so the navy never lands on the
    // selection background.
    if (!(option->state & QStyle::State_Selected)) option->palette.setColor(QPalette::Text, QColor(0, 0, 128));
}

} // namespace mirkal::config
