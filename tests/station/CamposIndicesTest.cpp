/*
 * Tests the panel that builds one labelled control for each index field of the current process.
 * The tests come in two kinds. The first kind calls the pure helpers directly: list-rule parsing,
 * list ids, value lookup, the enabled rule, layout arithmetic, panel widths and kept ("sticky")
 * values. The second kind uses the CamposIndicesTest fixture, which shares the session, panel,
 * window, scroll area and warning log from PainelFixture. Those tests call AbreCadastro to load
 * the process, then Constroi to build the panel, and afterwards read back controls, labels and the
 * values collected into the session. Constroi may be called again on the same fixture to rebuild
 * the panel.
 */
#include "station/UCamposIndices.h"
#include "tests/SessaoCapturaTeste.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "PainelTestSupport.h"
#include "platform/Cp1252.h"
#include "station/UPainelProcesso.h"

namespace {

using Textos = std::vector<std::string>;

// Returns each item's text in index order as std::string, so a whole list box can be compared with
// a Textos in one EXPECT_EQ.
Textos Itens(QComboBox* lista) {
    Textos itens;
    for (int i = 0; i < lista->count(); ++i)
        itens.push_back(lista->itemText(i).toStdString());
    return itens;
}

// Types the text key by key, as a keyboard with those characters would.
void Digita(QWidget* controle, const QString& texto) {
    // Each character is sent as a press and a release with Key_unknown and the character as the
    // event text, so the control reacts to the text alone. Characters such as 'ç' arrive exactly
    // as typed.
    for (QChar letra : texto) {
        QKeyEvent aperta(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letra));
        QKeyEvent solta(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(letra));
        QCoreApplication::sendEvent(controle, &aperta);
        QCoreApplication::sendEvent(controle, &solta);
    }
}

// Constroi passes the same session in both session roles and uses the fixture window as parent. It
// returns false when the build fails, which FailedBuildFreesEveryControlOnce relies on. The layout
// name defaults to "Top".
struct CamposIndicesTest : ::testing::Test, PainelFixture {
    bool Constroi(const std::string& layout = "Top") {
        return painel.CriaCamposIndices(station.Estacao(), sessao, sessao, janela.get(), layout);
    }
};

// ---- Window-free rules ----

TEST(TextoDelimitado, BlanksSeparateUnlessQuoted) {
    // Each case pairs a rule string with the values ValoresListaFormato should take from its
    // LISTVAL. A blank splits an unquoted value, and quotes keep blanks and ';'. A doubled quote
    // yields one quote, and blanks around a value are trimmed. Empty values between separators are
    // kept. Only the first LISTVAL is read, even after other '|' rules. An unclosed quote still
    // yields its text, and a rule without LISTVAL yields nothing.
    struct Caso {
        const char* formatType;
        Textos valores;
    } casos[] = {
        {"LISTVAL(Sim;Não)", {"Sim", "Não"}},
        {"LISTVAL(Conta Corrente;Outra)", {"Conta", "Corrente", "Outra"}},
        {"LISTVAL(\"Conta Corrente\";\"A;B\";Outra)", {"Conta Corrente", "A;B", "Outra"}},
        {"LISTVAL(\"diz \"\"oi\"\"\";x)", {"diz \"oi\"", "x"}},
        {"LISTVAL( a ; b )", {"a", "b"}},
        {"LISTVAL(a;;b)", {"a", "", "b"}},
        {"LISTVAL(a;)", {"a", ""}},
        {"LISTVAL(;a)", {"", "a"}},
        {"LISTVAL()", {}},
        {"DUPLDIG|LISTVAL(Sim;Não)|CPF", {"Sim", "Não"}},
        {"LISTVAL(Um;Dois)|LISTVAL(Três)", {"Um", "Dois"}},
        {"LISTVAL(\"aberta", {"aberta"}},
        {"DUPLDIG", {}},
    };
    for (const Caso& caso : casos)
        EXPECT_EQ(ValoresListaFormato(caso.formatType), caso.valores) << caso.formatType;
    // Tab, CR and LF also act as blanks, so "a\tb\r\nc" with ';' as separator still gives three
    // values.
    EXPECT_EQ(TextoDelimitado("a\tb\r\nc", ';'), (Textos{"a", "b", "c"}));
}

TEST(LeIdentificacaoLista, ReadsTheNumberInsideTheRule) {
    // The function returns true only when a whole int is read. A missing ')' and blanks around the
    // number are accepted. Letters, an empty pair, trailing letters and a number too large for int
    // are rejected.
    struct Caso {
        const char* formatType;
        bool lido;
        int id;
    } casos[] = {
        {"LISTBOXID(12)", true, 12}, {"DUPLDIG|LISTBOXID(7)|CPF", true, 7}, {"LISTBOXID( 3 )", true, 3},
        {"LISTBOXID(8", true, 8},    {"LISTBOXID(abc)", false, 0},          {"LISTBOXID()", false, 0},
        {"LISTBOXID(1a)", false, 0}, {"LISTBOXID(99999999999)", false, 0},  {"LISTVAL(a)", false, 0},
    };
    for (const Caso& caso : casos) {
        int id = 0;
        EXPECT_EQ(LeIdentificacaoLista(caso.formatType, id), caso.lido) << caso.formatType;
        // The id is compared only when reading succeeds, because a failed read promises nothing
        // about it.
        if (caso.lido) {
            EXPECT_EQ(id, caso.id) << caso.formatType;
        }
    }
}

