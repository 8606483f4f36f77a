/*
 * Builds a receipt-issuing station for the protocol tests. The constructor starts the capture
 * server first, since its URL is written into the station's ini, then creates the TestStation,
 * stores the web service keys and folders, and fills class 10 with four indexes. The static
 * helpers take any Database, so tests can write rows into other stations too, and Marcas and
 * Protocolos read back what an issue stored. ProximoProtocolo sets the number the server hands out
 * next, and Prepara copies the station's settings into a session with its own connection
 * parameters.
 */
#pragma once
// A station that issues receipts against the loopback capture server: the stored user "operador", the
// Relatorios, Zip and Images folders, and helpers that write classes, index definitions and processes into its
// tables. Class 10 ("Contratos") issues receipts and prints the four values of the station's layout.
#include "ProtocoloTestSupport.h"
#include "foundation/UDbEngine.h"
#include "foundation/UProfile.h"
#include "foundation/UTextos.h"
#include "foundation/encrypt.h"
#include "protocolo/UProtocoloPdf.h"
#include "protocolo/USessaoProtocolo.h"
#include "server/CaptureTestServer.h"
#include "support/TabelasTeste.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

// The operator's message boxes of an issue, recorded.
struct CaixasDeTeste : Notificador {
    // Messages are kept in order of arrival instead of being shown, so tests can compare them.
    void Mensagem(const std::string& texto) override { mensagens.push_back(texto); }
    std::vector<std::string> mensagens;
};

class EstacaoEmissao {
  public:
    // geral: extra lines of [Geral], each ending in "\r\n"; confDb: extra items of [DB] ConfDb.
    explicit EstacaoEmissao(const std::string& geral = "", const std::string& confDb = "") {
        if (!servidor.Start())
            throw std::runtime_error("o servidor de teste não abriu uma porta");
        TestStationOptions opcoes;
        opcoes.geralExtra = geral;
        opcoes.confDbExtra = confDb;
        estacao = std::make_unique<TestStation>(opcoes);
        // The user name and password are stored as EncryptText returns them for this station's
        // ini, not as plain text.
        const std::vector<std::pair<std::string, std::string>> chaves = {
            {"URL", servidor.Url()},
            {"Sec1", EncryptText("operador", estacao->Ini())},
            {"Sec2", EncryptText("senha123", estacao->Ini())},
            {"ConnectTimeout", "2"},
            {"TimeOut", "5"}};
        for (const auto& [chave, valor] : chaves)
            Grava("WebService", chave, valor);
        Grava("WorkStation", "LocationName", "Regional Sul");
        Grava("LexMark", "NomeJob", "Balcão 2");
        // Base() is joined with no separator added, so it already ends in one; ArquivosRelatorios
        // later iterates Relatorios, which would throw if the folder were absent.
        for (const char* pasta : {"Relatorios", "Zip", "Images"})
            std::filesystem::create_directories(estacao->Base() + pasta);
        Classe(Db(), 10, "Contratos");
        // Ids 1 to 4 serve both as IndexDef ids and, through Campo, as the field order of class
        // 10; only the last two get a format.
        for (const auto& [id, codigo, tipo, formato] :
             std::vector<std::tuple<int, std::string, std::string, std::string>>{
                 {1, "NUMESTOQUE", "TX", ""},
                 {2, "NUMPLACA", "TX", ""},
                 {3, "DOCSOBRIGAPF", "TX", "DOCTYPE"},
                 {4, "DOCSOBRIGAPJ", "TX", "CPFCNPJ"}}) {
            Indice(Db(), id, codigo, tipo);
            Campo(Db(), 10, id, formato);
        }
    }

    // Throws so that a failed write stops the test during setup.
    void Grava(const std::string& secao, const std::string& chave, const std::string& valor) const {
        if (!WriteProfileString(estacao->Ini(), secao, chave, valor).Ok())
            throw std::runtime_error("não gravou " + chave);
    }

    // The defaults make an active class of type DC that issues receipts without confirmation; its
    // Code is derived from the id, so class 10 gets C10.
    static void Classe(Database& db, int ProcId, const std::string& nome, int protocolo = 1, int confirma = 0,
                       int ativo = 1, const std::string& tipo = "DC") {
        Query q(db);
        q.Add("insert into ProcDef (ProcID, ProcName, Version, Code, Ativo, ProcType, Digitaliza, RequireFoto, "
              "Protocolo, ConfirmaProtocolo, CPIndexCode, TypeIndexCode) values (:Id, :Nome, '', :Code, :Ativo, "
              ":Tipo, 1, 0, :Protocolo, :Confirma, '', '')");
        q.Bind("Id", ProcId);
        q.Bind("Nome", nome);
        q.Bind("Code", "C" + std::to_string(ProcId));
        q.Bind("Ativo", ativo);
        q.Bind("Tipo", tipo);
        q.Bind("Protocolo", protocolo);
        q.Bind("Confirma", confirma);
        q.ExecSQL();
    }

