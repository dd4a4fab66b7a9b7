// The titles of the Saved Titles list, held as the vault's UTF-8 bytes in one string rather
// than one Qt string per title: a million titles then take one allocation instead of a
// million, and only the rows Qt shows are ever turned into Qt text, so a title of a hundred
// megabytes costs no conversion until it is chosen.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

class TitleListModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // A row's display text (display_title), its tooltip (tooltip_title) and its description
    // for screen readers (described_title): Qt measures, paints and reads out no more of a
    // title than those, however long the title is.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Replaces the list with the titles in `joined`, UTF-8, each one followed by a line end
    // (a title never holds one).
    void set_joined_titles(std::string joined);

    // One blank row while the list holds no titles: Qt opens no list for an empty model.
    void set_blank_row(bool blank_row);

    // The title of `row`, whole.
    QString title(int row) const;

    // The row of the first title equal to `title`, or -1.
    int find(const QString& title) const;

  private:
    std::string_view title_at(std::size_t row) const;

    std::string joined_;
    std::vector<std::size_t> starts_;  // where each title starts in joined_
    bool blank_row_ = false;
};

}  // namespace sorvane
