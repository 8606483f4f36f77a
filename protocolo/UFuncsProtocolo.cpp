/*
 * Drives one receipt issue. It loads the station settings into a session, selects processes still
 * without a receipt, and gets a number for their batches from the server. It then gathers each
 * row's class name and index values, has the layout draw the PDF to a temporary file, and records
 * the receipt and moves the file into place in one transaction. GeraProtocoloTipo runs these steps
 * in that order and keeps the core open until it returns. Failures go through Avisa, which picks
 * boxes or the trace from the session's Caixas.
 */
#include "protocolo/UFuncsProtocolo.h"

#include "capture/UPacote.h"
#include "capture/UStatusProcesso.h"
#include "capture/UTextosIndices.h"
#include "foundation/UArquivos.h"
#include "foundation/UDbEngine.h"
#include "foundation/UNotificador.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"
#include "foundation/encrypt.h"
#include "protocolo/UProtLayouts.h"
#include "protocolo/UProtocoloNucleo.h"
#include "protocolo/USessaoProtocolo.h"
#include "serverlink/UServerCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace {

// Separator between the parts of a box text; the box turns it into a line break.
const char* const CR = "\r";

// Shows texto and writes the forced trace line linha ("" writes none). Without boxes the text goes to the trace
// instead, unless the line already says the same.
void Avisa(const SessaoProtocolo& sessao, const std::string& texto, const std::string& linha) {
    if (!linha.empty())
        Trace(linha, true);
    if (sessao.Caixas)
        sessao.Caixas->Mensagem(texto);
    else if (texto != linha)
        Trace(texto, true);
}

// After the server gave the number, every failure names it: that number will never be used.
void FalhaAposNumero(const SessaoProtocolo& sessao, int32_t numero, const std::string& erro) {
    const std::string n = std::to_string(numero);
    // The box text breaks at CR; the trace line joins the same parts with " - " so it stays on one
    // line.
    Avisa(sessao, std::string("Falha ao gerar protocolo") + CR + "Protocolo: " + n + CR + "Erro: " + erro,
          "Falha ao gerar protocolo - Protocolo: " + n + " - Erro: " + erro);
}

void TracePasso(const rLayoutProtocolo& layout, EPassoProtocolo passo, int32_t numero) {
    const std::string linha = TextoPassoProtocolo(layout, passo, numero);
    // A layout may give no text for a step, and then nothing is traced.
    if (!linha.empty())
        Trace(linha);
}

std::tm HoraLocal() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    // The reentrant localtime_r fills local without sharing the static buffer that localtime uses.
    localtime_r(&t, &local);
    return local;
}

// The receipt row and the processes' marks stand or fall together with the file: the file is renamed into place
// inside the transaction, never over another, and taken away again when the commit fails.
void GravaProtocolo(Database& db, int32_t numero, const AProcessosProtocolo& processos, const std::string& temporario,
                    const std::string& arquivo) {
    Trace("Atualizando Processos do Protocolo");
    Transaction transacao(db);
    Query protocolo(db);
    // The row, the process marks and the file move all happen before Commit, inside one
    // transaction.
    protocolo.Add("insert into Protocolos values (:ProtocoloId, :Data)");
    protocolo.Bind("ProtocoloId", numero);
    protocolo.Bind("Data", DateOf(LocalNow()));
    protocolo.ExecSQL();
    for (const rDadoProtocolo& processo : processos)
        MarcaProtocoloProcesso(db, processo.CaptureProcId, numero);
    // The move comes after the rows and before the commit. A failed move throws with nothing
    // committed; a failed commit removes the moved file below.
    if (!MoveSemSubstituir(temporario, arquivo)) {
        // EEXIST: a file with this number is already there and is never overwritten.
        if (errno == EEXIST)
            throw std::runtime_error("Já existe o arquivo de protocolo " + arquivo);
        throw std::runtime_error("Não foi possível gravar " + arquivo + ": " + std::strerror(errno));
    }
    try {
        transacao.Commit();
    } catch (const std::exception&) {
        std::error_code ec;
        // The error_code form keeps a failed removal from replacing the commit's exception, which
        // throw; then passes on.
        std::filesystem::remove(arquivo, ec);
        throw;
    }
}

