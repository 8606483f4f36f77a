// Start-up work of a station (open, create, upgrade, verify the tables) on a database of 100,000 processes
// with 10 index values and 3 pages each, against the sqlite3 shell's PRAGMA integrity_check of the same file.
//
//   StartupBench [folder] [rounds] [times]      (defaults: a new folder under the system temporary folder,
//                                                removed at the end ("-" names it too); 5 rounds; each side run once
//                                                a round, interleaved; a round prints each side's median)
//
// The database is filled by a child run of this program ("--cria folder"); each measured start-up is a child
// run too ("--inicia folder"), so that it begins in a fresh process, as a station's and the shell's do. Rounds in
// turn; each start-up and the check that runs next to it share one processor.

#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTabelas.h"
#include "foundation/UTrace.h"
#include "foundation/UVerificaTabelas.h"
#include "foundation/Udb.h"
#include "platform/UMemoria.h"

#include "Processos.h"
#include "Rodadas.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using bench::Clock;
using bench::Segundos;

namespace {

const int Processos = 100000;
const int IndicesPorProcesso = 10;
const int PaginasPorProcesso = 3;
const int Rodadas = 5;

void Preenche(Database& db) {
    Transaction t(db);
    Query proc(db), indice(db), pagina(db);
    proc.Add("insert into CaptureProcs (CaptureProcId, ProcId, Version, Status, LoteId, UserName, DataHora, "
             "ProtocoloId, ErrorCount, ErrorDesc, Hora, OnSave) values (:Id, 10, '', 4, :Lote, 'operador', "
             ":DataHora, 0, 0, 'Envio Dados', '10:00:00', 0)");
    indice.Add("insert into CaptureProcsIndexValues (ProcId, CaptureProcId, IndexId, IndexValue, IndexCode) "
               "values (10, :Id, :IndexId, :Valor, :Codigo)");
    pagina.Add("insert into CaptureProcsImages (ProcId, CaptureProcId, DocId, PageNum, ImageFileName, DocType, "
               "DocCode, IsFoto, IsFile) values (10, :Id, 3, :Pagina, :Arquivo, 1, 'RG', 0, 0)");
    for (int id = 1; id <= Processos; ++id) {
        proc.Bind("Id", id);
        proc.Bind("Lote", 500000 + id);
        proc.Bind("DataHora", "2024-05-" + std::to_string(1 + id % 28) + " 10:00:00");
        proc.ExecSQL();
        indice.Bind("Id", id);
        for (int i = 1; i <= IndicesPorProcesso; ++i) {
            indice.Bind("IndexId", i);
            indice.Bind("Valor", "valor do índice " + std::to_string(i) + " do processo " + std::to_string(id));
            indice.Bind("Codigo", "IDX" + std::to_string(i));
            indice.ExecSQL();
        }
        pagina.Bind("Id", id);
        for (int p = 1; p <= PaginasPorProcesso; ++p) {
            char nome[40];
            std::snprintf(nome, sizeof nome, "003001%06d%02d.jpg", id % 1000000, p);
            pagina.Bind("Pagina", p);
            pagina.Bind("Arquivo", std::string(nome));
            pagina.ExecSQL();
        }
    }
    t.Commit();
}

bool Inicializa(TEstacao& e, const std::string& privado) {
    return OpenDatabase(e, e.DB, privado, false).Ok() && CreateMissingTables(e, e.DB).Ok() &&
           UpgradeTables(e, e.DB).Ok() && VerifyTables(e.DB).Ok() && CheckIndexValuesTable(e, e.DB).Ok();
}

void Prepara(TEstacao& e, const std::string& base) {
    fs::create_directories(base + "executaveis");
    fs::create_directories(base + "db");
    fs::create_directories(base + "TmpCapture");
    e.Config.Diretorio = base;
    e.Config.ConfDb = "PATH=" + base + "db";
}

int Cria(const std::string& base) {
    TEstacao e;
    const TraceDoPrograma trace(e.Config);
    Prepara(e, base);
    if (!OpenDatabase(e, e.DB, base + "TmpCapture", false).Ok()) {
        std::fprintf(stderr, "o banco de dados não abriu; veja %sexecutaveis/trace.log\n", base.c_str());
        return 1;
    }
    const auto inicio = Clock::now();
    Preenche(e.DB);
    std::fprintf(stderr, "banco criado: %d processos, %d índices e %d páginas cada, em %.1f s\n", Processos,
                 IndicesPorProcesso, PaginasPorProcesso, Segundos(Clock::now() - inicio));
    return 0;
}

// Reads the database through, so that each measured run finds it in the page cache: the machine's other work evicts
// parts of a file of a hundred megabytes between runs, and the side that ran next would read them from the disk.
void NaMemoria(const std::string& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    std::vector<char> bloco(1 << 20);
    while (entrada.read(bloco.data(), static_cast<std::streamsize>(bloco.size())))
        ;
}

// Runs the program once on that processor and adds its wall time to tempos; false when it failed.
bool Mede(const std::vector<std::string>& argumentos, int processador, std::vector<double>& tempos) {
    bench::rTempos t;
    if (!bench::Executa(argumentos, t, true, 0, processador))
        return false;
    tempos.push_back(t.Parede);
    return true;
}

} // namespace