// The value is matched against the codes first, then against the names, and the last equal name
// wins. "COMP" is code 1. "Comprovante" is the name at positions 1 and 3, so it gives 3. With
// codes {"RG"}, "CPFDOC" has no code and no name and gives -1, as does an empty value.
TEST(PosicaoValorLista, CodeFirstThenNameLastEqualWins) {
    const Textos nomes{"RG", "Comprovante", "CPF", "Comprovante"};
    const Textos codigos{"RG", "COMP", "CPFDOC", "COMP2"};
    struct Caso {
        const char* valor;
        Textos codigos;
        int posicao;
    } casos[] = {
        {"COMP", codigos, 1},   {"Comprovante", codigos, 3}, {"Comprovante", {}, 3}, {"RG", codigos, 0},
        {"CPFDOC", {"RG"}, -1}, {"XX", codigos, -1},         {"", codigos, -1},
    };
    for (const Caso& caso : casos)
        EXPECT_EQ(PosicaoValorLista(nomes, caso.codigos, caso.valor), caso.posicao) << caso.valor;
}

TEST(CampoHabilitado, ParameterLocksUnlessTheFieldWouldBeStuck) {
    // The descriptions state the rule. Without a parameter the field stays enabled. A parameter
    // fills the field and locks it, unless locking would leave it stuck: the value is outside the
    // list items, or the parameter is empty on a required field that would stay empty.
    struct Caso {
        const char* descricao;
        rEstadoCampo estado;
        bool habilitado;
    } casos[] = {
        {"sem parâmetro", {false, "", true, false, true, true}, true},
        {"parâmetro na caixa", {true, "João", false, false, true, false}, false},
        {"parâmetro entre os itens", {true, "Verde", true, true, false, false}, false},
        {"parâmetro fora dos itens", {true, "Preto", true, false, false, false}, true},
        {"parâmetro vazio, opcional", {true, "", false, false, false, true}, false},
        {"parâmetro vazio, obrigatório e vazio", {true, "", false, false, true, true}, true},
        {"parâmetro vazio, obrigatório com valor", {true, "", false, false, true, false}, false},
        {"parâmetro vazio, lista obrigatória com item", {true, "", true, false, true, false}, false},
    };
    for (const Caso& caso : casos)
        EXPECT_EQ(CampoHabilitado(caso.estado), caso.habilitado) << caso.descricao;
}

TEST(LayoutPainel, OffsetsAndWidths) {
    // The name is compared case by case, which is why "top" does not select the Top layout.
    const rLayoutPainel top = LayoutPainel("Top");
    const rLayoutPainel lado = LayoutPainel("Left");
    EXPECT_EQ(TopoLinha(top, 0), 5);
    EXPECT_EQ(TopoLinha(top, 2), 79);
    EXPECT_EQ(top.DeslocamentoCaixa, 15);
    EXPECT_EQ(TopoLinha(lado, 2), 55);
    EXPECT_EQ(lado.DeslocamentoCaixa, 0);
    // On Left the boxes start to the right of the labels: 10 + 120 + 5 = 135. On Top they start at
    // 10, under the labels.
    EXPECT_EQ(EsquerdaCaixas(top, 120), 10);
    EXPECT_EQ(EsquerdaCaixas(lado, 120), 135);
    EXPECT_FALSE(LayoutPainel("top").Top);

    struct Caso {
        std::vector<int> textos;
        int largura;
    } combos[] = {{{}, 0}, {{50}, 110}, {{50, 100}, 110}, {{50, 100, 150}, 210}, {{200, 10}, 260}};
    for (const Caso& caso : combos)
        EXPECT_EQ(LarguraComboIndice(caso.textos), caso.largura);
    EXPECT_EQ(LarguraComboSelecao({}, 30), 35);
    EXPECT_EQ(LarguraComboSelecao({80, 120}, 35), 155);
}

TEST(CalculaLarguraPaineis, WidensTheIndexPanelAndKeepsRoomForImages) {
    // The index panel takes the larger of the fields' width and its own: 200 against 150 gives
    // 200. The selection panel keeps its width while the window leaves 280 spare. Otherwise it
    // gets window − indices − 280, floored at 0, and AjustaCombos is set. For example, 800 − 300 −
    // 280 = 220, and 700 − 600 − 280 < 0 gives 0.
    struct Caso {
        int campos, janela, indices, selecao;
        rLargurasPaineis esperado;
    } casos[] = {
        {200, 1000, 150, 200, {200, 200, false}}, {100, 1000, 150, 200, {150, 200, false}},
        {300, 800, 150, 300, {300, 220, true}},   {0, 600, 200, 200, {200, 120, true}},
        {600, 700, 100, 200, {600, 0, true}},
    };
    for (const Caso& caso : casos) {
        rLargurasPaineis r = CalculaLarguraPaineis(caso.campos, caso.janela, caso.indices, caso.selecao);
        EXPECT_EQ(r.Indices, caso.esperado.Indices) << caso.campos << " " << caso.janela;
        EXPECT_EQ(r.Selecao, caso.esperado.Selecao) << caso.campos << " " << caso.janela;
        EXPECT_EQ(r.AjustaCombos, caso.esperado.AjustaCombos) << caso.campos << " " << caso.janela;
    }
    // A combo keeps its width while it fits inside the panel less 15. For 240 in 250 it is cut to
    // 235.
    EXPECT_EQ(LarguraComboNoPainel(200, 250), 200);
    EXPECT_EQ(LarguraComboNoPainel(240, 250), 235);
}

