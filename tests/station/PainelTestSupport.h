#pragma once
// A station with the definitions of one class whose fields use every rule of the index panel, and a shown
// window with an index scroll area.

#include "capture/UClasses.h"
#include "capture/USessaoCaptura.h"
#include "foundation/UArquivos.h"
#include "foundation/UConfig.h"
#include "foundation/UDbEngine.h"
#include "imaging/ImagemTestSupport.h"
#include "station/UCamposIndices.h"
#include "station/UInicio.h"
#include "support/TabelasTeste.h"
#include "support/TestStation.h"
#include "tests/SessaoCapturaTeste.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Class 10 "Cadastro" (Code CAD, type field TIPO, captures pages) for source 1 "Loja", with two types and two
// documents; class 20 "Simples" (Code SIM, no pages) with one field. List 5 holds Azul, Verde, Vermelho and
// an inactive Roxo. The fields of class 10, in IndexOrder, with their NumControle:
//   NOME 0 (edit, required, 10 characters)      ORIG hidden (SOURCECODE)    LOC hidden (LOCATIONCODE)
//   TIPO 1 (type names)    DOC 2 (DOCTYPE)       COR 3 (ListBoxId 5)         COR2 4 (LISTBOXID(5))
//   CONTA 5 (LISTVAL with blanks)                BANCO 6 (LISTVAL with quotes)
//   CPF 7 (DUPLDIG, required)                    DATA 8 (date, sticky)       RUIM 9 (LISTBOXID(abc))
inline void SemeiaDefinicoes(Database& db) {
    ExecutaSql(db, "insert into ProcDef (ProcID, ProcName, Code, Ativo, ProcType, Digitaliza, RequireFoto, Protocolo, "
                   "TypeIndexCode) values (10, 'Cadastro', 'CAD', 1, 'FD', 1, 0, 0, 'TIPO'), "
                   "(20, 'Simples', 'SIM', 1, 'FD', 0, 0, 0, '')");
    ExecutaSql(db, "insert into Sources (SourceId, SourceName, SourceCode, Ativo) values (1, 'Loja', 'SRC1', 1), "
                   "(2, 'Matriz', 'SRC2', 1)");
    ExecutaSql(db, "insert into TypeDef (TypeId, TypeName, TypeCode, Ativo) values (1, 'Pessoa Física', 'PF', 1), "
                   "(2, 'Pessoa Jurídica', 'PJ', 1)");
    ExecutaSql(db, "insert into SourcesProcsTypes (SourceId, ProcId, TypeId, Ativo) values (1, 10, 1, 1), "
                   "(1, 10, 2, 1), (1, 20, 0, 1), (2, 20, 0, 1)");
    ExecutaSql(db, "insert into DocDef (Ativo, DocId, DocName, CODE) values (1, 1, 'RG', 'RG'), "
                   "(1, 2, 'Comprovante', 'COMP')");
    ExecutaSql(db, "insert into ProcDocDef (Ativo, ProcId, DocId, IsRequire, IsOverriable, DocOrder) values "
                   "(1, 10, 1, 1, 0, 1), (1, 10, 2, 0, 0, 2)");
    ExecutaSql(db, "insert into Listas (ListId, ListValue, ListOrder, Ativo) values (5, 'Verde', 2, 1), "
                   "(5, 'Azul', 1, 1), (5, 'Vermelho', 3, 1), (5, 'Roxo', 4, 0)");
    ExecutaSql(db, "insert into IndexDef (IndexID, IndexName, IndexSize, CODE, Type, Ativo) values "
                   "(1, 'Nome', 10, 'NOME', 'TX', 1), (2, 'Origem', 20, 'ORIG', 'TX', 1), "
                   "(3, 'Local', 20, 'LOC', 'TX', 1), (4, 'Tipo', 10, 'TIPO', 'TX', 1), "
                   "(5, 'Documento', 10, 'DOC', 'TX', 1), (6, 'Cor', 20, 'COR', 'TX', 1), "
                   "(7, 'Outra cor', 20, 'COR2', 'TX', 1), (8, 'Conta', 30, 'CONTA', 'TX', 1), "
                   "(9, 'Banco', 30, 'BANCO', 'TX', 1), (10, 'CPF', 11, 'CPF', 'TX', 1), "
                   "(11, 'Data', 10, 'DATA', 'DT', 1), (12, 'Lista ruim', 10, 'RUIM', 'TX', 1), "
                   "(13, 'Antigo', 10, 'ANTIGO', 'TX', 1), (14, 'Obs', 40, 'OBS', 'TX', 1)");
    ExecutaSql(db, "insert into ProcIndexDef (Ativo, ProcId, IndexId, IsRequire, IndexOrder, IsSticky, FormatType, "
                   "ListBoxId) values "
                   "(1, 10, 1, 1, 1, 0, null, null), (1, 10, 2, 0, 2, 0, 'SOURCECODE', 0), "
                   "(1, 10, 3, 0, 3, 0, 'LOCATIONCODE', 0), (1, 10, 4, 1, 4, 1, '', 0), "
                   "(1, 10, 5, 1, 5, 1, 'DOCTYPE', 0), (1, 10, 6, 0, 6, 0, '', 5), "
                   "(1, 10, 7, 0, 7, 0, 'LISTBOXID(5)', 0), (1, 10, 8, 0, 8, 0, 'LISTVAL(Conta Corrente;Outra)', 0), "
                   "(1, 10, 9, 0, 9, 0, 'LISTVAL(\"Banco do Brasil\";\"A;B\";Caixa)', 0), "
                   "(1, 10, 10, 1, 10, 0, 'CPF|DUPLDIG', 0), (1, 10, 11, 0, 11, 1, '', 0), "
                   "(1, 10, 12, 0, 12, 0, 'LISTBOXID(abc)', 0), (0, 10, 13, 0, 13, 0, '', 0), "
                   "(1, 20, 14, 0, 1, 0, '', 0)");
}

