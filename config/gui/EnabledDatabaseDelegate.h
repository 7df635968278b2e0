#pragma once
#include <functional>

#include <QStyledItemDelegate>

namespace mirkal::config {

// Draws a database that is to be monitored in bold, and in navy unless it is
// selected; every other node as usual.
class EnabledDatabaseDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using IsEnabled = std::function<bool(const QModelIndex&)>;
    EnabledDatabaseDelegate(IsEnabled isEnabled, QObject* parent) : QStyledItemDelegate(parent), isEnabled_(std::move(isEnabled)) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    IsEnabled isEnabled_;
};

} // namespace mirkal::config
