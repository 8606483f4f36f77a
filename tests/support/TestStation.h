#pragma once
// A temporary station for tests: a base folder with executaveis/ and db/, a station INI whose [Geral]
// Diretorio and [DB] ConfDb point into it, a station context (Estacao) with the configuration loaded, registered
// with the trace writer while the station lives, and (unless told otherwise) its database opened with all its
// tables. Tracing is off, so the trace file holds only the forced lines written after the set-up. The context's
// server-call trace goes where the test program's run keeps it (CAPTURE_TRACE_SERVIDOR). Header-only: include it
// from any test folder.
#include "foundation/UEstacao.h"
#include "foundation/UNotificador.h"
#include "foundation/UTabelas.h"
#include "foundation/UTrace.h"
#include "foundation/Udb.h"
#include "platform/Cp1252.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

struct TestStationOptions {
    // Open the database (creating a new station's tables) and run CreateMissingTables.
    bool abreBanco = true;
    // Extra items of [DB] ConfDb, e.g. "\"BUSY TIMEOUT=300\"".
    std::string confDbExtra;
    // Extra lines of [Geral], each ending in "\r\n".
    std::string geralExtra;
    int stationId = 7;
};

class TestStation {
  public:
    explicit TestStation(const TestStationOptions& options = {}) {
        std::filesystem::create_directories(Base() + "executaveis");
        std::filesystem::create_directories(DbDir());
        std::filesystem::create_directories(PrivateDir());
        std::string confDb = "PATH=" + DbDir();
        if (!options.confDbExtra.empty())
            confDb += "," + options.confDbExtra;
        WriteFileBytes(Ini(), "[Geral]\r\nDiretorio=" + Base() + "\r\nTraceEnabled=0\r\n" + options.geralExtra +
                                  "[DB]\r\nConfDb=" + confDb +
                                  "\r\n[WorkStation]\r\nId=" + std::to_string(options.stationId) + "\r\n");
        const rResultado loaded = LoadConfig(Ini(), estacao_);
        if (!loaded.Ok())
            throw std::runtime_error("LoadConfig: " + loaded.Mensagem);
        estacao_.IniFileName = Ini();
        if (const char* traceServidor = std::getenv("CAPTURE_TRACE_SERVIDOR"))
            estacao_.ServerCallTraceFile = traceServidor;
        if (options.abreBanco && !(OpenDatabase(estacao_, estacao_.DB, PrivateDir(), false).Ok() &&
                                   CreateMissingTables(estacao_, estacao_.DB).Ok()))
            throw std::runtime_error("a estação de teste não abriu o banco de dados; trace: " + TraceText());
        // Each test reads only what it caused.
        std::filesystem::remove(TraceFile());
    }
    TestStation(const TestStation&) = delete;
    TestStation& operator=(const TestStation&) = delete;

    // Base folder of the station, ending in "/".
    std::string Base() const { return dir_.path(); }
    std::string DbDir() const { return Base() + "db/"; }
    std::string DbFile() const { return DbDir() + "station.db"; }
    std::string Ini() const { return Base() + "executaveis/station.ini"; }
    std::string PrivateDir() const { return Base() + "TmpCapture"; }
    std::string TraceFile() const { return Base() + "executaveis/trace.log"; }
    // What the code under test works on: this station's configuration, folders, user, database and boxes.
    TEstacao& Estacao() { return estacao_; }
    Database& Db() { return estacao_.DB; }
    // Closes the context's database connection, as a program that ended would leave it.
    void FechaModulo() { estacao_.DB.Close(); }

    // The trace as UTF-8; "" while nothing was traced.
    std::string TraceText() const { return Cp1252ToUtf8(ReadFileBytes(TraceFile())); }
    // The message part of each trace line after the three header lines (the date and time cut off).
    std::vector<std::string> TraceMessages() const {
        std::vector<std::string> out;
        std::istringstream in(TraceText());
        std::string line;
        for (int n = 0; std::getline(in, line); ++n) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (n < 3)
                continue;
            // "dd/MM/yyyy HH:mm:ss message" or, at midnight, "dd/MM/yyyy message".
            const size_t cut = line.size() > 19 && line[13] == ':' ? 20 : 11;
            out.push_back(line.size() > cut ? line.substr(cut) : std::string());
        }
        return out;
    }

  private:
    TempDir dir_;
    TEstacao estacao_;
    const TraceDoPrograma trace_{estacao_.Config};
};

// The message as a trace line holds it: line breaks written " | ", a long text cut.
inline std::string NoTrace(const std::string& mensagem) {
    // At midnight the line begins with the date alone: "dd/MM/yyyy ".
    return TraceLine(mensagem, std::tm{}).substr(11);
}

// Records the operator messages of the context while it lives, in place of message boxes.
struct NotificadorDeTeste : Notificador {
    explicit NotificadorDeTeste(TEstacao& estacao) : estacao_(estacao) { estacao_.Caixas = this; }
    ~NotificadorDeTeste() override { estacao_.Caixas = nullptr; }
    NotificadorDeTeste(const NotificadorDeTeste&) = delete;
    NotificadorDeTeste& operator=(const NotificadorDeTeste&) = delete;
    void Mensagem(const std::string& texto) override { mensagens.push_back(texto); }
    std::vector<std::string> mensagens;

  private:
    TEstacao& estacao_;
};