// Draws and records the receipt numero; false when it was shown and traced why not.
bool EmiteProtocolo(SessaoProtocolo& sessao, Database& db, const rLayoutProtocolo& layout, int32_t numero,
                    AProcessosProtocolo& processos, const std::tm& emissao) {
    const std::string arquivo = NomeArquivoProtocolo(sessao.DirRelatorios, numero);
    // The temporary file sits beside the final one, in the same folder.
    const std::string temporario = arquivo + ".tmp";
    std::string erro;
    try {
        TracePasso(layout, EPassoProtocolo::Inicio, numero);
        AProtIndices codigos;
        // One entry per layout code, in column order. Each definition stays empty until
        // PegaDadosIndices fills it.
        for (const std::string& codigo : layout.Codigos)
            codigos.push_back({codigo, {}, {}});
        // A layout with no codes skips the IndexDef lookups.
        if (!codigos.empty()) {
            TracePasso(layout, EPassoProtocolo::DadosIndices, numero);
            PegaDadosIndices(codigos);
        }
        TracePasso(layout, EPassoProtocolo::PopulaDados, numero);
        // Each failure path only sets erro. The cleanup and the report after the try serve all of
        // them alike.
        if (!PopulaDadosProcessosProtocolo(sessao, processos, codigos)) {
            erro = "Não foi possível reunir os dados dos processos";
        } else {
            TracePasso(layout, EPassoProtocolo::CriaPdf, numero);
            if (!layout.CriaPdf(sessao.Config, numero, processos, emissao, temporario)) {
                erro = "Não foi possível criar o arquivo " + temporario;
            } else {
                TracePasso(layout, EPassoProtocolo::PdfCriado, numero);
                // GravaProtocolo throws on failure. The catch below turns its message into erro.
                GravaProtocolo(db, numero, processos, temporario, arquivo);
                return true;
            }
        }
    } catch (const std::exception& e) {
        erro = e.what();
    }
    std::error_code ec;
    // The error_code form makes a temporary file that was never created no error.
    std::filesystem::remove(temporario, ec);
    FalhaAposNumero(sessao, numero, erro);
    return false;
}

// The session's settings, credentials and folders, installed for the core; false when shown and traced why not.
bool IniciaSessao(SessaoProtocolo& sessao) {
    std::string motivo;
    try {
        const rResultado carregada = CarregaConfiguracaoProtocolo(sessao);
        motivo = carregada.Mensagem;
        // On failure, motivo keeps the loader's message for the notice below.
        if (carregada.Ok()) {
            // Every line of an issue is written, whatever the station's setting.
            sessao.Config.TraceEnabled = 1;
            // Diretorio is joined without a separator, so it must end in one for the reports to
            // land in its Relatorios subfolder.
            sessao.DirRelatorios = sessao.Config.Diretorio + "Relatorios/";
            InstalaSessaoProtocolo(sessao);
            // The decrypted credentials are used by PegaIdProtocolo's server call.
            sessao.Usuario = DecryptText(sessao.Config.Sec1);
            sessao.Senha = DecryptText(sessao.Config.Sec2);
            return true;
        }
    } catch (const std::exception& e) {
        motivo = e.what();
    }
    // The same text is given for both the box and the trace line, so without boxes it is traced
    // once.
    Avisa(sessao, "Falha carregando dados do INI " + motivo, "Falha carregando dados do INI " + motivo);
    return false;
}

} // namespace

