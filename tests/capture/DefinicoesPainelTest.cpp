/*
 * Checks that CarregaDefinicoesPainel builds the capture panel's field definitions for class 10
 * from the definition tables, the session's sticky values and its parameters, and that it does so
 * without opening any window.
 */
#include "capture/UDefinicoesPainel.h"
#include "tests/SessaoCapturaTeste.h"

#include <gtest/gtest.h>

#include "capture/USessaoCaptura.h"
#include "foundation/UDbEngine.h"
#include "support/TabelasTeste.h"
#include "support/TestStation.h"

namespace {

// The panel's definitions come from the tables alone, without a window: hidden fields, list items with the
// codes they are stored as, and the values the fields start with.
TEST(DefinicoesPainel, CamposListasEValoresIniciaisSemJanela) {
    TestStation station;
    ExecutaSql(station.Db(),
               "insert into TypeDef (TypeId, TypeName, TypeCode, Ativo) values (1, 'Pessoa Física', 'PF', 1), "
               "(2, 'Pessoa Jurídica', 'PJ', 1)");
    // Both types are linked to source 1 and class 10, the SourceId and ProcId the session sets
    // below, so they become the items and codes of the TIPO field.
    ExecutaSql(station.Db(),
               "insert into SourcesProcsTypes (SourceId, ProcId, TypeId, Ativo) values (1, 10, 1, 1), (1, 10, 2, 1)");
    ExecutaSql(station.Db(),
               "insert into DocDef (Ativo, DocId, DocName, CODE) values (1, 1, 'RG', 'RG'), (1, 2, 'CNH', 'CNH')");
    // The rows go in out of order, and the expected items RG then CNH show they come out sorted by
    // DocOrder.
    ExecutaSql(station.Db(), "insert into ProcDocDef (Ativo, ProcId, DocId, IsRequire, IsOverriable, DocOrder) values "
                             "(1, 10, 2, 0, 0, 2), (1, 10, 1, 1, 0, 1)");
    // List 5 feeds the COR field through ListBoxId: Roxo is inactive and Azul has the lower
    // ListOrder, so the expected items are Azul, Verde, with no codes.
    ExecutaSql(station.Db(),
               "insert into Listas (ListId, ListValue, ListOrder, Ativo) values (5, 'Verde', 2, 1), (5, 'Azul', 1, 1), "
               "(5, 'Roxo', 3, 0)");
    ExecutaSql(
        station.Db(),
        "insert into IndexDef (IndexID, IndexName, IndexSize, CODE, Type, Ativo) values "
        "(1, 'Nome', 10, 'NOME', 'TX', 1), (2, 'Origem', 20, 'ORIG', 'TX', 1), (3, 'Tipo', 10, 'TIPO', 'TX', 1), "
        "(4, 'Documento', 10, 'DOC', 'TX', 1), (5, 'Cor', 10, 'COR', 'TX', 1), (6, 'Data', 10, 'DATA', 'DT', 1), "
        "(7, 'Antigo', 10, 'ANTIGO', 'TX', 1)");
    // Seven fields, one of them (ANTIGO) inactive in ProcIndexDef, which is why six definitions
    // are expected.
    ExecutaSql(station.Db(),
               "insert into ProcIndexDef (Ativo, ProcId, IndexId, IsRequire, IndexOrder, IsSticky, FormatType, "
               "ListBoxId) values (1, 10, 1, 1, 1, 1, '', 0), (1, 10, 2, 0, 2, 0, 'SOURCECODE', 0), "
               "(1, 10, 3, 0, 3, 0, '', 0), (1, 10, 4, 0, 4, 0, 'DOCTYPE', 0), (1, 10, 5, 0, 5, 0, '', 5), "
               "(1, 10, 6, 0, 6, 1, '', 0), (0, 10, 7, 0, 7, 0, '', 0)");

    TSessaoCaptura sessao;
    sessao.ProcessoAtual.Classe.ProcId = 10;
    sessao.ProcessoAtual.Classe.TypeIndexCode = "TIPO";
    sessao.ProcessoAtual.SourceId = 1;
    // Sticky values are keyed by IndexId: NOME starts as Ana, and the DATA value stored as
    // 2011-03-04 is expected back as 04/03/2011.
    sessao.Sticks.Valores = {{1, "Ana"}, {6, "2011-03-04"}};
    // The COR=Verde parameter gives COR its starting value even though COR is not sticky.
    sessao.Parametros = SeparaParametros({"COR=Verde"});

    std::vector<rDefinicaoCampo> d;
    ASSERT_TRUE(CarregaDefinicoesPainel(sessao, sessao, station.Db(), d).Ok());
    ASSERT_EQ(d.size(), 6u);
    // Rows follow IndexOrder. controle is the NumControle each field is expected to get: 0 for
    // plain text, 1 for ORIG and TIPO, 2 for the document type, 3 for the list and 4 for the date.
    struct Esperado {
        const char* codigo;
        bool ativo;
        int controle;
        std::vector<std::string> itens, codigos;
        const char* inicial;
    } esperados[] = {
        {"NOME", true, 0, {}, {}, "Ana"},
        {"ORIG", false, 1, {}, {}, ""},
        {"TIPO", true, 1, {"Pessoa Física", "Pessoa Jurídica"}, {"PF", "PJ"}, ""},
        {"DOC", true, 2, {"RG", "CNH"}, {"RG", "CNH"}, ""},
        {"COR", true, 3, {"Azul", "Verde"}, {}, "Verde"},
        {"DATA", true, 4, {}, {}, "04/03/2011"},
    };
    for (size_t i = 0; i < d.size(); ++i) {
        const Esperado& e = esperados[i];
        SCOPED_TRACE(e.codigo);
        EXPECT_EQ(d[i].Campo.IndexCode, e.codigo);
        EXPECT_EQ(d[i].Campo.Ativo, e.ativo);
        EXPECT_EQ(d[i].Campo.NumControle, e.controle);
        EXPECT_EQ(d[i].Lista.Itens, e.itens);
        EXPECT_EQ(d[i].Lista.Codigos, e.codigos);
        EXPECT_EQ(d[i].ValorInicial, e.inicial);
    }
    EXPECT_TRUE(d[2].Campo.IsTypeIndex);
    EXPECT_TRUE(d[3].Campo.IsDocType);
}

} // namespace
