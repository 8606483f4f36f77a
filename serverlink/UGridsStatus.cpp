#include "serverlink/UGridsStatus.h"

#include <cstdio>
#include <map>

#include "capture/UProcessoGravado.h"
#include "capture/UStatusProcesso.h"
#include "capture/UTextosIndices.h"
#include "foundation/UConfig.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"
#include "serverlink/ULimpeza.h"

namespace {

const std::vector<std::string> TitulosProcesso = {
    "Processo", "Lote", "Status", "Protocolo", "Data Captura", "Último Envio", "Tentativas de Envio"};

// Which processes a grid lists; both texts are fixed here, never built from input.
struct rFiltroGrid {
    const char* Processos;
    const char* Ordem;
};
const rFiltroGrid FiltroAguardando = {"Status < :Enviado", "CaptureProcId"};
const rFiltroGrid FiltroEnviados = {"Status >= :Enviado and OnSave = 0", "CaptureProcId desc"};

std::string NumeroPositivo(const Query& q, const std::string& campo) {
    if (q.IsNull(campo) || q.Int64(campo) <= 0)
        return {};
    return std::to_string(q.Int64(campo));
}

// A stored date (and time) column day/month/year, then the time column; each only when not null.
std::string DataHoraTexto(const Query& q, const std::string& data, const std::string& hora) {
    std::string texto;
    if (!q.IsNull(data))
        texto = IsoDateToBr(q.Text(data).substr(0, 10));
    if (!q.IsNull(hora)) {
        const std::string h = q.Text(hora);
        if (!texto.empty())
            texto += ' ';
        texto += h.substr(h.size() > 8 ? h.size() - 8 : 0);
    }
    return texto;
}

// The index value texts of the class's listed processes, by process, in IndexOrder; identical rows once.
std::map<int, std::vector<std::string>> ValoresIndices(Database& db, int ProcId, const rFiltroGrid& filtro) {
    Query q(db);
    q.Add("select IV.CaptureProcId, IV.IndexValue, IV.IndexCode, ProcDef.TypeIndexCode, ProcIndexDef.FormatType, "
          "ProcIndexDef.IndexOrder, IndexDef.Type");
    q.Add("from CaptureProcsIndexValues as IV");
    q.Add("join IndexDef on IndexDef.IndexId = IV.IndexId");
    q.Add("join ProcIndexDef on ProcIndexDef.IndexId = IndexDef.IndexId and ProcIndexDef.ProcId = IV.ProcId");
    q.Add("join ProcDef on ProcDef.ProcId = IV.ProcId");
    q.Add("join CaptureProcs on CaptureProcs.CaptureProcId = IV.CaptureProcId");
    q.Add("where IV.ProcId = :ProcId and ProcDef.Ativo = 1 and ProcIndexDef.Ativo = 1 and IndexDef.Ativo = 1");
    q.Add(std::string("and CaptureProcs.OnSave = 0 and CaptureProcs.") + filtro.Processos);
    q.Add("group by IV.CaptureProcId, IV.IndexValue, ProcDef.TypeIndexCode, ProcIndexDef.FormatType, "
          "ProcIndexDef.IndexOrder, IndexDef.Type, IV.IndexCode");
    q.Add("order by IV.CaptureProcId, ProcIndexDef.IndexOrder");
    q.Bind("ProcId", ProcId);
    q.Bind("Enviado", Numero(StatusEnviado));
    q.Open();
    std::map<int, std::vector<std::string>> valores;
    while (q.Next()) {
        const bool campoTipo = !q.IsNull("TypeIndexCode") && q.Text("TypeIndexCode") == q.Text("IndexCode");
        valores[q.Int("CaptureProcId")].push_back(
            TextoValorIndice(db, q.Text("IndexValue"), q.Text("Type"), q.Text("FormatType"), campoTipo));
    }
    return valores;
}

rGridStatus CarregaGrid(Database& db, int ProcId, const rFiltroGrid& filtro) {
    rGridStatus grid;
    grid.Titulos = TitulosProcesso;
    for (std::string& nome : PegaNomesIndices(db, ProcId))
        grid.Titulos.push_back(std::move(nome));
    std::map<int, std::vector<std::string>> valores = ValoresIndices(db, ProcId, filtro);
    Query q(db);
    q.Add(std::string("select * from CaptureProcs where ProcId = :ProcId and ") + filtro.Processos + " order by " +
          filtro.Ordem);
    q.Bind("ProcId", ProcId);
    q.Bind("Enviado", Numero(StatusEnviado));
    q.Open();
    while (q.Next()) {
        rLinhaStatus linha;
        linha.CaptureProcId = q.Int("CaptureProcId");
        linha.ErrorCount = q.IsNull("ErrorCount") ? 0 : q.Int("ErrorCount");
        linha.Celulas = {std::to_string(linha.CaptureProcId),
                         NumeroPositivo(q, "LoteId"),
                         q.Text("ErrorDesc"),
                         NumeroPositivo(q, "ProtocoloId"),
                         DataHoraTexto(q, "DataHora", "Hora"),
                         DataHoraTexto(q, "DataUEnvio", "HoraUEnvio"),
                         q.IsNull("ErrorCount") ? std::string() : TextoTentativas(linha.ErrorCount)};
        for (std::string& valor : valores[linha.CaptureProcId])
            linha.Celulas.push_back(std::move(valor));
        // Values are placed by position: the last, untitled column takes one more, the rest has no column.
        linha.Celulas.resize(grid.Titulos.size() + 1);
        grid.Linhas.push_back(std::move(linha));
    }
    return grid;
}

// The grid, or the database's failure; grid changes only when the whole grid was read.
rResultado CarregaGridFiltrado(Database& db, int ProcId, const rFiltroGrid& filtro, rGridStatus& grid) {
    try {
        grid = CarregaGrid(db, ProcId, filtro);
        return Sucesso();
    } catch (const std::exception& e) {
        return Falha(ECodigoResultado::BancoDeDados, e.what(), e.what());
    }
}

bool Contem(const std::string& texto, const char* parte) {
    return texto.find(parte) != std::string::npos;
}

std::string CampoCsv(const std::string& texto) {
    std::string campo = "\"";
    for (char c : texto) {
        if (c == '"')
            campo += '"';
        campo += c;
    }
    return campo + "\",";
}

// A class name from the server as part of a file name: no folder separator, no control character.
std::string NomeArquivoSeguro(const std::string& nome) {
    std::string seguro;
    for (char c : nome)
        seguro += (c == '/' || c == '\\' || static_cast<unsigned char>(c) < ' ') ? '_' : c;
    return seguro;
}

} // namespace

