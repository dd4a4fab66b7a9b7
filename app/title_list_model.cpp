#include "app/title_list_model.h"

namespace sorvane {

int TitleListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(starts_.size());
}

QVariant TitleListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() ||
        (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    return title_at(index.row()).toString();
}

void TitleListModel::set_joined_titles(QString joined) {
    beginResetModel();
    // The old list goes first, so the two are never held at once.
    joined_ = QString();
    starts_ = std::vector<qsizetype>();
    joined_ = std::move(joined);
    qsizetype count = joined_.count(QLatin1Char('\n'));
    starts_.reserve(static_cast<std::size_t>(count));
    for (qsizetype start = 0; start < joined_.size();) {
        starts_.push_back(start);
        const qsizetype end = joined_.indexOf(QLatin1Char('\n'), start);
        start = end < 0 ? joined_.size() : end + 1;
    }
    endResetModel();
}

void TitleListModel::set_titles(const QStringList& titles) {
    QString joined;
    for (const QString& title : titles) {
        joined.append(title).append(QLatin1Char('\n'));
    }
    set_joined_titles(std::move(joined));
}

int TitleListModel::find(const QString& title) const {
    for (std::size_t row = 0; row < starts_.size(); ++row) {
        if (title_at(static_cast<int>(row)) == title) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

QStringView TitleListModel::title_at(int row) const {
    const auto i = static_cast<std::size_t>(row);
    const qsizetype start = starts_[i];
    const qsizetype end = i + 1 < starts_.size() ? starts_[i + 1] : joined_.size();
    // Every title is followed by its line end.
    return QStringView(joined_).sliced(start, end - start - 1);
}

}  // namespace sorvane
