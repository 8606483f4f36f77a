#include "foundation/Udb.h"

#include "foundation/UConfig.h"
#include "foundation/UNotificador.h"
#include "foundation/UTabelas.h"
#include "foundation/UTextos.h"
#include "foundation/UTrace.h"

#include <filesystem>
#include <memory>

namespace {

// The program's module: the last one created that still lives.
TDataModule1* DataModule1 = nullptr;

} // namespace

TDataModule1::TDataModule1() {
    DataModule1 = this;
}

TDataModule1::~TDataModule1() {
    if (DataModule1 == this)
        DataModule1 = nullptr;
}

TDataModule1& DataModule() {
    static std::unique_ptr<TDataModule1> owned;
    if (!DataModule1)
        owned = std::make_unique<TDataModule1>();
    return *DataModule1;
}

std::string PrefixoVersao() {
    return "V." + VersaoPrograma + " - Estação: " + std::to_string(Config.StationId);
}

void AvisaFalha(const std::string& texto, bool interactive) {
    Trace(texto, true);
    if (interactive)
        MostraMensagem(texto);
}

void RegistraDadosBanco() {
    Trace("Dados do Banco de Dados", true);
    Trace("Versão SQLite: " + EngineVersion(), true);
    Trace("Arquivo do banco de dados: \"" + FindDatabase().FilePath() + "\"", true);
}

bool OpenDatabase(const std::string& privateDir, bool interactive) {
    Database& db = DataModule().DB;
    try {
        db.SetPrivateDir(privateDir);
        db.SetParams(SplitCommaText(Config.ConfDb));
        const std::string dir = db.Directory();
        std::error_code ec;
        if (dir.empty() || !std::filesystem::is_directory(dir, ec)) {
            Trace("Diretorio de Banco de dados não encontrado\r" + dir, true);
            if (interactive)
                MostraMensagem(PrefixoVersao() + "\r" + "Diretorio de Banco de dados não encontrado" + "\r" + dir);
            RegistraDadosBanco();
            return false;
        }
        db.Open();
        if (CriaTabelasEstacao())
            Trace("Banco de dados da estação criado com todas as tabelas: " + db.FilePath(), true);
        return true;
    } catch (const std::exception& e) {
        if (interactive)
            AvisaFalha(PrefixoVersao() + "\r" + "Falha ao Abrir Banco de Dados " + "\r" + "Erro: " + e.what(), true);
        else
            Trace(PrefixoVersao() + "Dir:" + privateDir + " Falha ao Abrir Banco de Dados " + "\r" +
                      "Erro: " + e.what(),
                  true);
        RegistraDadosBanco();
        return false;
    }
}