// When a stored process is being edited, GuardaSticks leaves the kept values untouched, so ProcId
// stays 3. For a new process it replaces them with the class ProcId (10) and the IndexId and value
// of two of the three indices, in index order.
TEST(GuardaSticks, KeepsTheStickyFieldsOfANewProcessOnly) {
    TSessaoCaptura sessao;
    sessao.ProcessoAtual = rProcesso{};
    sessao.ProcessoAtual.Classe.ProcId = 10;
    sessao.ProcessoAtual.Indices = {{"Tipo", 4, "TX", 10, 1, "PJ", 1, "TIPO", "", false, 0, true, 1, true},
                                    {"Nome", 1, "TX", 10, 1, "Ana", 0, "NOME", "", false, 0, true, 0, false},
                                    {"Data", 11, "DT", 10, 0, "2011-03-04", 1, "DATA", "", false, 0, false, 2, false}};
    sessao.Sticks = rSticks{3, {{9, "x"}}};
    sessao.EditandoProcesso = true;
    GuardaSticks(sessao, sessao);
    EXPECT_EQ(sessao.Sticks.ProcId, 3);
    sessao.EditandoProcesso = false;
    GuardaSticks(sessao, sessao);
    EXPECT_EQ(sessao.Sticks.ProcId, 10);
    ASSERT_EQ(sessao.Sticks.Valores.size(), 2u);
    EXPECT_EQ(sessao.Sticks.Valores[0].IndexId, 4);
    EXPECT_EQ(sessao.Sticks.Valores[0].Valor, "PJ");
    EXPECT_EQ(sessao.Sticks.Valores[1].IndexId, 11);
    EXPECT_EQ(sessao.Sticks.Valores[1].Valor, "2011-03-04");
    sessao.ProcessoAtual = rProcesso{};
    sessao.Sticks = rSticks{};
}

// ---- The panel on a window ----

TEST_F(CamposIndicesTest, OneControlPerRule) {
    // AbreCadastro loads the process whose twelve indices the case table lists; Constroi then
    // builds the panel for them.
    AbreCadastro();
    ASSERT_TRUE(Constroi());
    struct Caso {
        const char* codigo;
        bool ativo;
        int numControle;
        // Inactive fields have no control, so they are marked '-'.
        char controle; // 'E' edit box, 'L' list box, '-' none
        bool obrigatorio;
        Textos itens;
        const char* mostrado;
    } casos[] = {
        {"NOME", true, 0, 'E', true, {}, ""},
        {"ORIG", false, 1, '-', false, {}, ""},
        {"LOC", false, 1, '-', false, {}, ""},
        {"TIPO", true, 1, 'L', true, {"Pessoa Física", "Pessoa Jurídica"}, "Pessoa Física"},
        {"DOC", true, 2, 'L', true, {"RG", "Comprovante"}, "RG"},
        {"COR", true, 3, 'L', false, {"Azul", "Verde", "Vermelho"}, "Azul"},
        {"COR2", true, 4, 'L', false, {"Azul", "Verde", "Vermelho"}, "Azul"},
        {"CONTA", true, 5, 'L', false, {"Conta", "Corrente", "Outra"}, "Conta"},
        {"BANCO", true, 6, 'L', false, {"Banco do Brasil", "A;B", "Caixa"}, "Banco do Brasil"},
        {"CPF", true, 7, 'E', true, {}, ""},
        {"DATA", true, 8, 'E', false, {}, ""},
        {"RUIM", true, 9, 'L', false, {}, ""},
    };
    // There are twelve indices but only ten controls. ORIG and LOC are inactive and take no
    // control number; they carry 1, the number TIPO then uses.
    ASSERT_EQ(sessao.ProcessoAtual.Indices.size(), std::size(casos));
    ASSERT_EQ(painel.Campos().size(), 10u);
    ASSERT_EQ(RotulosEmOrdem(sessao, painel).size(), 10u);
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.codigo);
        const rIndice& campo = Campo(caso.codigo);
        EXPECT_EQ(campo.Ativo, caso.ativo);
        EXPECT_EQ(campo.NumControle, caso.numControle);
        EXPECT_EQ(campo.IsTypeIndex, std::string(caso.codigo) == "TIPO");
        EXPECT_EQ(campo.IsDocType, std::string(caso.codigo) == "DOC");
        if (caso.controle == '-')
            continue;
        // Both edit boxes and list boxes are named TextBoxIndex<n> from NumControle; their labels
        // are named LabelIndex<n>.
        const std::string n = std::to_string(caso.numControle);
        QWidget* controle = Controle(caso.codigo);
        EXPECT_EQ(controle->objectName().toStdString(), "TextBoxIndex" + n);
        EXPECT_TRUE(controle->isEnabled());
        QLabel* rotulo = Rotulo(caso.codigo);
        EXPECT_EQ(rotulo->objectName().toStdString(), "LabelIndex" + n);
        EXPECT_EQ(rotulo->text().toStdString(), campo.IndexName + ":");
        EXPECT_EQ(rotulo->textFormat(), Qt::PlainText);
        // A required field's label is red and any other label is navy (0, 0, 128).
        EXPECT_EQ(rotulo->palette().color(QPalette::WindowText),
                  caso.obrigatorio ? QColor(255, 0, 0) : QColor(0, 0, 128));
        if (caso.controle == 'E') {
            ASSERT_NE(Caixa(caso.codigo), nullptr);
        } else {
            ASSERT_NE(Lista(caso.codigo), nullptr);
            EXPECT_FALSE(Lista(caso.codigo)->isEditable());
            EXPECT_EQ(Itens(Lista(caso.codigo)), caso.itens);
        }
        // A list shows its first item at the start, and an empty one shows nothing.
        EXPECT_EQ(Mostrado(caso.codigo), caso.mostrado);
    }
    EXPECT_EQ(Caixa("NOME")->maxLength(), 10);

    // A list that cannot be identified is announced once and stays empty and closed.
    EXPECT_EQ(avisos.mensagens, Textos{"Identificação de Lista Inválida"});
    EXPECT_EQ(Lista("RUIM")->currentIndex(), -1);
    EXPECT_EQ(Lista("RUIM")->width(), 0);

    // The double-keyed field has its confirmation row.
    ASSERT_EQ(ConfirmacoesEmOrdem(sessao, painel).size(), 1u);
    EXPECT_NE(painel.Campos().at(Campo("CPF").IndexId).Confirmacao(), nullptr);
    EXPECT_EQ(Dupl().RotuloConfirmacao()->text().toStdString(), "Confirmação CPF:");
    EXPECT_EQ(Dupl().RotuloConfirmacao()->objectName().toStdString(), "LabelBoxIndexDupl7");
    EXPECT_EQ(Dupl().Confirmacao()->objectName().toStdString(), "TextBoxIndexDupl7");
    EXPECT_EQ(Dupl().Confirmacao()->maxLength(), 11);
    EXPECT_TRUE(Dupl().RotuloConfirmacao()->alignment() & Qt::AlignRight);

    // Every control lies inside the scroll area's content, which grows to hold them.
    QWidget* conteudo = area->widget();
    ASSERT_NE(conteudo, nullptr);
    for (QWidget* controle : CamposEmOrdem(sessao, painel)) {
        EXPECT_EQ(controle->parentWidget(), conteudo);
        EXPECT_TRUE(conteudo->rect().contains(controle->geometry()));
    }
}