    static void Indice(Database& db, int IndexId, const std::string& codigo, const std::string& tipo) {
        Query q(db);
        // Every index gets size 50 and a name built from its code, such as Campo NUMESTOQUE.
        q.Add("insert into IndexDef (IndexID, IndexName, IndexSize, CODE, Type, Ativo) values (:Id, :Nome, 50, "
              ":Code, :Tipo, 1)");
        q.Bind("Id", IndexId);
        q.Bind("Nome", "Campo " + codigo);
        q.Bind("Code", codigo);
        q.Bind("Tipo", tipo);
        q.ExecSQL();
    }

    static void Campo(Database& db, int ProcId, int IndexId, const std::string& formato) {
        Query q(db);
        // IndexOrder is bound to the same value as IndexId, so fields follow id order; no field is
        // required or sticky.
        q.Add("insert into ProcIndexDef (Ativo, ProcId, IndexId, IsRequire, IndexOrder, IsSticky, FormatType, "
              "ListBoxId) values (1, :ProcId, :IndexId, 0, :IndexId, 0, :Formato, 0)");
        q.Bind("ProcId", ProcId);
        q.Bind("IndexId", IndexId);
        q.Bind("Formato", formato);
        q.ExecSQL();
    }

    // A process handed to the server: batch 900000 + its number unless given.
    static void Processo(Database& db, int CaptureProcId, int ProcId = 10, int Status = 4, int64_t LoteId = 0,
                         int ProtocoloId = 0) {
        Query q(db);
        q.Add("insert into CaptureProcs (CaptureProcId, ProcId, Version, Status, LoteId, UserName, DataHora, "
              "ProtocoloId, ErrorCount, ErrorDesc, Hora, OnSave) values (:Id, :ProcId, '', :Status, :LoteId, "
              "'operador', '2024-03-07 10:20:30', :ProtocoloId, 0, 'Importado', '10:20:30', 0)");
        q.Bind("Id", CaptureProcId);
        q.Bind("ProcId", ProcId);
        q.Bind("Status", Status);
        q.Bind("LoteId", LoteId != 0 ? LoteId : 900000 + CaptureProcId);
        q.Bind("ProtocoloId", ProtocoloId);
        q.ExecSQL();
    }

    static void Valor(Database& db, int CaptureProcId, int IndexId, const std::string& codigo, const std::string& valor,
                      int ProcId = 10) {
        // ProcId comes last here, defaulting to class 10, but first in GravaValorIndice.
        GravaValorIndice(db, ProcId, CaptureProcId, IndexId, codigo, valor);
    }

    // The receipt each process carries, by process number.
    static std::vector<std::pair<int, int>> Marcas(Database& db) {
        Query q(db);
        // Ordered by process number, so the result compares directly with an expected vector.
        q.Add("select CaptureProcId, ProtocoloId from CaptureProcs order by CaptureProcId");
        q.Open();
        std::vector<std::pair<int, int>> marcas;
        while (q.Next())
            marcas.emplace_back(q.Int("CaptureProcId"), q.Int("ProtocoloId"));
        return marcas;
    }

    static std::vector<int> Protocolos(Database& db) {
        Query q(db);
        // Ordered by number, so the result compares directly with an expected vector.
        q.Add("select ProtocoloId from Protocolos order by ProtocoloId");
        q.Open();
        std::vector<int> numeros;
        while (q.Next())
            numeros.push_back(q.Int("ProtocoloId"));
        return numeros;
    }

    Database& Db() { return estacao->Db(); }
    // A receipt issue's session on this station: its configuration, and a connection of its own to its database.
    void Prepara(SessaoProtocolo& sessao) {
        // Copies the configuration and ini name, then gives the session's database its own
        // parameters from the comma-separated ConfDb items instead of sharing the station's
        // connection.
        sessao.Config = estacao->Estacao().Config;
        sessao.IniFileName = estacao->Ini();
        sessao.DB.SetParams(SplitCommaText(sessao.Config.ConfDb));
    }
    std::string Relatorios() const { return estacao->Base() + "Relatorios/"; }
    std::string Arquivo(int numero) const { return NomeArquivoProtocolo(Relatorios(), numero); }
    std::vector<std::string> ArquivosRelatorios() const {
        std::vector<std::string> nomes;
        for (const auto& entrada : std::filesystem::directory_iterator(Relatorios()))
            nomes.push_back(entrada.path().filename().string());
        // Sorted because directory_iterator yields entries in no set order.
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }

    // The next receipt number the server gives.
    void ProximoProtocolo(int64_t numero) {
        // Changes only the server's next receipt number, which the next issue against this station
        // receives.
        servidor.EditData([numero](CaptureData& d) { d.NextReceipt = numero; });
    }

    // servidor is declared before estacao, so it is constructed first and destroyed last.
    CaptureTestServer servidor;
    std::unique_ptr<TestStation> estacao;
};
