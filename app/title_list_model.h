// The titles of the Saved Titles list, held as the vault's UTF-8 bytes in one string rather
// than one Qt string per title: a million titles then take one allocation instead of a
// million, and only the rows Qt shows are ever turned into Qt text, so a title of a hundred
// megabytes costs no conversion until it is chosen.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <functional>

#include "vault/joined_titles.h"

namespace sorvane {

class TitleListModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // A row's display text (display_title), its tooltip (tooltip_title) and its description
    // for screen readers (described_title): Qt measures, paints and reads out no more of a
    // title than those, however long the title is.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Reads the titles again: `read` refreshes them in place and says whether they changed,
    // and so does this. Only a list that changed is laid out again by the views; when `read`
    // throws, the list is as it was.
    bool refresh(const std::function<bool(JoinedTitles&)>& read);

    // One blank row while the list holds no titles: Qt opens no list for an empty model.
    void set_blank_row(bool blank_row);

    // The title of `row`, whole.
    QString title(int row) const;

    // The row of the first title equal to `title`, or -1.
    int find(const QString& title) const;

  private:
    JoinedTitles titles_;
    int rows_ = 0;  // the rows Qt has been told of
    bool blank_row_ = false;
};

}  // namespace sorvane