int32_t GeraProtocoloTipo(int tipo, const std::string& arquivo, Notificador* caixas) {
    SessaoProtocolo sessao(caixas);
    sessao.ArquivoConfiguracao = arquivo;
    const rLayoutProtocolo* layout = LayoutProtocolo(tipo);
    // An unknown tipo gives no layout and returns -1 without any notice.
    if (!layout || !IniciaSessao(sessao))
        return -1;
    // From here on, every return and every exception ends the core, because the destructor calls
    // EncerraNucleoProtocolo.
    struct Encerra {
        ~Encerra() { EncerraNucleoProtocolo(); }
    } encerra;
    try {
        Trace("Inicia Protocolo - Versão:" + VersaoPrograma);
        Trace("Entrando em PegaProtocolo");
        int32_t numero = -1;
        AProcessosProtocolo processos;
        if (!PegaProtocolo(sessao, numero, processos))
            return numero == 0 ? 0 : -1;
        Trace("Protocolo: " + std::to_string(numero) + " Criado");
        // The issue time is taken once here and handed to the layout.
        return EmiteProtocolo(sessao, FindDatabase(), *layout, numero, processos, HoraLocal()) ? numero : -1;
    } catch (const std::exception& e) {
        Avisa(sessao, std::string("Falha ao gerar protocolo") + CR + "Erro: " + e.what(),
              std::string("Falha ao gerar protocolo - Erro: ") + e.what());
    }
    return -1;
}

bool PegaProtocolo(SessaoProtocolo& sessao, int32_t& numero, AProcessosProtocolo& processos) {
    // Reset first, so every early false reports -1 unless the server answered 0.
    numero = -1;
    try {
        Trace("Entrando em PegaProcessosProtocolo");
        std::string lotes;
        if (!PegaProcessosProtocolo(sessao, processos, lotes)) {
            Avisa(sessao, "Não há Processos para Gerar protocolo", "Não há Processos para Gerar protocolo");
            return false;
        }
        Trace("Entrando em PegaIdProtocolo");
        int64_t recebido = 0;
        if (!PegaIdProtocolo(sessao, lotes, recebido))
            return false;
        const std::string falha = "Falha ao gerar protocolo - Retorno:" + std::to_string(recebido);
        // 0 is no receipt: nothing may be written under it.
        if (recebido <= 0) {
            Avisa(sessao, falha, falha);
            // A negative answer is reported like 0 but returns -1. Example: -5 shows "Retorno:-5"
            // and numero stays -1.
            numero = recebido == 0 ? 0 : -1;
            return false;
        }
        // The caller receives 32 bits; a number cut short would name another receipt.
        if (recebido > std::numeric_limits<int32_t>::max()) {
            const std::string texto = falha + " - número acima de " +
                                      std::to_string(std::numeric_limits<int32_t>::max()) + ", protocolo não gerado";
            Avisa(sessao, texto, texto);
            return false;
        }
        numero = static_cast<int32_t>(recebido);
        return true;
    } catch (const std::exception& e) {
        Avisa(sessao, std::string("Falha ao receber ID do Protocolo") + CR + "Erro: " + e.what(),
              std::string("Falha ao receber ID do Protocolo - Erro: ") + e.what());
        return false;
    }
}

