#include "app/title_list_model.h"

#include <cstring>

#include "app/display_title.h"
#include "app/utf8_text.h"

namespace sorvane {

int TitleListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    return starts_.empty() && blank_row_ ? 1 : static_cast<int>(starts_.size());
}

QVariant TitleListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(starts_.size())) {
        return {};
    }
    const std::string_view title = title_at(static_cast<std::size_t>(index.row()));
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return display_title(from_utf8(utf8_title_start(title, DISPLAY_TITLE_LENGTH)));
        case Qt::ToolTipRole:
            return tooltip_title(from_utf8(utf8_title_start(title, WHOLE_TITLE_LENGTH)));
        case Qt::AccessibleDescriptionRole:
            return described_title(from_utf8(utf8_title_start(title, WHOLE_TITLE_LENGTH)));
        default:
            return {};
    }
}

void TitleListModel::set_joined_titles(std::string joined) {
    beginResetModel();
    // The old list goes first, so the two are never held at once.
    joined_ = std::string();
    starts_ = std::vector<std::size_t>();
    joined_ = std::move(joined);
    if (!joined_.empty() && joined_.back() != '\n') {
        joined_.push_back('\n');  // a last title without its line end
    }
    starts_.reserve(joined_.size() / 16 + 1);
    for (std::size_t start = 0; start < joined_.size();) {
        starts_.push_back(start);
        const void* end = std::memchr(joined_.data() + start, '\n', joined_.size() - start);
        start = static_cast<std::size_t>(static_cast<const char*>(end) - joined_.data()) + 1;
    }
    endResetModel();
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
    return from_utf8(title_at(static_cast<std::size_t>(row)));
}

int TitleListModel::find(const QString& title) const {
    if (title.isEmpty()) {
        return -1;  // no title is empty
    }
    // The list's bytes are valid UTF-8 and a title's text came from them, so comparing bytes
    // is comparing titles.
    const std::string wanted = to_utf8(title);
    for (std::size_t row = 0; row < starts_.size(); ++row) {
        if (title_at(row) == wanted) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

std::string_view TitleListModel::title_at(std::size_t row) const {
    const std::size_t start = starts_[row];
    const std::size_t end = row + 1 < starts_.size() ? starts_[row + 1] : joined_.size();
    // Every title is followed by its line end.
    return std::string_view(joined_).substr(start, end - start - 1);
}

}  // namespace sorvane