// The panel's controls in the session's field order, for tests that reach a field by its place on the panel.
inline std::vector<rControlesCampo> ControlesEmOrdem(const TProcessoCaptura& sessao, const TPainelIndices& painel) {
    std::vector<rControlesCampo> ordem;
    for (const rIndice& campo : sessao.ProcessoAtual.Indices)
        if (const rControlesCampo* c = campo.Ativo ? ControlesCampo(painel, campo.IndexId) : nullptr)
            ordem.push_back(*c);
    return ordem;
}
inline std::vector<QWidget*> CamposEmOrdem(const TProcessoCaptura& sessao, const TPainelIndices& painel) {
    std::vector<QWidget*> campos;
    for (const rControlesCampo& c : ControlesEmOrdem(sessao, painel))
        campos.push_back(c.Campo());
    return campos;
}
inline std::vector<QLabel*> RotulosEmOrdem(const TProcessoCaptura& sessao, const TPainelIndices& painel) {
    std::vector<QLabel*> rotulos;
    for (const rControlesCampo& c : ControlesEmOrdem(sessao, painel))
        rotulos.push_back(c.Rotulo());
    return rotulos;
}
// The double-keyed fields' controls, in panel order.
inline std::vector<rControlesCampo> ConfirmacoesEmOrdem(const TProcessoCaptura& sessao, const TPainelIndices& painel) {
    std::vector<rControlesCampo> confirmacoes;
    for (const rControlesCampo& c : ControlesEmOrdem(sessao, painel))
        if (c.Confirmacao())
            confirmacoes.push_back(c);
    return confirmacoes;
}

// The window the panel tests build in; the application is made first.
inline std::unique_ptr<QWidget> NovaJanelaPainel() {
    if (!GaranteAplicacao())
        throw std::runtime_error("sem aplicação de janelas");
    return std::make_unique<QWidget>();
}

struct PainelFixture {
    PainelFixture() {
        station.Estacao().DirImages = station.Base() + "Images/";
        station.Estacao().DirZip = station.Base() + "Zip/";
        std::filesystem::create_directories(station.Estacao().DirImages);
        std::filesystem::create_directories(station.Estacao().DirZip);
        station.Estacao().Config.LocationCode = "LOC9";
        SemeiaDefinicoes(station.Db());
        janela->resize(900, 600);
        area->setGeometry(0, 0, 400, 600);
        janela->show();
    }
    ~PainelFixture() {
        painel.LimpaCamposIndices();
        janela.reset();
    }
    PainelFixture(const PainelFixture&) = delete;
    PainelFixture& operator=(const PainelFixture&) = delete;

    // The open process of class 10 for source 1, as IniciaProcesso leaves it, without reserving a number.
    void AbreCadastro() {
        sessao.ProcessoAtual.Classe = {10, "Cadastro", "FD", "CAD", 1, 0, 0, "TIPO"};
        sessao.ProcessoAtual.SourceCode = "SRC1";
        sessao.ProcessoAtual.SourceId = 1;
    }

    const rIndice& Campo(const std::string& codigo) {
        for (const rIndice& campo : sessao.ProcessoAtual.Indices)
            if (campo.IndexCode == codigo)
                return campo;
        throw std::out_of_range("campo " + codigo);
    }
    QWidget* Controle(const std::string& codigo) {
        const rIndice& campo = Campo(codigo);
        if (!campo.Ativo)
            return nullptr;
        return painel.Campos().at(campo.IndexId).Campo();
    }
    // The controls of the panel's one double-keyed field.
    rControlesCampo Dupl() { return ConfirmacoesEmOrdem(sessao, painel).at(0); }
    QComboBox* Lista(const std::string& codigo) { return qobject_cast<QComboBox*>(Controle(codigo)); }
    QLineEdit* Caixa(const std::string& codigo) { return qobject_cast<QLineEdit*>(Controle(codigo)); }
    QLabel* Rotulo(const std::string& codigo) { return painel.Campos().at(Campo(codigo).IndexId).Rotulo(); }
    // The shown value of a field: an edit box's text or a list box's selected item.
    std::string Mostrado(const std::string& codigo) {
        if (QComboBox* lista = Lista(codigo))
            return lista->currentText().toStdString();
        return Caixa(codigo)->text().toStdString();
    }

    TestStation station;
    NotificadorDeTeste avisos{station.Estacao()};
    TSessaoCaptura sessao;
    std::unique_ptr<QWidget> janela = NovaJanelaPainel();
    QScrollArea* area = new QScrollArea(janela.get());
    // Owned by its area.
    TPainelIndices& painel = *new TPainelIndices(area);
};
