#pragma once
// The package upload through the upload service: the package cut into parts that go up one by one and that the
// server joins (Merge).
#include "foundation/UResultado.h"

#include <cstdint>
#include <string>
#include <vector>

struct TEstacao;
struct rRodadaExportacao;

// [Geral] Diretorio + "Temp/", or the package folder when that folder does not exist.
std::string PastaPartes(const TEstacao& estacao);
// [Geral] TamanhoEnvioArquivo KiB in bytes; 10 KiB when it is below that.
std::int64_t TamanhoParteEnvio(const TEstacao& estacao);
// Sends the package in parts through the upload service (one connection for every part and the Merge) under
// the name lote + ".zip". Success when every part was accepted and Merge was called; a failure tells the step
// under way (Arquivo for a missing or unreadable package, Servidor for the service) with the reason in Detalhe.
// Never throws.
rResultado EnviaArquivoWS(rRodadaExportacao& rodada, const std::string& arquivo, const std::string& lote);
// Cuts origem into nomeBase + "._1", "._2", ...: every part tamanhoParte bytes but the last (an empty source
// gives one empty part). Existing parts of those names are replaced. Throws.
std::vector<std::string> DivideArquivo(const std::string& origem, const std::string& nomeBase,
                                       std::int64_t tamanhoParte);
// The file's bytes. Throws std::runtime_error.
std::string LeArquivoBytes(const std::string& caminho);
// Deletes every file of the folder (never of the package folder). A file that resists is traced.
void LimpaDiretorioTemp(const TEstacao& estacao, const std::string& pasta);
