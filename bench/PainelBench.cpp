// Building the index panel of a class with 300 fields, one of them a list of 5,000 values, until the first
// field takes input (the panel built, the window's pending events handled, the first field focused). Each round
// is the first build of a new program, as the operator meets it after choosing the class.
//
//   PainelBench [rounds]      (default 5; a temporary station under the system temporary folder)
//   PainelBench --rodada <station folder>      one round: prints its RODADA line
//
// Runs on the display the environment names (bench/rodar/PainelBench starts an Xvfb of its own), or under the
// offscreen platform when there is none. Goal: under 100 ms.

#include "capture/UClasses.h"
#include "capture/USessaoCaptura.h"
#include "capture/UTipos.h"
#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "foundation/Udb.h"
#include "platform/UMemoria.h"
#include "station/UCamposIndices.h"
#include "station/UPainelProcesso.h"
#include "tests/SessaoCapturaTeste.h"

#include "Processos.h"
#include "Rodadas.h"
#include "Sql.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const int Campos = 300;
const int ValoresLista = 5000;

using bench::Executa;

// Class 1 of source 1: text fields, dates, a type field, a document field, short fixed lists, double keying,
// two hidden code fields and, as field 30, the list 9 of 5,000 values.
void Preenche(Database& db) {
    Transaction t(db);
    Executa(db, "insert into ProcDef (ProcID, ProcName, Code, Ativo, ProcType, Digitaliza, RequireFoto, Protocolo, "
                "TypeIndexCode) values (1, 'Abertura de conta', 'ABC', 1, 'FD', 1, 0, 0, 'F3')");
    Executa(db, "insert into Sources (SourceId, SourceName, SourceCode, Ativo) values (1, 'Agência', 'AG1', 1)");
    Executa(db, "insert into TypeDef (TypeId, TypeName, TypeCode, Ativo) values (1, 'Pessoa Física', 'PF', 1), "
                "(2, 'Pessoa Jurídica', 'PJ', 1)");
    Executa(db, "insert into SourcesProcsTypes (SourceId, ProcId, TypeId, Ativo) values (1, 1, 1, 1), (1, 1, 2, 1)");
    Executa(db, "insert into DocDef (Ativo, DocId, DocName, CODE) values (1, 1, 'RG', 'RG'), (1, 2, 'CPF', 'CPFD'), "
                "(1, 3, 'Comprovante de residência', 'RES')");
    Executa(db, "insert into ProcDocDef (Ativo, ProcId, DocId, IsRequire, IsOverriable, DocOrder) values "
                "(1, 1, 1, 1, 0, 1), (1, 1, 2, 1, 0, 2), (1, 1, 3, 0, 0, 3)");
    Query lista(db);
    lista.Add("insert into Listas (ListId, ListValue, ListOrder, Ativo) values (9, :Valor, :Ordem, 1)");
    for (int i = 1; i <= ValoresLista; ++i) {
        lista.Bind("Valor", "Município número " + std::to_string(i));
        lista.Bind("Ordem", i);
        lista.ExecSQL();
    }
    Query indice(db), processo(db);
    indice.Add("insert into IndexDef (IndexID, IndexName, IndexSize, CODE, Type, Ativo) values "
               "(:Id, :Nome, 40, :Codigo, :Tipo, 1)");
    processo.Add("insert into ProcIndexDef (Ativo, ProcId, IndexId, IsRequire, IndexOrder, IsSticky, FormatType, "
                 "ListBoxId) values (1, 1, :Id, :Obrigatorio, :Id, :Sticky, :Regras, :Lista)");
    for (int i = 1; i <= Campos; ++i) {
        std::string regras;
        int listaId = 0;
        std::string tipo = i % 7 == 0 ? "DT" : (i % 5 == 0 ? "NU" : "TX");
        if (i == 1)
            regras = "SOURCECODE";
        else if (i == 2)
            regras = "LOCATIONCODE";
        else if (i == 4)
            regras = "DOCTYPE";
        else if (i == 30)
            listaId = 9;
        else if (i % 10 == 6)
            regras = "LISTVAL(Sim;Não;\"Não se aplica\")";
        else if (i % 10 == 8)
            regras = "CPF|DUPLDIG";
        indice.Bind("Id", i);
        indice.Bind("Nome", "Campo de índice " + std::to_string(i));
        indice.Bind("Codigo", "F" + std::to_string(i));
        indice.Bind("Tipo", tipo);
        indice.ExecSQL();
        processo.Bind("Id", i);
        processo.Bind("Obrigatorio", i % 3 == 0 ? 1 : 0);
        processo.Bind("Sticky", i % 4 == 0 ? 1 : 0);
        processo.Bind("Regras", regras);
        processo.Bind("Lista", listaId);
        processo.ExecSQL();
    }
    t.Commit();
}