TEST_F(CamposIndicesTest, RowsAndColumnsOfBothLayouts) {
    AbreCadastro();
    // Rows of the shown fields; the confirmation of CPF takes row 8.
    const std::vector<std::pair<const char*, int>> linhas = {{"NOME", 0}, {"TIPO", 1},  {"DOC", 2},   {"COR", 3},
                                                             {"COR2", 4}, {"CONTA", 5}, {"BANCO", 6}, {"CPF", 7},
                                                             {"DATA", 9}, {"RUIM", 10}};
    for (const char* layout : {"Top", "Left"}) {
        SCOPED_TRACE(layout);
        // Building again on the same fixture replaces the previous panel, so both layouts are
        // checked in one test.
        ASSERT_TRUE(Constroi(layout));
        const rLayoutPainel l = LayoutPainel(layout);
        // All labels share one width: the widest size hint, including the confirmation label. On
        // Left the boxes start that width plus 5 to the right of x = 10.
        int largura = 0;
        for (QLabel* rotulo : RotulosEmOrdem(sessao, painel))
            largura = std::max(largura, rotulo->sizeHint().width());
        largura = std::max(largura, Dupl().RotuloConfirmacao()->sizeHint().width());
        const int esquerda = l.Top ? 10 : 10 + largura + 5;
        for (const auto& [codigo, linha] : linhas) {
            SCOPED_TRACE(codigo);
            // Row r starts at y = Passo·r + 5. On Top the box sits DeslocamentoCaixa (15) lower
            // than its label, and on Left it sits on the same line.
            EXPECT_EQ(Rotulo(codigo)->geometry().topLeft(), QPoint(10, l.Passo * linha + 5));
            EXPECT_EQ(Rotulo(codigo)->width(), largura);
            EXPECT_EQ(Controle(codigo)->geometry().topLeft(),
                      QPoint(esquerda, l.Passo * linha + 5 + l.DeslocamentoCaixa));
            EXPECT_EQ(bool(Rotulo(codigo)->alignment() & Qt::AlignRight), !l.Top);
        }
        EXPECT_EQ(Dupl().RotuloConfirmacao()->geometry().topLeft(), QPoint(10, l.Passo * 8 + 5));
        EXPECT_EQ(Dupl().Confirmacao()->geometry().topLeft(), QPoint(esquerda, l.Passo * 8 + 5 + l.DeslocamentoCaixa));
    }
    // A list box is as wide as its widest item's text + 60.
    QComboBox* banco = Lista("BANCO");
    // The width is measured with the list box's own font.
    EXPECT_EQ(banco->width(), QFontMetrics(banco->font()).horizontalAdvance(QStringLiteral("Banco do Brasil")) + 60);
}

