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
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Replaces the list with the titles in `joined`, each one followed by a line end (a
    // title never holds one).
    void set_joined_titles(QString joined);
    void set_titles(const QStringList& titles);

    // The row of the first title equal to `title`, or -1.
    int find(const QString& title) const;

  private:
    QStringView title_at(int row) const;

    QString joined_;
    std::vector<qsizetype> starts_;  // where each title starts in joined_
};

}  // namespace sorvane