double Milissegundos(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void PreparaEstacao(TEstacao& estacao, const std::string& base) {
    estacao.Config.Diretorio = base;
    estacao.Config.ConfDb = "PATH=" + base + "db";
}

// One program's first build of the panel, then a few more for the trace of what repeated builds cost.
int Rodada(int argc, char** argv, const std::string& base) {
    TEstacao estacao;
    const TraceDoPrograma trace(estacao.Config);
    PreparaEstacao(estacao, base);
    if (!OpenDatabase(estacao, estacao.DB, base + "TmpCapture", false).Ok()) {
        std::fprintf(stderr, "o banco de dados não abriu; veja %sexecutaveis/trace.log\n", base.c_str());
        return 1;
    }
    // A capture window as the operator has it before choosing the class: source and class lists loaded.
    QApplication app(argc, argv);
    QWidget janela;
    janela.resize(1000, 700);
    TSessaoCaptura sessao;
    auto* sources = new QComboBox(&janela);
    auto* processos = new QComboBox(&janela);
    sources->move(10, 10);
    processos->move(10, 50);
    auto* area = new QScrollArea(&janela);
    area->setGeometry(250, 0, 500, 700);
    auto& painel = *new TPainelIndices(area);
    CarregaSources(sessao, estacao.DB);
    CarregaComboSources(sessao, sources);
    CarregaClasses(sessao, estacao.DB, 1);
    CarregaComboProcessos(sessao, processos);
    janela.show();
    janela.activateWindow();
    QApplication::processEvents();

    sessao.ProcessoAtual.Classe = {1, "Abertura de conta", "FD", "ABC", 1, 0, 0, "F3"};
    sessao.ProcessoAtual.SourceId = 1;
    sessao.ProcessoAtual.SourceCode = "AG1";

    std::vector<double> tempos;
    for (int r = 0; r < 5; ++r) {
        const auto inicio = Clock::now();
        const bool construido = painel.CriaCamposIndices(estacao, sessao, sessao, &janela, "Top");
        QApplication::processEvents();
        const auto fim = Clock::now();
        if (!construido || painel.Campos().empty() || !PrimeiroCampo(sessao, painel)->hasFocus()) {
            std::fprintf(stderr, "o painel não ficou pronto (construção %d)\n", r + 1);
            return 1;
        }
        tempos.push_back(Milissegundos(fim - inicio));
    }
    bench::ImprimeRodada("painel", tempos.front());
    std::fprintf(stderr,
                 "painel de %d campos (%zu controles, lista de %d valores): primeira %.1f ms, seguintes %.1f ms\n",
                 Campos, painel.Campos().size(), ValoresLista, tempos.front(),
                 bench::Mediana({tempos.begin() + 1, tempos.end()}));
    painel.LimpaCamposIndices();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    RetemMemoriaLiberada(); // as the station's program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::string(argv[1]) == "--rodada")
        return Rodada(argc, argv, argv[2]);
    const int rodadas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::string base = (fs::temp_directory_path() / "painel-bench-XXXXXX").string();
    if (!mkdtemp(base.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    base += "/";
    fs::create_directories(base + "executaveis");
    fs::create_directories(base + "db");
    fs::create_directories(base + "TmpCapture");
    {
        TEstacao estacao;
        const TraceDoPrograma trace(estacao.Config);
        PreparaEstacao(estacao, base);
        if (!OpenDatabase(estacao, estacao.DB, base + "TmpCapture", false).Ok()) {
            std::fprintf(stderr, "o banco de dados não abriu; veja %sexecutaveis/trace.log\n", base.c_str());
            fs::remove_all(base);
            return 1;
        }
        Preenche(estacao.DB);
    }
    bench::ImprimePar("painel", "painel de " + std::to_string(Campos) + " campos, primeira construção", "-",
                      "valor < 100", "ms");
    int resultado = 0;
    for (int r = 0; r < rodadas && resultado == 0; ++r) {
        bench::rTempos tempos;
        resultado = bench::Executa({argv[0], "--rodada", base}, tempos) ? 0 : 1;
    }
    fs::remove_all(base);
    return resultado;
}
