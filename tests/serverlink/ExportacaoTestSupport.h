#pragma once
// A station set up for the export run against the loopback server: the capture and upload services on one
// ephemeral port, the stored user "operador", the working folders, and classes 1 (images, index fields CPFCNPJ
// and NOME) and 3 (no images) in the definition tables.
#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/encrypt.h"
#include "server/CaptureTestServer.h"
#include "serverlink/UExportacao.h"
#include "serverlink/URodadaExportacao.h"
#include "serverlink/Upload_ZR.h"
#include "serverlink/funcs.h"
#include "support/TabelasTeste.h"
#include "support/TestStation.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>

// The process number in a batch's index text header; 0 without one.
inline int ProcessoDoLote(const DemoBatch& b) {
    std::smatch m;
    static const std::regex cabecalho(R"(^>\|(\d+)\|)");
    return std::regex_search(b.Indices, m, cabecalho) ? std::stoi(m[1]) : 0;
}

struct OpcoesExportacao {
    // Extra lines of [Geral], each ending in "\r\n".
    std::string geral;
    // Extra sections at the end of the station file.
    std::string secoes;
    // [WebService] TimeOut: seconds a call may take.
    int timeOut = 5;
    // Extra items of [DB] ConfDb, e.g. "\"BUSY TIMEOUT=300\"".
    std::string confDbExtra;
};

struct rLinhaProcesso {
    bool Existe = false;
    int Status = 0;
    std::string ErrorDesc;
    int ErrorCount = 0;
    std::int64_t LoteId = 0;
    std::string DataUEnvio;
};

class EstacaoExportacao {
  public:
    explicit EstacaoExportacao(const OpcoesExportacao& opcoes = {}) {
        if (!server.Start())
            throw std::runtime_error("o servidor de teste não abriu uma porta");
        server.EditData([](CaptureData& d) { d.QueueRequiresPackage = true; });
        TestStationOptions o;
        o.geralExtra = "TipoUpload=WS\r\n" + opcoes.geral;
        o.confDbExtra = opcoes.confDbExtra;
        station = std::make_unique<TestStation>(o);
        WriteFileBytes(station->Ini(), ReadFileBytes(station->Ini()) + "[WebService]\r\nURL=" + server.Url() +
                                           "\r\nSec1=" + EncryptText("operador", station->Ini()) +
                                           "\r\nSec2=" + EncryptText("senha123", station->Ini()) +
                                           "\r\nConnectTimeout=2\r\nTimeOut=" + std::to_string(opcoes.timeOut) +
                                           "\r\n[Upload]\r\nSendFile=" + server.UploadUrl() + "\r\nEndFile=" +
                                           server.BaseUrl() + "/ZRFileUploadWS/fimarquivo.asmx\r\n" + opcoes.secoes);
        TEstacao& e = station->Estacao();
        const rResultado carregado = LoadConfig(station->Ini(), e);
        if (!carregado.Ok())
            throw std::runtime_error("LoadConfig: " + carregado.Mensagem);
        for (const char* pasta : {"Zip", "Temp", "Relatorios", "Images"})
            std::filesystem::create_directories(station->Base() + pasta);
        e.DirZip = station->Base() + "Zip/";
        e.DirTemp = station->Base() + "Temp/";
        e.DirRelatorios = station->Base() + "Relatorios/";
        e.DirImages = station->Base() + "Images/";
        e.SessionUserName = "operador";
        e.SessionPassword = "senha123";
        DefineClasses();
    }
    EstacaoExportacao(const EstacaoExportacao&) = delete;
    EstacaoExportacao& operator=(const EstacaoExportacao&) = delete;

    TEstacao& Estacao() { return station->Estacao(); }
    Database& Db() { return station->Db(); }
    // One export run of this station, as the export program makes it.
    int Exporta() { return ExecutaExportacao(Estacao()); }
    // What the transmission passes of one export run share: one run for the life of the station, with the
    // stored user.
    rRodadaExportacao& Rodada() {
        if (!rodada_)
            rodada_.emplace(Estacao(), Db(), relogio_, "operador", "senha123");
        return *rodada_;
    }

    void Executa(const std::string& sql) { ExecutaSql(Db(), sql); }

