/*
 * A table model over a TListaStatus. Mostra swaps in a new list inside a model reset, and
 * rowCount, columnCount, data and headerData read straight from that list. LargurasColunas
 * measures the column widths from the titles and from the first rows.
 */
#include "station/UModeloListaStatus.h"

#include <QFontMetrics>

#include <algorithm>

#include "foundation/UTrace.h"
#include "station/UTextoJanela.h"

TModeloListaStatus::TModeloListaStatus(QObject* parent) : QAbstractTableModel(parent) {}

// The reset makes views drop their old indexes. Clearing falhou_ lets a failure in the new list be
// traced again.
void TModeloListaStatus::Mostra(TListaStatus lista) {
    beginResetModel();
    lista_ = std::move(lista);
    falhou_ = false;
    endResetModel();
}

void TModeloListaStatus::Limpa() {
    Mostra(TListaStatus());
}

int TModeloListaStatus::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : lista_.Linhas();
}

int TModeloListaStatus::columnCount(const QModelIndex& parent) const {
    // A list without titles has no columns, whatever Colunas reports, so an empty list shows an
    // empty grid.
    return parent.isValid() || lista_.Titulos().empty() ? 0 : lista_.Colunas();
}

QVariant TModeloListaStatus::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    try {
        // at() throws when a row holds fewer cells than the column count. Celulas can throw as
        // well, and both cases land in the catch below.
        const std::string& texto = lista_.Celulas(index.row()).at(static_cast<size_t>(index.column()));
        // An empty text gives a null QVariant, so the cell shows nothing.
        return texto.empty() ? QVariant() : QVariant(Q(texto));
    } catch (const std::exception& e) {
        if (!falhou_)
            Trace(std::string("Status Processos: linhas não lidas: ") + e.what(), true);
        falhou_ = true;
        return {};
    }
}

QVariant TModeloListaStatus::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(lista_.Titulos().size()))
        return {};
    return Q(lista_.Titulos()[static_cast<size_t>(section)]);
}

// Widths start at 0, so a column with no title and no text stays 0 wide. The cancellation flag is
// checked before each row. Example: a title 60 px wide gives 70; a cell 85 px wide in that column
// then raises it to 95.
std::vector<int> LargurasColunas(TListaStatus& lista, int linhas, const QFont& textos, const QFont& titulos,
                                 const std::atomic<bool>& cancelada) {
    const QFontMetrics celula(textos);
    const QFontMetrics cabecalho(titulos);
    std::vector<int> larguras(static_cast<size_t>(lista.Colunas()), 0);
    for (size_t c = 0; c < lista.Titulos().size(); ++c)
        if (!lista.Titulos()[c].empty())
            larguras[c] = cabecalho.horizontalAdvance(Q(lista.Titulos()[c])) + 10;
    for (int r = 0; r < std::min(linhas, lista.Linhas()); ++r) {
        if (cancelada)
            return {};
        const std::vector<std::string>& celulas = lista.Celulas(r);
        for (size_t c = 0; c < celulas.size() && c < larguras.size(); ++c)
            if (!celulas[c].empty())
                larguras[c] = std::max(larguras[c], celula.horizontalAdvance(Q(celulas[c])) + 10);
    }
    return larguras;
}
