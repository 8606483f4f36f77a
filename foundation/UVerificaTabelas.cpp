/*
 * Checks the station's tables at start-up and repairs them through Database. VerifyTables first
 * tries the quick TudoIntegro check. Only if that fails does it verify each table of
 * SystemTableList in order, rebuilding damaged ones with RebuildTable. RebuildTable copies the
 * database to a backup name not yet taken before it rebuilds. Messages are gathered and traced,
 * forced, after the loop, or in the catch when an exception ends it.
 */
#include "foundation/UVerificaTabelas.h"

#include "foundation/UDbEngine.h"
#include "foundation/UTrace.h"

#include <filesystem>

namespace {

std::string NomeTabela(const std::string& entrada) {
    // "dir/CaptureProcs.db" gives "CaptureProcs"; only a lowercase ".db" after at least one
    // character is removed.
    std::string nome = std::filesystem::path(entrada).filename().string();
    if (nome.size() > 3 && nome.compare(nome.size() - 3, 3, ".db") == 0)
        nome.resize(nome.size() - 3);
    return nome;
}

// The first of P-BACKUP.DB, P-BACKUP-2.DB, ... that does not exist: an earlier backup is never replaced.
std::string NomeBackup(const std::string& tablePath) {
    std::error_code ec;
    std::string nome = tablePath + "-BACKUP.DB";
    // exists with an error_code gives false on error, which also ends the search.
    for (int n = 2; std::filesystem::exists(nome, ec); ++n)
        nome = tablePath + "-BACKUP-" + std::to_string(n) + ".DB";
    return nome;
}

// The quick answer for the usual start: the whole file checks sound and every listed table exists.
bool TudoIntegro(Database& db) {
    for (const auto& entrada : SystemTableList)
        if (!db.HasTable(NomeTabela(entrada)))
            return false;
    const DbVerifyResult r = db.Verify();
    // Code and ErrorLevel must both be zero.
    return r.Code == 0 && r.ErrorLevel == 0;
}

} // namespace

int RebuildTable(Database& db, const std::string& tablePath, std::string* backupFile) {
    const std::string tabela = NomeTabela(tablePath);
    try {
        const std::string backup = NomeBackup(tablePath);
        db.BackupTo(backup);
        if (backupFile)
            *backupFile = backup;
        const DbRebuildResult r = db.RebuildTable(tabela);
        // A failed compaction is only traced; the rebuild still returns 0.
        if (!r.Compacted)
            Trace("Falha ao compactar o banco de dados depois de reparar a tabela " + tabela +
                      " Erro: " + r.CompactError,
                  true);
        return 0;
    } catch (const DbError& e) {
        // An engine error carrying code 0 still returns 1, so the caller sees a failure.
        return e.Code() != 0 ? e.Code() : 1;
    }
}

rResultado VerifyTables(Database& db) {
    std::vector<std::string> mensagens;
    try {
        const std::string D = db.Directory();
        // A missing table also makes this false, and then each table's own Verify decides.
        if (TudoIntegro(db))
            return Sucesso();
        bool falha = false;
        for (const auto& T : SystemTableList) {
            const DbVerifyResult r = db.Verify(NomeTabela(T));
            int nivel = r.ErrorLevel;
            if (r.Code != 0) {
                mensagens.push_back("Tabela " + T + " não pode ser verificada, Erro: " + std::to_string(nivel) +
                                    " Retorno: " + std::to_string(r.Code));
                falha = true;
                // A table that could not be verified is not rebuilt; its failure message below
                // then reports Erro: 0.
                nivel = 0;
            }
            std::string backup;
            if (nivel != 0) {
                mensagens.push_back("Tabela " + T +
                                    " está corrompida e tentando Recuperar, Erro: " + std::to_string(nivel));
                // Assigned rather than combined: falha is still false here, because a true value
                // ends the loop.
                falha = RebuildTable(db, D + T, &backup) != 0;
            }
            if (falha) {
                mensagens.push_back("Tabela " + T +
                                    " está corrompida não foi possível Recuperar, Erro: " + std::to_string(nivel));
                if (!backup.empty())
                    mensagens.push_back("Tabela " + T + " + backupdb.db com os dados da tabela " + T + " foi criada");
                // The first table that fails stops the loop, and later tables go unverified.
                break;
            }
            if (nivel != 0)
                mensagens.push_back("Tabela " + T + " reparada");
        }
        for (const auto& m : mensagens)
            Trace(m, true);
        if (falha) {
            // "\r" separates the lines of the operator's text.
            const std::string texto = std::string("Foi encontrado um problema nas Tabelas do sistema") + "\r" +
                                      "O Sistema não pôde ser iniciado";
            Trace(texto, true);
            return Falha(ECodigoResultado::BancoDeDados, texto);
        }
        return Sucesso();
    } catch (const std::exception& e) {
        // Traces whatever was gathered before the exception, so earlier outcomes are not lost.
        for (const auto& m : mensagens)
            Trace(m, true);
        Trace("Falha ao verificar tabelas do sistema", true);
        return Falha(ECodigoResultado::BancoDeDados, "Falha ao verificar tabelas do Sistema", e.what());
    }
}