TEST_F(CamposIndicesTest, FirstFieldTakesTheFocusAndTheWindowIsEnabled) {
    // Focus can only be checked on an active window, hence the wait. The window is disabled
    // beforehand so the test can show that building enables it again.
    janela->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(janela.get()));
    janela->setEnabled(false);
    AbreCadastro();
    ASSERT_TRUE(Constroi());
    EXPECT_TRUE(janela->isEnabled());
    EXPECT_TRUE(Caixa("NOME")->hasFocus());
}

// Gives, for a field code, the text it should show and whether its control should be enabled.
struct Esperado {
    const char* codigo;
    const char* mostrado;
    bool habilitado;
};

// One scenario: whether a stored process is being edited, the kept values, the saved (code, value)
// pairs, the "CODE=value" parameters and the expected fields.
struct CasoInicial {
    const char* descricao;
    bool editando;
    std::vector<rIndexStickys> guardados;
    std::vector<std::pair<std::string, std::string>> gravados;
    Textos parametros;
    std::vector<Esperado> esperados;
};

TEST_F(CamposIndicesTest, InitialValuesFromKeptSavedAndStartValues) {
    // Kept values are applied only to a new process. Type and document codes become their names
    // (PJ → Pessoa Jurídica) and ISO dates show as dd/mm/yyyy. A saved value is found by its code
    // or by its name. COR2=Preto is not an item, so COR2 keeps "Azul" and stays free. CONTA= on an
    // optional list locks the first item.
    const CasoInicial casos[] = {
        {"valores guardados de um processo novo: códigos de tipo e documento, data convertida",
         false,
         {{4, "PJ"}, {5, "COMP"}, {11, "2011-03-04"}, {1, "Zé"}},
         {},
         {},
         {{"TIPO", "Pessoa Jurídica", true},
          {"DOC", "Comprovante", true},
          {"DATA", "04/03/2011", true},
          {"NOME", "", true}}},
        {"processo editado: valores gravados, guardados ignorados",
         true,
         {{11, "2011-03-04"}, {4, "PF"}},
         {{"NOME", "Maria"},
          {"TIPO", "PJ"},
          {"DOC", "COMP"},
          {"COR", "Verde"},
          {"DATA", "2020-01-31"},
          {"CPF", "52998224725"},
          {"CONTA", "Outra"}},
         {},
         {{"NOME", "Maria", true},
          {"TIPO", "Pessoa Jurídica", true},
          {"DOC", "Comprovante", true},
          {"COR", "Verde", true},
          {"DATA", "31/01/2020", true},
          {"CPF", "52998224725", true},
          {"CONTA", "Outra", true}}},
        {"valores gravados pelo nome continuam achados",
         true,
         {},
         {{"TIPO", "Pessoa Jurídica"}, {"DOC", "Comprovante"}},
         {},
         {{"TIPO", "Pessoa Jurídica", true}, {"DOC", "Comprovante", true}}},
        {"parâmetros preenchem e travam; fora da lista fica livre",
         false,
         {},
         {},
         {"NOME=João", "COR=Verde", "CONTA=", "COR2=Preto", "TIPO=PJ", "DOC=Comprovante"},
         {{"NOME", "João", false},
          {"COR", "Verde", false},
          {"CONTA", "Conta", false},
          {"COR2", "Azul", true},
          {"TIPO", "Pessoa Jurídica", false},
          {"DOC", "Comprovante", false},
          {"BANCO", "Banco do Brasil", true}}},
        {"parâmetro vazio deixa livre só o obrigatório que ficaria vazio",
         true,
         {},
         {{"CPF", "52998224725"}},
         {"NOME=", "CPF=", "DATA="},
         {{"NOME", "", true}, {"CPF", "52998224725", false}, {"DATA", "", false}}},
    };
    for (const CasoInicial& caso : casos) {
        SCOPED_TRACE(caso.descricao);
        // Reloading for each case resets the process. The saved indices are then rebuilt with only
        // a code and a value.
        AbreCadastro();
        sessao.EditandoProcesso = caso.editando;
        sessao.Sticks = rSticks{10, caso.guardados};
        sessao.ProcessoAtual.IndicesGravados.clear();
        for (const auto& [codigo, valor] : caso.gravados) {
            rIndice gravado;
            gravado.IndexCode = codigo;
            gravado.IndexValue = valor;
            sessao.ProcessoAtual.IndicesGravados.push_back(gravado);
        }
        sessao.Parametros = SeparaParametros(caso.parametros);
        ASSERT_TRUE(Constroi());
        for (const Esperado& e : caso.esperados) {
            EXPECT_EQ(Mostrado(e.codigo), e.mostrado) << e.codigo;
            EXPECT_EQ(Controle(e.codigo)->isEnabled(), e.habilitado) << e.codigo;
        }
        // The confirmation box starts with the same text as CPF, whichever source filled it.
        EXPECT_EQ(Dupl().Confirmacao()->text().toStdString(), Mostrado("CPF"));
    }
    // Parameters live in the fixture session, so they are emptied once the cases end.
    sessao.Parametros = SeparaParametros({});
}