rResultado CarregaGridAguardando(Database& db, int ProcId, rGridStatus& grid) {
    return CarregaGridFiltrado(db, ProcId, FiltroAguardando, grid);
}

rResultado CarregaGridEnviados(Database& db, int ProcId, rGridStatus& grid) {
    return CarregaGridFiltrado(db, ProcId, FiltroEnviados, grid);
}

std::string TextoTentativas(int ErrorCount) {
    if (ErrorCount == 0)
        return "Nenhuma";
    const std::string limite = std::to_string(LimiteTentativasEnvio);
    if (OfereceReenvio(ErrorCount))
        return "Excedidas as " + limite + " tentativas de Envio";
    return std::to_string(ErrorCount + 1) + " de " + limite;
}

bool OfereceReenvio(int ErrorCount) {
    return ErrorCount >= LimiteTentativasEnvio;
}

std::string TextoValorIndice(Database& db, const std::string& valor, const std::string& Type,
                             const std::string& FormatType, bool campoTipo) {
    std::string texto = valor;
    if (Type == "DT")
        texto = IsoDateToBr(texto);
    if (Contem(FormatType, "DOCTYPE"))
        texto = PegaNomeDocumento(db, texto);
    if (Contem(FormatType, "SOURCECODE"))
        texto = PegaNomeSource(db, texto);
    if (FormatType == "CNPJ" || FormatType == "CPF" || FormatType == "CPFCNPJ")
        texto = FormataCPFCNPJ(texto);
    if (campoTipo)
        texto = PegaNomeTipo(db, texto);
    return texto;
}

std::string PegaNomeSource(Database& db, const std::string& codigo) {
    return PegaNomePorCodigo(db, "Sources", "SourceCode", "SourceName", codigo);
}

std::string PegaNomeTipo(Database& db, const std::string& codigo) {
    return PegaNomePorCodigo(db, "TypeDef", "TypeCode", "TypeName", codigo);
}

std::string NomeArquivoCSV(const std::string& pastaRelatorios, const std::string& ProcName, DbDateTime momento) {
    const DbTime hora = TimeOf(momento);
    char texto[16];
    std::snprintf(texto, sizeof texto, " %02d-%02d-%02d", static_cast<int>(hora.hours().count()),
                  static_cast<int>(hora.minutes().count()), static_cast<int>(hora.seconds().count()));
    return pastaRelatorios + NomeArquivoSeguro(ProcName) + " " + DbDateText(DateOf(momento)) + texto + ".csv";
}

rResultado GravaGridsCSV(const std::string& arquivo, const rGridStatus& grid, bool comTitulos) {
    std::vector<std::vector<std::string>> linhas;
    if (comTitulos) {
        linhas.push_back(grid.Titulos);
        linhas.back().emplace_back();
    }
    for (const rLinhaStatus& linha : grid.Linhas)
        linhas.push_back(linha.Celulas);
    if (grid.Linhas.empty())
        linhas.emplace_back(grid.Titulos.size() + 1);
    for (const std::vector<std::string>& celulas : linhas) {
        std::string texto;
        for (const std::string& celula : celulas)
            texto += CampoCsv(celula);
        if (!AdicionaLinhaRelatorio(arquivo, texto))
            return Falha(ECodigoResultado::Arquivo, "não foi possível gravar o arquivo " + arquivo);
    }
    return Sucesso();
}
