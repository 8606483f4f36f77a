#pragma once
// What the transmission passes of one export run share.
#include "capture/UStatusProcesso.h"

#include <cstdint>
#include <exception>
#include <set>
#include <string>
#include <utility>

class Database;
struct TEstacao;

// The station and its database, the clock that dates the status changes, the user the run calls the server as,
// and what the run has learnt of the server. The export run makes one per run; the passes receive it.
struct rRodadaExportacao {
    rRodadaExportacao(const TEstacao& estacao, Database& db, const TRelogio& relogio, std::string usuario,
                      std::string senha)
        : Estacao(estacao), Db(db), Relogio(relogio), Usuario(std::move(usuario)), Senha(std::move(senha)) {}

    const TEstacao& Estacao;
    Database& Db;
    const TRelogio& Relogio;
    std::string Usuario;
    std::string Senha;
    // Set when a call of this run could not reach a server (connection refused, time-out, connection dropped):
    // the passes then leave their remaining rows, all still retryable, for the next run instead of waiting on each.
    bool ServidorInacessivel = false;
    // Batch numbers the server gave twice in this run: whatever index text it now keeps under one, no process goes
    // out under it, even after the processes that held it went back to batch creation.
    std::set<std::int64_t> LotesRepetidos;
};

// Notes a failure of a call; only connection failures set ServidorInacessivel (traced once, forced).
void AnotaFalhaServidor(rRodadaExportacao& rodada, const std::exception& falha);
