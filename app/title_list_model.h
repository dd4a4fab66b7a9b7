// The titles of the Saved Titles list, held as one string rather than one string per title:
// a million titles then take one allocation instead of a million, fill in one decoding pass,
// and give their memory back to the system when the list is refilled.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <vector>

namespace sorvane {

class TitleListModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // A row's display text (display_title): Qt measures, paints and reads out no more of a
    // title than that, however long the title is.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Replaces the list with the titles in `joined`, each one followed by a line end (a
    // title never holds one).
    void set_joined_titles(QString joined);
    void set_titles(const QStringList& titles);

    // One blank row while the list holds no titles: Qt opens no list for an empty model.
    void set_blank_row(bool blank_row);

    // The title of `row`, whole.
    QString title(int row) const;

    // The row of the first title equal to `title`, or -1.
    int find(const QString& title) const;

  private:
    QStringView title_at(int row) const;

    QString joined_;
    std::vector<qsizetype> starts_;  // where each title starts in joined_
    bool blank_row_ = false;
};

}  // namespace sorvane
