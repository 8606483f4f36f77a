// The whole definition synchronisation (SincronizaDefinicoes: eleven service calls to the loopback capture
// server running in a child process, then the writes and the final pass) of 200 classes of 30 fields, 50 lists
// of 1,000 values and 5,000 users, against a bulk insert of the very rows it wrote through the plain SQLite C API.
// Measured with the server's replies already built (the station's own cost), with tracing on, and with the
// server building every reply of about 14 MB of XML while the station waits; the sides take turns going first.
//
//   SincronizaBench [rounds] [times]      (defaults 5 and 1: each side run once a round)
//   SincronizaBench --servidor    (the child: prints its address, then "edita" on standard input makes a new
//                                  version of the data set; ends at the end of its input)

#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTabelas.h"
#include "foundation/UTrace.h"
#include "foundation/Udb.h"
#include "platform/UMemoria.h"
#include "server/CaptureTestServer.h"
#include "serverlink/USincronize.h"
#include "serverlink/USoapTransport.h"

#include "InsercaoCApi.h"
#include "Rodadas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace fs = std::filesystem;
using bench::Clock;
using bench::Mediana;
using bench::Segundos;
using bench::Valor;

namespace {

const int Classes = 200;
const int CamposPorClasse = 30;
const int Listas = 50;
const int ValoresPorLista = 1000;
const int Usuarios = 5000;

const char* const Tabelas[] = {"ProcDef", "IndexDef", "DocDef",  "ProcDocDef", "ProcIndexDef",     "ProcCheckItens",
                               "Listas",  "users",    "Sources", "TypeDef",    "SourcesProcsTypes"};

std::string N(int n) {
    return std::to_string(n);
}

CaptureData Dados() {
    CaptureData d;
    for (int doc = 1; doc <= 20; ++doc)
        d.Documents.push_back({doc, "DOC" + N(doc), "Documento número " + N(doc), 0, false, false});
    for (int c = 1; c <= 10; ++c)
        d.CheckItems.push_back({c, "CHK" + N(c), "Item de conferência " + N(c), 0, false, false});
    for (int c = 1; c <= Classes; ++c) {
        ZRWSClass28 classe;
        classe.ClassID = c;
        classe.ClassCode = "CL" + N(c);
        classe.ClassName = "Classe de processo número " + N(c);
        classe.ClassType = c % 2 ? "FD" : "DC";
        classe.IsCapture = true;
        classe.HasImageCapture = true;
        classe.HasDeliveryProtocol = c % 3 == 0;
        classe.DeliveryProtocolConfirmIndexCode = c % 3 == 0 ? "CAMPO" + N(c) + "_1" : "";
        classe.TypeIndexCode = "CAMPO" + N(c) + "_2";
        for (int f = 1; f <= CamposPorClasse; ++f) {
            ZRWSIndex26 campo;
            campo.IndexID = (c - 1) * CamposPorClasse + f;
            campo.IndexDataType = f % 5 == 0 ? "DT" : "TX";
            campo.IndexCode = "CAMPO" + N(c) + "_" + N(f);
            campo.IndexName = "Campo " + N(f) + " da classe " + N(c);
            campo.IndexSize = 40;
            campo.IndexFormatMask = f == 1 ? "CPFCNPJ|DUPLDIG" : "";
            campo.IsRequired = f <= 3;
            campo.ListBoxID = f % 10 == 0 ? 1 + (c + f) % Listas : 0;
            d.Indexes.push_back(campo);
            campo.IndexOrder = f;
            classe.Indices.push_back(campo);
        }
        for (int k = 0; k < 5; ++k) {
            ZRWSDocType doc = d.Documents[static_cast<size_t>((c + k) % 20)];
            doc.Order = k + 1;
            doc.IsRequired = k == 0;
            doc.IsOverridable = k != 0;
            classe.DocTypes.push_back(doc);
        }
        for (int k = 0; k < 3; ++k) {
            ZRWSCheckItem item = d.CheckItems[static_cast<size_t>((c + k) % 10)];
            item.Order = k + 1;
            item.IsRequired = k == 0;
            classe.CheckItems.push_back(item);
        }
        d.Classes.push_back(std::move(classe));
    }
    for (int l = 1; l <= Listas; ++l) {
        ZRWSListBox lista;
        lista.ListBoxID = l;
        lista.ListBoxName = "Lista " + N(l);
        for (int v = 1; v <= ValoresPorLista; ++v)
            lista.ListBoxItems.push_back({v, "Valor " + N(v) + " da lista " + N(l)});
        d.Lists.push_back(std::move(lista));
    }
    d.Users.push_back({1, "operador", "senha123"});
    for (int u = 2; u <= Usuarios; ++u)
        d.Users.push_back({u, "usuario" + N(u), "senha" + N(u)});
    for (int s = 1; s <= 10; ++s) {
        d.Sources.push_back({s, "AG" + N(s), "Agência " + N(s)});
        d.Types.push_back({s, "T" + N(s), "Tipo " + N(s)});
    }
    for (int c = 1; c <= Classes; ++c)
        d.SourceClassTypes.push_back({1 + c % 10, c, 1 + c % 10});
    return d;
}

// The rows of one table as the synchronisation left them, typed as their columns are declared.
struct Tabela {
    std::string nome;
    std::vector<DbColumn> colunas;
    std::vector<std::vector<Valor>> linhas;
};

std::vector<Tabela> LeTabelas(Database& db) {
    std::vector<Tabela> todas;
    for (const char* nome : Tabelas) {
        Tabela t{nome, db.Columns(nome), {}};
        Query q(db);
        q.Add(std::string("select * from ") + nome);
        q.Open();
        while (q.Next()) {
            std::vector<Valor> linha;
            for (const auto& c : t.colunas) {
                if (q.IsNull(c.Name))
                    linha.emplace_back(nullptr);
                else if (c.Type == "int")
                    linha.emplace_back(q.Int64(c.Name));
                else
                    linha.emplace_back(q.Text(c.Name));
            }
            t.linhas.push_back(std::move(linha));
        }
        todas.push_back(std::move(t));
    }
    return todas;
}

// On the reference's connection, so that its page cache is as warm as the station's is for its own writes.
void Esvazia(sqlite3* db) {
    bench::Executa(db, "begin immediate");
    for (const char* nome : Tabelas)
        bench::Executa(db, std::string("delete from ") + nome);
    bench::Executa(db, "commit");
}

std::vector<bench::LinhasTabela> ParaCApi(const std::vector<Tabela>& tabelas) {
    std::vector<bench::LinhasTabela> r;
    for (const Tabela& t : tabelas) {
        bench::LinhasTabela l{t.nome, {}, t.linhas};
        for (const auto& c : t.colunas)
            l.colunas.push_back(c.Name);
        r.push_back(std::move(l));
    }
    return r;
}

size_t Linhas(const std::vector<Tabela>& tabelas) {
    size_t n = 0;
    for (const auto& t : tabelas)
        n += t.linhas.size();
    return n;
}

// The child: the loopback capture server with the benchmark's data set.
int Servidor() {
    CaptureTestServer server(Dados());
    if (!server.Start())
        return 1;
    std::cout << server.Url() << std::endl;
    std::string linha;
    while (std::getline(std::cin, linha)) {
        if (linha == "edita")
            server.EditData([](CaptureData&) {});
        std::cout << "ok" << std::endl;
    }
    server.Stop();
    return 0;
}

// The server in its own process, spoken to through two pipes.
class ProcessoServidor {
  public:
    bool Inicia(const char* programa) {
        int entrada[2], saida[2];
        if (pipe(entrada) != 0 || pipe(saida) != 0)
            return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(entrada[0], 0);
            dup2(saida[1], 1);
            close(entrada[1]);
            close(saida[0]);
            execl(programa, programa, "--servidor", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(entrada[0]);
        close(saida[1]);
        para_ = fdopen(entrada[1], "w");
        de_ = fdopen(saida[0], "r");
        char url[256] = {};
        if (pid_ <= 0 || !std::fgets(url, sizeof url, de_))
            return false;
        url_ = url;
        while (!url_.empty() && (url_.back() == '\n' || url_.back() == '\r'))
            url_.pop_back();
        return !url_.empty();
    }
    // A new version of the data set: the server builds every reply again.
    bool Edita() {
        std::fputs("edita\n", para_);
        std::fflush(para_);
        char resposta[8] = {};
        return std::fscanf(de_, "%7s", resposta) == 1 && std::string(resposta) == "ok";
    }
    const std::string& Url() const { return url_; }
    ~ProcessoServidor() {
        if (para_)
            std::fclose(para_);
        if (de_)
            std::fclose(de_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }

  private:
    pid_t pid_ = -1;
    std::string url_;
    FILE* para_ = nullptr;
    FILE* de_ = nullptr;
};

// One round's pairs: without trace against the bulk insert, with trace against without, the server building its
// replies against the bulk insert; and the bulk insert's median run, by which a slow spell is told.
struct RodadaSincroniza {
    bench::rParDeExecucoes SemTrace;
    bench::rParDeExecucoes ComTrace;
    bench::rParDeExecucoes ServidorMontando;
    double ReferenciaMediana = 0;
};

double Sincroniza(TEstacao& estacao, int traceEnabled) {
    estacao.Config.TraceEnabled = traceEnabled;
    const auto inicio = Clock::now();
    const rResultado sincronia = SincronizaDefinicoes(estacao, estacao.DB, "operador", "senha123", nullptr);
    const double s = Segundos(Clock::now() - inicio);
    estacao.Config.TraceEnabled = 0;
    if (!sincronia.Ok()) {
        std::fprintf(stderr, "a sincronização falhou: %s\n", sincronia.Mensagem.c_str());
        std::exit(1);
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    RetemMemoriaLiberada(); // as the station's program does
    if (argc > 1 && std::string(argv[1]) == "--servidor")
        return Servidor();
    const int rodadas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int vezes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    ProcessoServidor servidor;
    // The program by the name it was started with, so that it also starts under a profiler such as valgrind.
    const std::string programa = std::string(argv[0]).find('/') != std::string::npos ? argv[0] : "/proc/self/exe";
    if (!servidor.Inicia(programa.c_str())) {
        std::fprintf(stderr, "servidor de teste não iniciou\n");
        return 1;
    }
    HttpGlobalInit();
    std::string base = (fs::temp_directory_path() / "sincroniza-bench-XXXXXX").string();
    if (!mkdtemp(base.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    base += "/";
    fs::create_directories(base + "executaveis");
    fs::create_directories(base + "db");
    fs::create_directories(base + "TmpCapture");
    TEstacao estacao;
    const TraceDoPrograma trace(estacao.Config);
    estacao.Config.Diretorio = base;
    estacao.Config.ConfDb = "PATH=" + base + "db";
    estacao.Config.StationId = 1;
    estacao.IniFileName = base + "executaveis/station.ini";
    std::ofstream(estacao.IniFileName) << "[WebService]\r\nConnectTimeout=15\r\nTimeOut=120\r\n";

    if (!OpenDatabase(estacao, estacao.DB, base + "TmpCapture", false).Ok() ||
        !CreateMissingTables(estacao, estacao.DB).Ok()) {
        std::fprintf(stderr, "o banco de dados não abriu; veja %sexecutaveis/trace.log\n", base.c_str());
        return 1;
    }
    estacao.Config.URL = servidor.Url();

    // A first run fills the tables, so that every measured run also replaces an active set.
    Sincroniza(estacao, 0);
    const std::vector<Tabela> linhas = LeTabelas(estacao.DB);
    const std::vector<bench::LinhasTabela> capi = ParaCApi(linhas);
    const bench::ConexaoCApi conexao(estacao.DB.FilePath());

    bench::ImprimePar("sincroniza", "SincronizaDefinicoes", "inserção em bloco, API C do SQLite", "razão <= 2.0", "s");
    bench::ImprimePar("sincroniza-trace", "SincronizaDefinicoes com trace", "sem trace", "razão <= 1.1", "s");
    bench::ImprimePar("sincroniza-montando", "SincronizaDefinicoes, servidor montando as respostas",
                      "inserção em bloco, API C do SQLite", "-", "s");
    // Each side `vezes` times a round, interleaved; a round's figures are those of the pair of runs of the median ratio
    // (bench::ParMediano), not sums: one run lasts a twentieth to a tenth of a second, and a burst of another
    // program's work that held one or two of them moved a sum by a third. A round taken in one of the bulk insert's
    // slow spells is run again (bench::RodadasForaDeSurtos): in them the ratio fell from 1.5 to 1.1.
    std::vector<RodadaSincroniza> feitas;
    const bool feito = bench::RodadasForaDeSurtos(
        rodadas, 3 * rodadas, feitas, [&](bool referenciaPrimeiro, RodadaSincroniza& rodada) {
            std::vector<double> sem, com, montada, insercao;
            auto sincroniza = [&] {
                bench::EsvaziaWal(conexao.get());
                sem.push_back(Sincroniza(estacao, 0));
                bench::EsvaziaWal(conexao.get());
                com.push_back(Sincroniza(estacao, 1));
                if (!servidor.Edita()) {
                    std::fprintf(stderr, "o servidor de teste não respondeu\n");
                    return false;
                }
                bench::EsvaziaWal(conexao.get());
                montada.push_back(Sincroniza(estacao, 0));
                return true;
            };
            // The reference runs once more, unmeasured, before its measured run: as warm as the station's side, whose
            // runs follow each other.
            auto capiBloco = [&] {
                Esvazia(conexao.get());
                bench::InsereCApi(conexao.get(), capi);
                Esvazia(conexao.get());
                bench::EsvaziaWal(conexao.get());
                const auto inicio = Clock::now();
                bench::InsereCApi(conexao.get(), capi);
                insercao.push_back(Segundos(Clock::now() - inicio));
                return true;
            };
            if (!bench::Intercala(vezes, referenciaPrimeiro, sincroniza, capiBloco))
                return false;
            rodada = {bench::ParMediano(sem, insercao), bench::ParMediano(com, sem),
                      bench::ParMediano(montada, insercao), Mediana(insercao)};
            return true;
        });
    if (!feito)
        return 1;
    std::vector<double> sincronizacao, comTrace, montando, bloco;
    for (const RodadaSincroniza& r : feitas) {
        sincronizacao.push_back(r.SemTrace.Medida);
        comTrace.push_back(r.ComTrace.Medida);
        montando.push_back(r.ServidorMontando.Medida);
        bloco.push_back(r.SemTrace.Referencia);
        bench::ImprimeRodada("sincroniza", r.SemTrace.Medida, r.SemTrace.Referencia);
        bench::ImprimeRodada("sincroniza-trace", r.ComTrace.Medida, r.ComTrace.Referencia);
        bench::ImprimeRodada("sincroniza-montando", r.ServidorMontando.Medida, r.ServidorMontando.Referencia);
    }
    if (Linhas(LeTabelas(estacao.DB)) != Linhas(linhas)) {
        std::fprintf(stderr, "a inserção em bloco não escreveu as mesmas linhas\n");
        return 1;
    }
    fs::remove_all(base);

    std::fprintf(stderr, "%d classes de %d campos, %d listas de %d valores, %d usuários: %zu linhas em 11 tabelas\n",
                 Classes, CamposPorClasse, Listas, ValoresPorLista, Usuarios, Linhas(linhas));
    std::fprintf(stderr, "SincronizaDefinicoes: mediana %.3f s; com trace %.3f s; servidor montando %.3f s\n",
                 Mediana(sincronizacao), Mediana(comTrace), Mediana(montando));
    std::fprintf(stderr, "inserção em bloco pela API C: mediana %.3f s\n", Mediana(bloco));
    return 0;
}
