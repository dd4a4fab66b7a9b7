#include "app/title_list_model.h"

#include "app/display_title.h"
#include "app/free_memory.h"
#include "app/utf8_text.h"

namespace sorvane {

TitleListModel::TitleListModel(QObject* parent, std::chrono::milliseconds spare_kept)
    : QAbstractListModel(parent) {
    give_back_spare_.setSingleShot(true);
    give_back_spare_.setInterval(spare_kept);
    connect(&give_back_spare_, &QTimer::timeout, this, [this] {
        titles_.give_back_spare();
        give_back_free_memory();
    });
}

int TitleListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    return rows_ == 0 && blank_row_ ? 1 : rows_;
}

QVariant TitleListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) {
        return {};
    }
    const std::string_view title = titles_.title(static_cast<std::size_t>(index.row()));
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

bool TitleListModel::refresh(const std::function<bool(JoinedTitles&)>& read) {
    // Counted from the last refresh, whatever it did with the spare.
    give_back_spare_.start();
    if (!read(titles_)) {
        return false;  // the same titles: the rows, and Qt's layout of them, stay
    }
    beginResetModel();
    rows_ = static_cast<int>(titles_.size());
    endResetModel();
    return true;
}

void TitleListModel::set_blank_row(bool blank_row) {
    beginResetModel();
    blank_row_ = blank_row;
    endResetModel();
}

QString TitleListModel::title(int row) const {
    if (row < 0 || row >= rows_) {
        return {};
    }
    return from_utf8(titles_.title(static_cast<std::size_t>(row)));
}

int TitleListModel::find(const QString& title) const {
    if (title.isEmpty()) {
        return -1;  // no title is empty
    }
    // The list's bytes are valid UTF-8 and a title's text came from them, so comparing bytes
    // is comparing titles.
    const std::string wanted = to_utf8(title);
    for (int row = 0; row < rows_; ++row) {
        if (titles_.title(static_cast<std::size_t>(row)) == wanted) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

}  // namespace sorvane