TEST_F(CamposIndicesTest, CollectedCodesReselectTheSameItemsWhenEdited) {
    AbreCadastro();
    ASSERT_TRUE(Constroi());
    Caixa("NOME")->setText(QStringLiteral("Ana Lúcia"));
    Lista("TIPO")->setCurrentIndex(1);
    Lista("DOC")->setCurrentIndex(1);
    Lista("COR")->setCurrentIndex(2);
    Lista("CONTA")->setCurrentIndex(2);
    Lista("BANCO")->setCurrentIndex(1);
    Caixa("CPF")->setText(QStringLiteral("52998224725"));
    Caixa("DATA")->setText(QStringLiteral("31/12/2023"));
    // Edit boxes give their text as typed, dates included. Type and document lists give codes (PJ,
    // COMP) and other lists give item text. ORIG and LOC receive the source and location codes,
    // and RUIM, with no items, gives "".
    ColetaValoresIndices(station.Estacao(), sessao, sessao, painel);
    const std::vector<std::pair<std::string, std::string>> esperados = {
        {"NOME", "Ana Lúcia"}, {"ORIG", "SRC1"},       {"LOC", "LOC9"},        {"TIPO", "PJ"},
        {"DOC", "COMP"},       {"COR", "Vermelho"},    {"COR2", "Azul"},       {"CONTA", "Outra"},
        {"BANCO", "A;B"},      {"CPF", "52998224725"}, {"DATA", "31/12/2023"}, {"RUIM", ""}};
    for (const auto& [codigo, valor] : esperados)
        EXPECT_EQ(Campo(codigo).IndexValue, valor) << codigo;

    // The process is stored (dates as ISO) and opened again for editing: the same items come back, and
    // concluding again stores the same values.
    sessao.ProcessoAtual.IndicesGravados = sessao.ProcessoAtual.Indices;
    for (rIndice& gravado : sessao.ProcessoAtual.IndicesGravados)
        if (gravado.IndexCode == "DATA")
            gravado.IndexValue = "2023-12-31";
    sessao.EditandoProcesso = true;
    ASSERT_TRUE(Constroi());
    EXPECT_EQ(Mostrado("TIPO"), "Pessoa Jurídica");
    EXPECT_EQ(Mostrado("DOC"), "Comprovante");
    EXPECT_EQ(Mostrado("BANCO"), "A;B");
    ColetaValoresIndices(station.Estacao(), sessao, sessao, painel);
    for (const auto& [codigo, valor] : esperados)
        EXPECT_EQ(Campo(codigo).IndexValue, valor) << codigo;
}

TEST(ColetaValores, TextsAsTypedCodesOfDocumentsAndTypes) {
    // Types and document types each pair a shown name with a code. Collection stores the code of
    // the chosen name.
    const ATypes tipos = {{1, "Pessoa Física", "PF"}, {2, "Pessoa Jurídica", "PJ"}};
    const aDocTypes documentos = {{"RG", "RG"}, {"Comprovante", "COMP"}};
    auto campo = [](const char* codigo, int numControle, bool ativo, bool doc, bool tipo, const char* regras = "") {
        rIndice c;
        c.IndexCode = codigo;
        c.NumControle = numControle;
        // IndexId is NumControle + 1, so the screen values below are keyed 1 to 6 for controls 0
        // to 5.
        c.IndexId = numControle + 1;
        c.Ativo = ativo;
        c.IsDocType = doc;
        c.IsTypeIndex = tipo;
        c.FormatType = regras;
        c.IndexValue = "antigo";
        return c;
    };
    aIndices campos = {campo("TX", 0, true, false, false),
                       campo("LS", 1, true, false, false),
                       campo("DOC", 2, true, true, false),
                       campo("DOCNADA", 3, true, true, false),
                       campo("TIPO", 4, true, false, true),
                       campo("TIPONADA", 5, true, false, true),
                       campo("FORA", 9, true, false, false),
                       campo("OCULTO", 0, false, false, false),
                       campo("SRC", 0, false, false, false, "SOURCECODE"),
                       campo("LOCAL", 0, false, false, false, "LOCATIONCODE")};
    // FORA (IndexId 10) has no screen value, so it keeps "antigo". OCULTO shares IndexId 1 with TX
    // but is inactive, so it also keeps "antigo". Blanks in " Ana  " are kept, not trimmed.
    const std::map<int, rValorTela> telas = {{1, {true, false, " Ana  ", -1}},        {2, {true, true, "Verde", 1}},
                                             {3, {true, true, "Comprovante", 1}},     {4, {true, true, "", -1}},
                                             {5, {true, true, "Pessoa Jurídica", 1}}, {6, {true, true, "", -1}}};
    ColetaValores(campos, telas, tipos, documentos);
    // Inactive fields whose rule is SOURCECODE or LOCATIONCODE are filled from the codes passed
    // in.
    PreencheSourceCode(campos, "SRC1");
    PreencheLocationCode(campos, "LOC9");
    const Textos esperados = {" Ana  ", "Verde", "COMP", "", "PJ", "", "antigo", "antigo", "SRC1", "LOC9"};
    for (size_t i = 0; i < campos.size(); ++i)
        EXPECT_EQ(campos[i].IndexValue, esperados[i]) << campos[i].IndexCode;

    // A hidden type field (no type on the panel) still starts from the first type when there is one.
    aIndices oculto = {campo("TIPO", 0, false, false, true)};
    // With no screen values at all, the hidden type field still takes the first type's code, PF.
    ColetaValores(oculto, {}, tipos, documentos);
    EXPECT_EQ(oculto[0].IndexValue, "PF");
}

