// A bulk insert of 100,000 rows (two numbers, two texts, a flag) through the project's Query, one statement
// bound by name and executed per row in one Transaction, against the same rows through the plain SQLite C API
// (one prepared statement, numbered parameters, one transaction). Rounds alternate; each round runs each side
// `times` times, interleaved, and takes the pair of inserts of the median ratio (bench::ParMediano): one insert lasts
// a few tenths of a second, and its commit's syncs wait on a disk whose speed wanders.
//
//   QueryBench [rows] [rounds] [times]      (default 100000, 5 and 1)

#include "foundation/UDbEngine.h"
#include "platform/UMemoria.h"

#include "InsercaoCApi.h"
#include "Rodadas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using bench::Clock;
using bench::Segundos;

namespace {

bench::LinhasTabela Linhas(int n) {
    bench::LinhasTabela t{"Valores", {"ListId", "ListValue", "Code", "ListOrder", "Ativo"}, {}};
    for (int i = 0; i < n; ++i)
        t.linhas.push_back({std::int64_t{1 + i / 1000}, "Valor " + std::to_string(i) + " da lista de teste",
                            std::to_string(i) + "V", std::int64_t{i % 1000}, std::int64_t{1}});
    return t;
}

void InsereQuery(Database& db, const bench::LinhasTabela& t) {
    Transaction transacao(db);
    Query q(db);
    q.Add("insert into Valores (ListId, ListValue, Code, ListOrder, Ativo) values (:ListId, :ListValue, :Code, "
          ":ListOrder, :Ativo)");
    for (const auto& linha : t.linhas) {
        q.Bind("ListId", std::get<std::int64_t>(linha[0]));
        q.Bind("ListValue", std::get<std::string>(linha[1]));
        q.Bind("Code", std::get<std::string>(linha[2]));
        q.Bind("ListOrder", std::get<std::int64_t>(linha[3]));
        q.Bind("Ativo", std::get<std::int64_t>(linha[4]));
        q.ExecSQL();
    }
    transacao.Commit();
}

void Executa(Database& db, const std::string& sql) {
    Query q(db);
    q.Add(sql);
    q.ExecSQL();
}

} // namespace

int main(int argc, char** argv) {
    RetemMemoriaLiberada(); // as the station's program does
    const int linhas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int rodadas = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int vezes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    const fs::path pasta = fs::temp_directory_path() / ("query-bench-" + std::to_string(getpid()));
    fs::create_directories(pasta);
    try {
        Database db;
        db.SetParams({"PATH=" + pasta.string()});
        Executa(db, "create table Valores (ListId int, ListValue varchar(255), Code varchar(20), ListOrder int, "
                    "Ativo int)");
        const bench::LinhasTabela tabela = Linhas(linhas);
        const bench::ConexaoCApi capi(db.FilePath());

        bench::ImprimePar("query", "Query: inserção de " + std::to_string(linhas) + " linhas",
                          "API C do SQLite, as mesmas linhas", "razão <= 1.2", "s");
        bench::ExecutaRodadas(rodadas, [&](bool referenciaPrimeiro, bool imprime) {
            std::vector<double> query, direta;
            bench::Intercala(
                vezes, referenciaPrimeiro,
                [&] {
                    Executa(db, "delete from Valores");
                    bench::EsvaziaWal(capi.get());
                    const auto inicio = Clock::now();
                    InsereQuery(db, tabela);
                    query.push_back(Segundos(Clock::now() - inicio));
                    return true;
                },
                [&] {
                    bench::Executa(capi.get(), "delete from Valores");
                    bench::EsvaziaWal(capi.get());
                    const auto inicio = Clock::now();
                    bench::InsereCApi(capi.get(), {tabela});
                    direta.push_back(Segundos(Clock::now() - inicio));
                    return true;
                });
            if (imprime) {
                const bench::rParDeExecucoes par = bench::ParMediano(query, direta);
                bench::ImprimeRodada("query", par.Medida, par.Referencia);
            }
            return true;
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "QueryBench: %s\n", e.what());
        fs::remove_all(pasta);
        return 1;
    }
    fs::remove_all(pasta);
    return 0;
}
