/*
 * Opens the station's database. OpenDatabase sets SQLite's temporary folder and the engine
 * parameters from the station's ConfDb, checks that the database folder exists, opens the database
 * and creates the station's tables when needed. Every failure is traced, forced, followed by
 * RegistraDadosBanco's engine facts, and comes back as a Falha with the operator's text.
 */
#include "foundation/Udb.h"

#include "foundation/UEstacao.h"
#include "foundation/UTabelas.h"
#include "foundation/UTextos.h"
#include "foundation/UTrace.h"

#include <filesystem>

void RegistraDadosBanco(const Database& db) {
    Trace("Dados do Banco de Dados", true);
    Trace("Versão SQLite: " + EngineVersion(), true);
    Trace("Arquivo do banco de dados: \"" + db.FilePath() + "\"", true);
}

rResultado OpenDatabase(const TEstacao& estacao, Database& db, const std::string& privateDir, bool interactive) {
    try {
        db.SetPrivateDir(privateDir);
        // ConfDb is read by SplitCommaText, so a quoted parameter may hold commas.
        db.SetParams(SplitCommaText(estacao.Config.ConfDb));
        // Read after SetParams, because the folder may depend on those parameters.
        const std::string dir = db.Directory();
        std::error_code ec;
        // An empty folder name, or an error from is_directory, counts as a missing folder.
        if (dir.empty() || !std::filesystem::is_directory(dir, ec)) {
            Trace("Diretorio de Banco de dados não encontrado\r" + dir, true);
            RegistraDadosBanco(db);
            return Falha(ECodigoResultado::BancoDeDados,
                         PrefixoVersao(estacao) + "\r" + "Diretorio de Banco de dados não encontrado" + "\r" + dir);
        }
        db.Open();
        // A true result means the file was new and its tables were just created; it is only
        // traced.
        if (CriaTabelasEstacao(db))
            Trace("Banco de dados da estação criado com todas as tabelas: " + db.FilePath(), true);
        return Sucesso();
    } catch (const std::exception& e) {
        const std::string mensagem =
            PrefixoVersao(estacao) + "\r" + "Falha ao Abrir Banco de Dados " + "\r" + "Erro: " + e.what();
        // interactive only changes the trace line; the non-interactive form names privateDir.
        if (interactive)
            Trace(mensagem, true);
        else
            Trace(PrefixoVersao(estacao) + "Dir:" + privateDir + " Falha ao Abrir Banco de Dados " + "\r" +
                      "Erro: " + e.what(),
                  true);
        RegistraDadosBanco(db);
        return FalhaExcecao(e, ECodigoResultado::BancoDeDados, mensagem);
    }
}
