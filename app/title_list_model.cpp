#include "app/title_list_model.h"

#include "app/title_combo.h"

namespace sorvane {

int TitleListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    return starts_.empty() && blank_row_ ? 1 : static_cast<int>(starts_.size());
}

QVariant TitleListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(starts_.size()) ||
        (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    const QStringView title = title_at(index.row());
    return display_title(title.first(qMin(title.size(), DISPLAY_TITLE_LENGTH + 1)).toString());
}

void TitleListModel::set_joined_titles(QString joined) {
    beginResetModel();
    // The old list goes first, so the two are never held at once.
    joined_ = QString();
    starts_ = std::vector<qsizetype>();
    joined_ = std::move(joined);
    // One pass over the characters: a call to indexOf per title costs more than the search.
    const QChar* const text = joined_.constData();
    const qsizetype size = joined_.size();
    starts_.reserve(static_cast<std::size_t>(size / 16 + 1));
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (text[i] == u'\n') {
            starts_.push_back(start);
            start = i + 1;
        }
    }
    if (start < size) {
        starts_.push_back(start);  // a last title without its line end
        joined_.append(QLatin1Char('\n'));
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

void TitleListModel::set_blank_row(bool blank_row) {
    beginResetModel();
    blank_row_ = blank_row;
    endResetModel();
}

QString TitleListModel::title(int row) const {
    if (row < 0 || row >= static_cast<int>(starts_.size())) {
        return {};
    }
    return title_at(row).toString();
}

int TitleListModel::find(const QString& title) const {
    if (title.isEmpty()) {
        return -1;  // no title is empty
    }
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