    // A concluded process of the class with two index values and its package (content given or its own).
    void Processo(int CaptureProcId, int ProcId = 1, int Status = 1, std::int64_t LoteId = 0,
                  const std::string& pacote = "") {
        Query q(Db());
        q.Add("insert into CaptureProcs (CaptureProcId, ProcId, Version, Status, LoteId, UserName, DataHora, "
              "ProtocoloId, ErrorCount, ErrorDesc, Hora, OnSave) values (:Id, :ProcId, '', :Status, :LoteId, "
              "'operador', '2024-03-07 10:20:30', 0, 0, 'Envio Dados', '10:20:30', 0)");
        q.Bind("Id", CaptureProcId);
        q.Bind("ProcId", ProcId);
        q.Bind("Status", Status);
        q.Bind("LoteId", LoteId);
        q.ExecSQL();
        Valor(CaptureProcId, ProcId, 1, "CPFCNPJ", "123.456.789-09");
        Valor(CaptureProcId, ProcId, 2, "NOME", "Cliente " + std::to_string(CaptureProcId));
        WriteFileBytes(Pacote(CaptureProcId), pacote.empty() ? ConteudoPacote(CaptureProcId) : pacote);
    }

    void Valor(int CaptureProcId, int ProcId, int IndexId, const std::string& code, const std::string& value) {
        GravaValorIndice(Db(), ProcId, CaptureProcId, IndexId, code, value);
    }

    static std::string ConteudoPacote(int CaptureProcId) {
        std::string bytes = "PK pacote " + std::to_string(CaptureProcId) + "\n";
        while (bytes.size() < 3000)
            bytes += static_cast<char>(bytes.size() * 31 + static_cast<size_t>(CaptureProcId));
        return bytes;
    }

    std::string Pacote(int CaptureProcId) const {
        return station->Base() + "Zip/" + std::to_string(CaptureProcId) + ".zip";
    }
    std::string MarcaFila(int CaptureProcId) const {
        return station->Base() + "Zip/" + std::to_string(CaptureProcId) + ".inc";
    }

    rLinhaProcesso Linha(int CaptureProcId) {
        Query q(Db());
        q.Add("select * from CaptureProcs where CaptureProcId = :Id");
        q.Bind("Id", CaptureProcId);
        q.Open();
        rLinhaProcesso l;
        if (!q.Next())
            return l;
        l.Existe = true;
        l.Status = q.Int("Status");
        l.ErrorDesc = q.Text("ErrorDesc");
        l.ErrorCount = q.Int("ErrorCount");
        l.LoteId = q.Int64("LoteId");
        l.DataUEnvio = q.Text("DataUEnvio");
        return l;
    }

    int Contagem(const std::string& sql) { return ContaSql(Db(), sql); }

    // Trace messages (date and time cut off) that begin with the text.
    std::vector<std::string> TraceComecando(const std::string& inicio) const {
        std::vector<std::string> achadas;
        for (const auto& m : station->TraceMessages()) {
            if (m.rfind(inicio, 0) == 0)
                achadas.push_back(m);
        }
        return achadas;
    }

    CaptureTestServer server;
    std::unique_ptr<TestStation> station;

  private:
    const RelogioLocal relogio_;
    std::optional<rRodadaExportacao> rodada_;

    void DefineClasses() {
        Executa("insert into ProcDef (ProcID, ProcName, Version, Code, Ativo, ProcType, Digitaliza, RequireFoto, "
                "Protocolo, ConfirmaProtocolo, CPIndexCode, TypeIndexCode) values "
                "(1, 'Cadastro de Cliente', '', 'CAD', 1, 'FD', 1, 0, 0, 0, null, ''), "
                "(3, 'Documentos Diversos', '', 'DIV', 1, 'FD', 0, 0, 0, 0, null, '')");
        Executa("insert into IndexDef (IndexID, IndexName, IndexSize, CODE, Type, Ativo) values "
                "(1, 'CPF/CNPJ do Cliente', 14, 'CPFCNPJ', 'TX', 1), (2, 'Nome do Cliente', 60, 'NOME', 'TX', 1)");
        Executa("insert into ProcIndexDef (Ativo, ProcId, IndexId, IsRequire, IndexOrder, IsSticky, FormatType, "
                "ListBoxId) values (1, 1, 1, 1, 1, 0, '', 0), (1, 1, 2, 1, 2, 0, '', 0), "
                "(1, 3, 1, 1, 1, 0, '', 0), (1, 3, 2, 1, 2, 0, '', 0)");
    }
};
