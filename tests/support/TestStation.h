#pragma once
// A temporary station for tests: a base folder with executaveis/ and db/, a station INI whose [Geral]
// Diretorio and [DB] ConfDb point into it, the configuration loaded, a database module, and (unless told
// otherwise) the database opened with all its tables. Tracing is off, so the trace file holds only the
// forced lines written after the set-up. Header-only: include it from any test folder.
#include "foundation/UConfig.h"
#include "foundation/UNotificador.h"
#include "foundation/UTabelas.h"
#include "foundation/UTrace.h"
#include "foundation/Udb.h"
#include "platform/Cp1252.h"
#include "support/TestSupport.h"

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
        const std::string loaded = LoadConfig(Ini());
        if (loaded != "OK")
            throw std::runtime_error("LoadConfig: " + loaded);
        IniFileName = Ini();
        module_ = std::make_unique<TDataModule1>();
        if (options.abreBanco && !(OpenDatabase(PrivateDir(), false) && CreateMissingTables(false)))
            throw std::runtime_error("a estação de teste não abriu o banco de dados; trace: " + TraceText());
        // Each test reads only what it caused.
        std::filesystem::remove(TraceFile());
    }
    ~TestStation() { module_.reset(); }
    TestStation(const TestStation&) = delete;
    TestStation& operator=(const TestStation&) = delete;

    // Base folder of the station, ending in "/".
    std::string Base() const { return dir_.path(); }
    std::string DbDir() const { return Base() + "db/"; }
    std::string DbFile() const { return DbDir() + "station.db"; }
    std::string Ini() const { return Base() + "executaveis/station.ini"; }
    std::string PrivateDir() const { return Base() + "TmpCapture"; }
    std::string TraceFile() const { return Base() + "executaveis/trace.log"; }
    Database& Db() { return module_->DB; }
    // Ends the program's database module, as a library without one of its own would run.
    void FechaModulo() { module_.reset(); }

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
    std::unique_ptr<TDataModule1> module_;
};

// The message as a trace line holds it: line breaks written " | ", a long text cut.
inline std::string NoTrace(const std::string& mensagem) {
    // At midnight the line begins with the date alone: "dd/MM/yyyy ".
    return TraceLine(mensagem, std::tm{}).substr(11);
}

// Records the operator messages while it lives, in place of message boxes.
struct NotificadorDeTeste : Notificador {
    NotificadorDeTeste() { DefineNotificador(this); }
    ~NotificadorDeTeste() override { DefineNotificador(nullptr); }
    void Mensagem(const std::string& texto) override { mensagens.push_back(texto); }
    std::vector<std::string> mensagens;
};
