#pragma once
#include <QAbstractTableModel>
#include <QFont>

#include <atomic>
#include <vector>

#include "serverlink/UGridsStatus.h"

// A process list of the status window as its grid shows it: a row's texts are read when the grid paints the row,
// so a list of any length opens at once and costs only the rows on screen.
class TModeloListaStatus : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit TModeloListaStatus(QObject* parent = nullptr);

    // Shows the list (titles in the header, one row per process); an empty model without columns when none.
    void Mostra(TListaStatus lista);
    void Limpa();
    TListaStatus& Lista() { return lista_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    // Reading rows as they are painted cannot fail loudly: a failure is traced once per list and its rows show
    // empty.
    mutable TListaStatus lista_;
    mutable bool falhou_ = false;
};

// Each column as wide as its widest text plus 10 pixels: the titles in the header's font, the cells of the first
// `linhas` rows in the grid's; the last, untitled column stays closed while it holds nothing. Empty when cancelada
// was set meanwhile. Throws DbError.
std::vector<int> LargurasColunas(TListaStatus& lista, int linhas, const QFont& textos, const QFont& titulos,
                                 const std::atomic<bool>& cancelada);