bool PegaProcessosProtocolo(const SessaoProtocolo& sessao, AProcessosProtocolo& processos, std::string& lotes) {
    Trace("Pegando Processos para Protocolo");
    Query q;
    // Nothing is written while the rows are read: they are stepped, and no more are read than the receipt takes.
    q.SetUniDirectional(true);
    // The classes drive the join: they are few, and each one's processes without a receipt are found by index,
    // however many processes the station keeps of the classes without receipts.
    for (const char* linha : {" select CaptureProcs.*, ProcDef.ProcName from ", " ProcDef cross join CaptureProcs",
                              " where ", " ProcDef.Ativo = 1 and ", " CaptureProcs.ProcId = ProcDef.ProcId and ",
                              " Protocolo = 1 and ", " ProtocoloId = 0 and"})
        q.Add(linha);
    const bool naImportacao = sessao.Config.ProtocoloNaImportacao != 0;
    // The text added just before ends in "and", so this condition completes the where clause.
    q.Add(CondicaoStatusProtocolo(naImportacao));
    for (const char* linha : {" order by ", " ProcName, ", " CaptureProcs.CaptureProcId ", " limit :Limite "})
        q.Add(linha);
    // Binds the parameters of the condition above, built with the same flag.
    LigaStatusProtocolo(q, naImportacao);
    // LotesPorProtocolo + 1 rows, as the receipts the server already numbered hold.
    q.Bind("Limite", std::max<int64_t>(int64_t{sessao.Config.LotesPorProtocolo} + 1, 0));
    q.Open();
    std::vector<std::string> ids;
    // Rows arrive ordered by class name and then process, so the processes of one class are
    // adjacent.
    while (q.Next()) {
        rDadoProtocolo processo;
        processo.CaptureProcId = q.Int("CaptureProcId");
        processo.ProcId = q.Int("ProcId");
        processo.LoteId = q.Int64("LoteId");
        if (!q.IsNull("DataHora"))
            processo.DataCaptura = IsoDateToBr(DbDateText(q.Date("DataHora")));
        processos.push_back(std::move(processo));
        ids.push_back(std::to_string(q.Int64("LoteId")));
    }
    lotes.clear();
    for (const std::string& id : ids)
        lotes += (lotes.empty() ? "" : ",") + id;
    return !processos.empty();
}

bool PegaIdProtocolo(const SessaoProtocolo& sessao, const std::string& lotes, int64_t& numero) {
    const rFonteCaptura& c = sessao.Config;
    // Starts at 0, so a failed call that leaves numero untouched reads as no number.
    numero = 0;
    // Only ProxyNeed exactly 1 traces the proxy settings.
    if (c.ProxyNeed == 1) {
        Trace("Gerar Protocolo: usando Proxy");
        Trace("Proxy Server: " + c.ProxyServer);
        Trace("Proxy User: " + c.ProxyUser);
    }
    const rResultado recebido =
        NewDeliveryProtocol(StationEndpoint(c.URL), sessao.Usuario, sessao.Senha, c.StationId, lotes, numero);
    if (!recebido.Ok()) {
        Avisa(sessao,
              "V." + VersaoPrograma + " - Id:" + std::to_string(c.StationId) + CR + " Falha ao Gerar Protocolo" + CR +
                  "Erro: " + recebido.Mensagem,
              "");
    }
    // Traced whatever the outcome.
    Trace("Criado Protocolo " + std::to_string(numero));
    return recebido.Ok();
}

void PegaDadosIndiceDef(const std::string& codigo, rIndices& indice) {
    indice.Code = codigo;
    // Cleared first, so a missing row or a failed lookup leaves "" rather than values from before.
    indice.IndexName.clear();
    indice.Type.clear();
    try {
        Query q;
        // An index the server no longer sends still prints the values stored under it as it did.
        q.Add("select * from IndexDef where code = :Code order by Ativo desc");
        q.Bind("Code", codigo);
        q.Open();
        // With several rows, the first one is used, and the active row comes first in the
        // ordering.
        if (!q.Next())
            return;
        if (!q.IsNull("IndexName"))
            indice.IndexName = q.Text("IndexName");
        if (!q.IsNull("Type"))
            indice.Type = q.Text("Type");
    } catch (const std::exception&) {
        // A code without its definition prints its value as stored.
    }
}

void PegaDadosIndices(AProtIndices& codigos) {
    for (rIndices& indice : codigos)
        PegaDadosIndiceDef(indice.Code, indice);
}