TEST_F(CamposIndicesTest, HiddenTypeFieldWhenTheSourceHasNoTypes) {
    // Without AbreCadastro the session carries this class and source 2, whose source has no types.
    // TIPO is then hidden, DOC takes control number 1, and the panel has nine controls.
    sessao.ProcessoAtual.Classe = {10, "Cadastro", "FD", "CAD", 1, 0, 0, "TIPO"};
    sessao.ProcessoAtual.SourceId = 2;
    ASSERT_TRUE(Constroi());
    EXPECT_FALSE(Campo("TIPO").Ativo);
    EXPECT_EQ(Campo("TIPO").NumControle, 1);
    EXPECT_EQ(Campo("DOC").NumControle, 1);
    EXPECT_EQ(painel.Campos().size(), 9u);
}

TEST_F(CamposIndicesTest, CharacterCountsAreCharactersNotBytes) {
    AbreCadastro();
    sessao.EditandoProcesso = true;
    rIndice longo;
    longo.IndexCode = "CPF";
    longo.IndexValue = "529.982.247-25";
    sessao.ProcessoAtual.IndicesGravados = {longo};
    ASSERT_TRUE(Constroi());
    // Eighteen characters are typed into NOME, whose limit is 10. The limit counts characters, so
    // "Conceição " is kept: 10 characters, but 12 UTF-8 bytes because ç and ã take two bytes each.
    Digita(Caixa("NOME"), QStringLiteral("Conceição da Silva"));
    ColetaValoresIndices(station.Estacao(), sessao, sessao, painel);
    EXPECT_EQ(Campo("NOME").IndexValue, "Conceição ");
    EXPECT_EQ(Utf8Length(Campo("NOME").IndexValue), 10u);
    // A saved value longer than its field is shown whole, not cut where nobody sees it.
    EXPECT_EQ(Mostrado("CPF"), "529.982.247-25");
}

TEST_F(CamposIndicesTest, FailedBuildFreesEveryControlOnce) {
    AbreCadastro();
    ASSERT_TRUE(Constroi());
    const std::vector<QWidget*> campos = CamposEmOrdem(sessao, painel);
    // QPointer becomes null when its widget is deleted, which proves each old control was freed.
    std::vector<QPointer<QWidget>> anteriores(campos.begin(), campos.end());
    // The list of COR (the fourth control) can no longer be read: the build fails and the panel is emptied.
    ExecutaSql(station.Db(), "drop table Listas");
    avisos.mensagens.clear();
    EXPECT_FALSE(Constroi());
    ASSERT_EQ(avisos.mensagens.size(), 1u);
    const std::string& mensagem = avisos.mensagens[0];
    // The single warning starts with the program version, the station number and "Falha ao criar
    // formulário", then carries the database error text, which names Listas.
    EXPECT_EQ(
        mensagem.rfind("V." + station.Estacao().VersaoPrograma + " - Estação: 7\rFalha ao criar formulário\rErro: ", 0),
        0u)
        << mensagem;
    EXPECT_NE(mensagem.find("Listas"), std::string::npos) << mensagem;
    EXPECT_TRUE(painel.Campos().empty());
    for (const QPointer<QWidget>& controle : anteriores)
        EXPECT_TRUE(controle.isNull());
    EXPECT_TRUE(area->widget()->findChildren<QWidget*>().isEmpty());

    // Controls their window destroyed first are not freed again.
    ExecutaSql(station.Db(), "create table Listas (ListId int, ListValue char(255), ListOrder int, Ativo int)");
    ASSERT_TRUE(Constroi());
    // The panel's child widgets are deleted first. LimpaCamposIndices must then empty its records
    // without deleting those widgets a second time.
    qDeleteAll(painel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    painel.LimpaCamposIndices();
    EXPECT_TRUE(painel.Campos().empty());
}

TEST_F(CamposIndicesTest, NothingRunsBetweenFieldsWhileThePanelIsBuilt) {
    AbreCadastro();
    bool limpou = false;
    // A click or timer queued before the build (here one that would clear the panel) waits for it.
    QTimer::singleShot(0, janela.get(), [&] {
        painel.LimpaCamposIndices();
        limpou = true;
    });
    ASSERT_TRUE(Constroi());
    EXPECT_FALSE(limpou);
    EXPECT_EQ(painel.Campos().size(), 10u);
    EXPECT_EQ(sessao.ProcessoAtual.Indices.size(), 12u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(limpou);
    EXPECT_TRUE(painel.Campos().empty());
}

// On a shown window the panel is built out of sight and shown once: no control appears on screen (a round trip
// to the display each) while the rest of the panel is still being made, and the fields read in their places.
TEST_F(CamposIndicesTest, PanelIsShownOnceWhole) {
    AbreCadastro();
    ASSERT_TRUE(Constroi());
    QWidget* conteudo = area->widget();
    ASSERT_TRUE(conteudo && conteudo->isVisible());
    struct Contagem : QObject {
        QWidget* conteudo;
        std::vector<int> irmaos; // controls already in the panel at each control's Show
        // The filter sees every object's events because it is installed on the application. It
        // returns false so each event still reaches its target.
        bool eventFilter(QObject* objeto, QEvent* evento) override {
            // It records the content widget's child count at each direct child's Show event. If
            // every count equals the final total, nothing was shown before the last control
            // existed.
            if (evento->type() == QEvent::Show && objeto->parent() == conteudo)
                irmaos.push_back(static_cast<int>(conteudo->children().size()));
            return false;
        }
    } contagem;
    contagem.conteudo = conteudo;
    QCoreApplication::instance()->installEventFilter(&contagem);
    ASSERT_TRUE(Constroi());
    // The filter is removed straight after the build so that it counts only that build.
    QCoreApplication::instance()->removeEventFilter(&contagem);
    const int total = static_cast<int>(conteudo->children().size());
    ASSERT_FALSE(contagem.irmaos.empty());
    for (int irmaos : contagem.irmaos)
        EXPECT_EQ(irmaos, total);
    for (QWidget* campo : CamposEmOrdem(sessao, painel))
        EXPECT_TRUE(campo->isVisible());
    // The focus is checked on the application or, when the window is not active, on the window's
    // own focus widget.
    EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget() : janela->focusWidget(),
              PrimeiroCampo(sessao, painel));
}

// The controls Enter visits: each enabled field row by row, a confirmation box right after its field.
std::vector<QWidget*> OrdemDoEnter(const TSessaoCaptura& sessao, const TPainelIndices& painel) {
    std::vector<QWidget*> ordem;
    // A confirmation box is listed whenever it exists, even when its field is disabled and so
    // skipped.
    for (const rControlesCampo& c : ControlesEmOrdem(sessao, painel)) {
        if (c.Campo()->isEnabled())
            ordem.push_back(c.Campo());
        if (c.Confirmacao())
            ordem.push_back(c.Confirmacao());
    }
    return ordem;
}

TEST_F(CamposIndicesTest, EnterWalksTheFieldsAndLeavesTheLastToTheWindow) {
    AbreCadastro();
    ASSERT_TRUE(Constroi());
    janela->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(janela.get()));
    // A disabled field is passed over, as Tab passes over it.
    CamposEmOrdem(sessao, painel).at(2)->setEnabled(false);
    const std::vector<QWidget*> ordem = OrdemDoEnter(sessao, painel);
    ASSERT_GT(ordem.size(), 3u);
    QSignalSpy ultimo(&painel, &TPainelIndices::EnterUltimoCampo);
    ordem.front()->setFocus();
    for (size_t i = 1; i < ordem.size(); ++i) {
        // Return (odd steps) and Enter (even steps) alternate, so both keys are shown to advance
        // the focus without emitting EnterUltimoCampo.
        QTest::keyClick(QApplication::focusWidget(), i % 2 ? Qt::Key_Return : Qt::Key_Enter);
        ASSERT_EQ(QApplication::focusWidget(), ordem[i]) << "Enter " << i;
        EXPECT_EQ(ultimo.count(), 0);
    }
    // Enter on the last control emits EnterUltimoCampo once and leaves the focus where it was.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(ultimo.count(), 1);
    // Moving on from the last field is the window's: here nothing takes the focus from it.
    EXPECT_EQ(QApplication::focusWidget(), ordem.back());
    // Other keys are the field's own.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(ultimo.count(), 1);
}