int Inicia(const std::string& base) {
    TEstacao e;
    const TraceDoPrograma trace(e.Config);
    Prepara(e, base);
    if (Inicializa(e, base + "TmpCapture"))
        return 0;
    std::fprintf(stderr, "a inicialização falhou; veja %sexecutaveis/trace.log\n", base.c_str());
    return 1;
}

int main(int argc, char** argv) {
    RetemMemoriaLiberada(); // as the station's program does
    if (argc == 3 && std::string(argv[1]) == "--cria")
        return Cria(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--inicia")
        return Inicia(argv[2]);
    const bool temporaria = argc < 2 || std::string(argv[1]) == "-";
    const int rodadas = argc > 2 ? std::max(1, std::atoi(argv[2])) : Rodadas;
    const int vezes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    std::string base = temporaria ? (fs::temp_directory_path() / "startup-bench-XXXXXX").string() : argv[1];
    if (temporaria && !mkdtemp(base.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    base += "/";
    TEstacao e;
    Prepara(e, base);
    const std::string arquivo = base + "db/" + Database::FileName;
    bench::rTempos criacao;
    if (!fs::exists(arquivo) && !bench::Executa({argv[0], "--cria", base}, criacao))
        return 1;
    std::fprintf(stderr, "arquivo: %s (%.1f MB)\n", arquivo.c_str(), static_cast<double>(fs::file_size(arquivo)) / 1e6);

    bench::ImprimePar("inicio", "inicialização, " + std::to_string(Processos) + " processos",
                      "sqlite3 PRAGMA integrity_check", "razão <= 1.2", "s");
    const bool feito = bench::ExecutaRodadas(rodadas, [&](bool referenciaPrimeiro, bool imprime) {
        std::vector<double> estacao, shell;
        for (int vez = 0; vez < vezes; ++vez) {
            // Each start-up and the check beside it on one processor, the one this program was given just before: a
            // run gains or loses a third by where the scheduler puts it.
            const int processador = bench::ProcessadorAtual();
            if (!bench::NaOrdem(
                    referenciaPrimeiro != (vez % 2 == 1),
                    [&] {
                        NaMemoria(arquivo);
                        return Mede({argv[0], "--inicia", base}, processador, estacao);
                    },
                    [&] {
                        NaMemoria(arquivo);
                        return Mede({"sqlite3", arquivo, "PRAGMA integrity_check"}, processador, shell);
                    })) {
                std::fprintf(stderr, "a inicialização ou o sqlite3 falhou\n");
                return false;
            }
        }
        // The pair of the median ratio: a run that the machine's load held for a moment, or a processor that turned
        // slow for a pair, does not move the round.
        if (imprime) {
            const bench::rParDeExecucoes par = bench::ParMediano(estacao, shell);
            bench::ImprimeRodada("inicio", par.Medida, par.Referencia);
        }
        return true;
    });
    if (!feito)
        return 1;
    if (temporaria)
        fs::remove_all(base);
    return 0;
}