bool PopulaDadosProcessosProtocolo(SessaoProtocolo& sessao, AProcessosProtocolo& processos,
                                   const AProtIndices& codigos) {
    try {
        // Loads the session's class list that PegaNomeClasse searches.
        if (const rResultado carregadas = CarregaClassesProtocolo(sessao); !carregadas.Ok()) {
            Trace("Falha ao Popular dados de Processo - Erro: " + carregadas.Mensagem, true);
            return false;
        }
        int classeAnterior = 0;
        std::string nomeClasse;
        for (rDadoProtocolo& processo : processos) {
            // The name is looked up only when ProcId changes. Example: ProcIds 3, 3, 5 cost two
            // lookups.
            if (processo.ProcId != classeAnterior) {
                PegaNomeClasse(sessao, processo.ProcId, nomeClasse);
                classeAnterior = processo.ProcId;
            }
            processo.NomeClasse = nomeClasse;
            // Every row gets its own copy of the codes and their definitions.
            processo.Indices = codigos;
            // The first row that fails stops the loop; later rows are left as they were.
            if (!PegaIndicesProcesso(sessao, processo.ProcId, processo))
                return false;
        }
        return true;
    } catch (const std::exception& e) {
        Trace(std::string("Falha ao Popular dados de Processo - Erro: ") + e.what(), true);
        return false;
    }
}

bool PegaNomeClasse(const SessaoProtocolo& sessao, int ProcId, std::string& nome) {
    // Linear search; the first class with that ProcId wins, and the result is always true.
    const auto classe = std::find_if(sessao.Classes.begin(), sessao.Classes.end(),
                                     [ProcId](const rClasse& c) { return c.ProcId == ProcId; });
    nome = classe == sessao.Classes.end() ? std::string() : classe->ProcName;
    return true;
}

bool PegaIndicesProcesso(SessaoProtocolo& sessao, int ProcId, rDadoProtocolo& processo) {
    // Built once for every failure message. Example: process 12 of class 3 gives "Falha
    // recuperando indices de Processo 12 Classe: 3 Erro: ".
    const std::string falha = "Falha recuperando indices de Processo " + std::to_string(processo.CaptureProcId) +
                              " Classe: " + std::to_string(ProcId) + " Erro: ";
    try {
        aIndices valores;
        if (const rResultado lidos = IndicesGravadosProtocolo(sessao, ProcId, processo.CaptureProcId, valores);
            !lidos.Ok()) {
            Trace(falha + lidos.Mensagem, true);
            return false;
        }
        // Every column starts as "", so a code without a saved value prints empty.
        processo.Valores.assign(processo.Indices.size(), std::string());
        for (size_t i = 0; i < processo.Indices.size(); ++i) {
            const rIndices& indice = processo.Indices[i];
            // The date conversion follows the code's IndexDef Type, not the saved value's format.
            if (!PegaValorIndice(valores, indice.Code, processo.Valores[i], indice.Type))
                return false;
        }
        return true;
    } catch (const std::exception& e) {
        Trace(falha + e.what(), true);
        return false;
    }
}

bool PegaValorIndice(const aIndices& valores, const std::string& codigo, std::string& valor, const std::string& tipo) {
    try {
        const auto gravado =
            std::find_if(valores.begin(), valores.end(), [&codigo](const rIndice& v) { return v.IndexCode == codigo; });
        // A missing code is not a failure: valor keeps the "" set by the caller.
        if (gravado == valores.end())
            return true;
        const std::string& formato = gravado->FormatType;
        valor = gravado->IndexValue;
        // "DOCTYPE" anywhere in the format turns the value into its document's name.
        if (formato.find("DOCTYPE") != std::string::npos)
            valor = PegaNomeDocumento(valor);
        // The three conversions apply in turn to the same value: name, then date, then mask.
        if (tipo == "DT")
            valor = IsoDateToBr(valor);
        // Only these exact format names are masked.
        if (formato == "CNPJ" || formato == "CPF" || formato == "CPFCNPJ")
            valor = FormataCPFCNPJ(valor);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