TEST_F(CamposIndicesTest, AjustaLarguraPaineisFitsTheFieldsAndKeepsRoomForImages) {
    AbreCadastro();
    ASSERT_TRUE(Constroi());
    QWidget selecao(janela.get()), indices(janela.get());
    selecao.resize(400, 100);
    indices.resize(50, 100);
    QComboBox sources(&selecao), processos(&selecao);
    sources.setFixedWidth(390);
    processos.setFixedWidth(100);
    int maior = 0;
    for (QWidget* controle : CamposEmOrdem(sessao, painel))
        maior = std::max(maior, controle->width());
    for (QLabel* rotulo : RotulosEmOrdem(sessao, painel))
        maior = std::max(maior, rotulo->width());

    painel.DefineSairDoSistema(true);
    // With SairDoSistema set, or with the second argument false, the index panel keeps its 50
    // width.
    AjustaLarguraPaineis(painel, true, janela.get(), &indices, &selecao, &sources, &processos);
    EXPECT_EQ(indices.width(), 50);
    painel.DefineSairDoSistema(false);
    AjustaLarguraPaineis(painel, false, janela.get(), &indices, &selecao, &sources, &processos);
    EXPECT_EQ(indices.width(), 50);

    janela->resize(700, 600);
    AjustaLarguraPaineis(painel, true, janela.get(), &indices, &selecao, &sources, &processos);
    // Now the index panel is 20 wider than the widest control or label.
    EXPECT_EQ(indices.width(), maior + 20);
    // The selection panel gets 700 − indices − 280, floored at 0. For example, if the widest is
    // 300, that gives 700 − 320 − 280 = 100.
    const int selecaoEsperada = std::max(0, 700 - (maior + 20) - 280);
    ASSERT_LT(selecaoEsperada, 400);
    EXPECT_EQ(selecao.width(), selecaoEsperada);
    // The fixed 390-wide sources list is cut to the selection width less 15, which is 85 in that
    // example.
    EXPECT_EQ(sources.width(), selecaoEsperada - 15);
    // The process list keeps its 100 unless 100 + 20 exceeds the selection width. In the example
    // 120 > 100, so it becomes 85.
    EXPECT_EQ(processos.width(), 100 + 20 > selecaoEsperada ? selecaoEsperada - 15 : 100);
}

} // namespace
