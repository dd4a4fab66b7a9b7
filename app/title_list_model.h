// The titles of the Saved Titles list, held as the vault's UTF-8 bytes in one string rather
// than one Qt string per title: a million titles then take one allocation instead of a
// million, and only the rows Qt shows are ever turned into Qt text, so a title of a hundred
// megabytes costs no conversion until it is chosen.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

#include "vault/joined_titles.h"

namespace sorvane {

// How long the storage of a list that a refresh replaced is kept for the next refresh to build
// in (JoinedTitles::spare): a user who opens the list again soon, after the vault changed under
// it, waits for no fresh memory; one who does not gets the memory back.
inline constexpr std::chrono::milliseconds SPARE_TITLES_KEPT{10000};

class TitleListModel : public QAbstractListModel {
  public:
    explicit TitleListModel(QObject* parent = nullptr,
                            std::chrono::milliseconds spare_kept = SPARE_TITLES_KEPT);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // A row's display text (display_title), its tooltip (tooltip_title) and its description
    // for screen readers (described_title): Qt measures, paints and reads out no more of a
    // title than those, however long the title is.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Reads the titles again: `read` refreshes them in place and says whether they changed,
    // and so does this. Only a list that changed is laid out again by the views; when `read`
    // throws, the list is as it was. A spare storage the reading left is given back
    // SPARE_TITLES_KEPT after the last refresh.
    bool refresh(const std::function<bool(JoinedTitles&)>& read);

    // One blank row while the list holds no titles: Qt opens no list for an empty model.
    void set_blank_row(bool blank_row);

    // The title of `row`, whole.
    QString title(int row) const;

    // The row of the first title equal to `title`, or -1.
    int find(const QString& title) const;

    // Whether the storage of a list a refresh replaced is still kept.
    bool holds_spare() const { return titles_.has_spare(); }

  private:
    JoinedTitles titles_;
    QTimer give_back_spare_;
    int rows_ = 0;  // the rows Qt has been told of
    bool blank_row_ = false;
};

}  // namespace sorvane
