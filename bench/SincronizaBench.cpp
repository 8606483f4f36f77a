// The whole definition synchronisation (SincronizaDefinicoes: eleven service calls to the loopback capture
// server, staging, final pass) of 200 classes of 30 fields, 50 lists of 1,000 values and 5,000 users, against
// a bulk insert of the very rows it wrote into the same tables, one prepared statement per table, in one
// transaction. Measured twice: with the server's replies already built (the station's own cost), and with the
// server building every reply of about 14 MB of XML while the station waits.
//
//   SincronizaBench [rounds]      (default 5)

#include "foundation/UConfig.h"
#include "foundation/UDbEngine.h"
#include "foundation/UTabelas.h"
#include "foundation/Udb.h"
#include "server/CaptureTestServer.h"
#include "serverlink/USincronize.h"
#include "serverlink/USoapTransport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const int Classes = 200;
const int CamposPorClasse = 30;
const int Listas = 50;
const int ValoresPorLista = 1000;
const int Usuarios = 5000;

const char* const Tabelas[] = {"ProcDef", "IndexDef", "DocDef",  "ProcDocDef", "ProcIndexDef",     "ProcCheckItens",
                               "Listas",  "users",    "Sources", "TypeDef",    "SourcesProcsTypes"};

double Segundos(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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

using Valor = std::variant<std::nullptr_t, std::int64_t, std::string>;

// The rows of one table as the synchronisation left them, typed as their columns are declared.
struct Tabela {
    std::string nome;
    std::vector<DbColumn> colunas;
    std::vector<std::vector<Valor>> linhas;
};

std::vector<Tabela> LeTabelas() {
    std::vector<Tabela> todas;
    for (const char* nome : Tabelas) {
        Tabela t{nome, FindDatabase().Columns(nome), {}};
        Query q;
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

void Esvazia() {
    Transaction t;
    for (const char* nome : Tabelas) {
        Query q;
        q.Add(std::string("delete from ") + nome);
        q.ExecSQL();
    }
    t.Commit();
}

// One transaction, one prepared statement per table, every value bound.
void InsereEmBloco(const std::vector<Tabela>& tabelas) {
    Transaction t;
    for (const Tabela& tabela : tabelas) {
        std::string colunas, parametros;
        for (const auto& c : tabela.colunas) {
            colunas += (colunas.empty() ? "" : ", ") + c.Name;
            parametros += (parametros.empty() ? ":" : ", :") + c.Name;
        }
        Query q;
        q.Add("insert into " + tabela.nome + " (" + colunas + ") values (" + parametros + ")");
        for (const auto& linha : tabela.linhas) {
            for (size_t i = 0; i < tabela.colunas.size(); ++i)
                std::visit([&](const auto& v) { q.Bind(tabela.colunas[i].Name, v); }, linha[i]);
            q.ExecSQL();
        }
    }
    t.Commit();
}

size_t Linhas(const std::vector<Tabela>& tabelas) {
    size_t n = 0;
    for (const auto& t : tabelas)
        n += t.linhas.size();
    return n;
}

} // namespace

int main(int argc, char** argv) {
    const int rodadas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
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
    Config.Diretorio = base;
    Config.ConfDb = "PATH=" + base + "db";
    Config.StationId = 1;
    IniFileName = base + "executaveis/station.ini";
    std::ofstream(IniFileName) << "[WebService]\r\nConnectTimeout=15\r\nTimeOut=120\r\n";

    TDataModule1 modulo;
    if (!OpenDatabase(base + "TmpCapture", false) || !CreateMissingTables(false)) {
        std::fprintf(stderr, "o banco de dados não abriu; veja %sexecutaveis/trace.log\n", base.c_str());
        return 1;
    }
    CaptureTestServer server(Dados());
    if (!server.Start()) {
        std::fprintf(stderr, "servidor de teste não iniciou\n");
        return 1;
    }
    Config.URL = server.Url();

    // A first run fills the tables, so that every measured run also replaces an active set.
    if (const rResultado sincronia = SincronizaDefinicoes("operador", "senha123", nullptr); !sincronia.Ok()) {
        std::fprintf(stderr, "a sincronização falhou: %s\n", sincronia.Mensagem.c_str());
        return 1;
    }
    const std::vector<Tabela> linhas = LeTabelas();

    // Rounds in turn, so that a drift of the machine's speed touches every side alike.
    std::vector<double> sincronizacao, montando, bloco, razao, razaoMontando;
    for (int r = 0; r < rodadas; ++r) {
        auto inicio = Clock::now();
        if (const rResultado sincronia = SincronizaDefinicoes("operador", "senha123", nullptr); !sincronia.Ok()) {
            std::fprintf(stderr, "a sincronização falhou: %s\n", sincronia.Mensagem.c_str());
            return 1;
        }
        sincronizacao.push_back(Segundos(Clock::now() - inicio));

        // An unchanged data set of a new version: the server builds every reply again.
        server.EditData([](CaptureData&) {});
        inicio = Clock::now();
        if (const rResultado sincronia = SincronizaDefinicoes("operador", "senha123", nullptr); !sincronia.Ok()) {
            std::fprintf(stderr, "a sincronização falhou: %s\n", sincronia.Mensagem.c_str());
            return 1;
        }
        montando.push_back(Segundos(Clock::now() - inicio));

        Esvazia();
        inicio = Clock::now();
        InsereEmBloco(linhas);
        bloco.push_back(Segundos(Clock::now() - inicio));
        razao.push_back(sincronizacao.back() / bloco.back());
        razaoMontando.push_back(montando.back() / bloco.back());
    }
    if (Linhas(LeTabelas()) != Linhas(linhas)) {
        std::fprintf(stderr, "a inserção em bloco não escreveu as mesmas linhas\n");
        return 1;
    }
    server.Stop();
    fs::remove_all(base);

    std::printf("%d classes de %d campos, %d listas de %d valores, %d usuários: %zu linhas em 11 tabelas\n", Classes,
                CamposPorClasse, Listas, ValoresPorLista, Usuarios, Linhas(linhas));
    std::printf("SincronizaDefinicoes (11 chamadas ao servidor local, preparação, ativação): mediana %.3f s\n",
                Mediana(sincronizacao));
    std::printf("SincronizaDefinicoes com o servidor montando cada resposta: mediana %.3f s\n", Mediana(montando));
    std::printf("inserção em bloco das mesmas linhas numa transação: mediana %.3f s\n", Mediana(bloco));
    std::printf("razão sincronização / inserção em bloco: mediana %.2f (mín %.2f, máx %.2f) em %d rodadas\n",
                Mediana(razao), *std::min_element(razao.begin(), razao.end()),
                *std::max_element(razao.begin(), razao.end()), rodadas);
    std::printf("razão com o servidor montando cada resposta: mediana %.2f (mín %.2f, máx %.2f)\n",
                Mediana(razaoMontando), *std::min_element(razaoMontando.begin(), razaoMontando.end()),
                *std::max_element(razaoMontando.begin(), razaoMontando.end()));
    return 0;
}
