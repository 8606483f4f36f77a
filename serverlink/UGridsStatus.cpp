/*
 * Builds the status lists of one class's captured processes and their CSV export. Carrega reads
 * only the ids and error counts of the listed processes, along with the column titles and the
 * code-to-name maps. Celulas then reads the cells on demand, one block of LinhasPorBloco processes
 * at a time, and keeps the most recently used blocks in a cache. Carrega must run before any
 * Celulas call, and each Carrega drops the cached blocks.
 */
#include "serverlink/UGridsStatus.h"

#include <algorithm>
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

// The seven fixed columns, in the order of the seven cells LeBloco builds for each process; the
// class's index names follow them.
const std::vector<std::string> TitulosProcesso = {
    "Processo", "Lote", "Status", "Protocolo", "Data Captura", "Último Envio", "Tentativas de Envio"};

// Which processes a list shows and in which order; both texts are fixed here, never built from input.
struct rFiltroGrid {
    const char* Processos;
    const char* Ordem;
};
// Waiting processes have a status below StatusEnviado, bound as :Enviado, and are listed oldest
// first. The sent list takes the rest, leaves out rows with OnSave set and lists them newest
// first.
const rFiltroGrid FiltroAguardando = {"Status < :Enviado", "CaptureProcId"};
const rFiltroGrid FiltroEnviados = {"Status >= :Enviado and OnSave = 0", "CaptureProcId desc"};

// The blocks of rows kept in memory: a few screens up and down.
constexpr size_t BlocosGuardados = 32;

// A null, zero or negative id shows as an empty cell: LoteId 0 gives "", and 42 gives "42".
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
        // Keeps the last eight characters of the time text, or all of it when it is shorter.
        texto += h.substr(h.size() > 8 ? h.size() - 8 : 0);
    }
    return texto;
}

// "I" and the position: built by appending, as a literal before a temporary string trips GCC 12's -Wrestrict at -O3.
std::string NomeParametro(int i) {
    std::string nome = "I";
    return nome.append(std::to_string(i));
}

// ":I0, :I1, ..." for the processes of one block.
std::string ParametrosBloco() {
    // Were LinhasPorBloco 3, this would give ":I0, :I1, :I2". The length never changes, so every
    // block uses the same statement text.
    std::string lista;
    for (int i = 0; i < TListaStatus::LinhasPorBloco; ++i)
        lista.append(i ? ", :" : ":").append(NomeParametro(i));
    return lista;
}

// The block's processes into the statement; a short block repeats its last process.
void LigaBloco(Query& q, const std::vector<int>& ids) {
    // ids must hold at least one process, which LeBloco ensures. With four slots and ids {7, 9},
    // the slots get 7, 9, 9, 9, and the repeats add nothing to the in list.
    for (int i = 0; i < TListaStatus::LinhasPorBloco; ++i)
        q.Bind(NomeParametro(i), ids[std::min(static_cast<size_t>(i), ids.size() - 1)]);
}

std::map<std::string, std::string> NomesPorCodigo(Database& db, const char* tabela, const char* colunaCodigo,
                                                  const char* colunaNome) {
    Query q(db);
    q.SetUniDirectional(true);
    // Active rows come first, and emplace keeps the first row of each code. An active name
    // therefore wins over an inactive one, and among equals the lowest rowid wins. Rows with a
    // null code are skipped.
    q.Add(std::string("select ") + colunaCodigo + " as Codigo, " + colunaNome + " as Nome from " + tabela +
          " order by Ativo desc, rowid");
    q.Open();
    std::map<std::string, std::string> nomes;
    while (q.Next())
        if (!q.IsNull("Codigo"))
            nomes.emplace(q.Text("Codigo"), q.Text("Nome"));
    return nomes;
}

std::string NomeDoCodigo(const std::map<std::string, std::string>& nomes, const std::string& codigo) {
    const auto nome = nomes.find(codigo);
    // An unknown code gives an empty text, not the code itself.
    return nome == nomes.end() ? std::string() : nome->second;
}

bool Contem(const std::string& texto, const char* parte) {
    return texto.find(parte) != std::string::npos;
}

std::string CampoCsv(const std::string& texto) {
    // Doubles each quote and wraps the text in quotes. Every field, the last one included, ends
    // with a comma: ab"c becomes "ab""c",.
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

rNomesCodigos CarregaNomesCodigos(Database& db) {
    return {NomesPorCodigo(db, "Sources", "SourceCode", "SourceName"),
            NomesPorCodigo(db, "TypeDef", "TypeCode", "TypeName"), NomesPorCodigo(db, "DocDef", "Code", "DocName")};
}

rResultado TListaStatus::Carrega(Database& db, int ProcId, EListaStatus lista) {
    try {
        // Everything is read into locals, and the members are set only after every query
        // succeeded, so a failure leaves the previous list in place.
        const rFiltroGrid& filtro = lista == EListaStatus::Aguardando ? FiltroAguardando : FiltroEnviados;
        std::vector<std::string> titulos = TitulosProcesso;
        for (std::string& nome : PegaNomesIndices(db, ProcId))
            titulos.push_back(std::move(nome));
        auto nomes = std::make_shared<const rNomesCodigos>(CarregaNomesCodigos(db));
        Query q(db);
        q.SetUniDirectional(true);
        q.Add(std::string("select CaptureProcId, ErrorCount from CaptureProcs where ProcId = :ProcId and ") +
              filtro.Processos + " order by " + filtro.Ordem);
        q.Bind("ProcId", ProcId);
        q.Bind("Enviado", Numero(StatusEnviado));
        q.Open();
        std::vector<rProcessoLista> processos;
        while (q.Next())
            processos.push_back({q.Int("CaptureProcId"), q.IsNull("ErrorCount") ? 0 : q.Int("ErrorCount")});
        db_ = &db;
        ProcId_ = ProcId;
        titulos_ = std::move(titulos);
        processos_ = std::move(processos);
        nomes_ = std::move(nomes);
        // Cached cells belong to the previous load and would show the wrong processes.
        blocos_.clear();
        return Sucesso();
    } catch (const std::exception& e) {
        return Falha(ECodigoResultado::BancoDeDados, e.what(), e.what());
    }
}

TListaStatus TListaStatus::NoBanco(Database& db) const {
    // The copy shares the name maps through the shared pointer but has no cached blocks, so its
    // cells are read through db.
    TListaStatus copia;
    copia.db_ = &db;
    copia.ProcId_ = ProcId_;
    copia.titulos_ = titulos_;
    copia.processos_ = processos_;
    copia.nomes_ = nomes_;
    return copia;
}

const std::vector<std::string>& TListaStatus::Celulas(int linha) {
    // With blocks of 100, row 250 would be block 2, position 50.
    const int bloco = linha / LinhasPorBloco;
    auto lido = std::find_if(blocos_.begin(), blocos_.end(), [bloco](const auto& b) { return b.first == bloco; });
    // A block that is not cached is read and placed at the front, and a cached one is moved to the
    // front without copying. The back therefore holds the least recently used block. The returned
    // reference stays valid until that block is evicted or Carrega runs again.
    if (lido == blocos_.end()) {
        LeBloco(bloco);
        lido = blocos_.begin();
    } else if (lido != blocos_.begin()) {
        blocos_.splice(blocos_.begin(), blocos_, lido);
        lido = blocos_.begin();
    }
    return lido->second.at(static_cast<size_t>(linha % LinhasPorBloco));
}

void TListaStatus::LeBloco(int bloco) {
    // Celulas before a successful Carrega, or for a row past the end, throws DbError instead of
    // reading.
    if (!db_)
        throw DbError("lista de processos não carregada");
    const size_t inicio = static_cast<size_t>(bloco) * LinhasPorBloco;
    const size_t fim = std::min(inicio + LinhasPorBloco, processos_.size());
    if (inicio >= fim)
        throw DbError("linha fora da lista de processos");
    std::vector<int> ids;
    for (size_t i = inicio; i < fim; ++i)
        ids.push_back(processos_[i].CaptureProcId);
    std::map<int, std::vector<std::string>> celulas;

    Query q(*db_);
    q.SetUniDirectional(true);
    q.Add("select * from CaptureProcs where CaptureProcId in (" + ParametrosBloco() + ")");
    LigaBloco(q, ids);
    q.Open();
    while (q.Next()) {
        const int id = q.Int("CaptureProcId");
        celulas[id] = {std::to_string(id),
                       NumeroPositivo(q, "LoteId"),
                       q.Text("ErrorDesc"),
                       NumeroPositivo(q, "ProtocoloId"),
                       DataHoraTexto(q, "DataHora", "Hora"),
                       DataHoraTexto(q, "DataUEnvio", "HoraUEnvio"),
                       q.IsNull("ErrorCount") ? std::string() : TextoTentativas(q.Int("ErrorCount"))};
    }

    // Identical rows once, in IndexOrder.
    Query v(*db_);
    v.SetUniDirectional(true);
    v.Add("select IV.CaptureProcId, IV.IndexValue, IV.IndexCode, ProcDef.TypeIndexCode, ProcIndexDef.FormatType, "
          "ProcIndexDef.IndexOrder, IndexDef.Type");
    v.Add("from CaptureProcsIndexValues as IV");
    v.Add("join IndexDef on IndexDef.IndexId = IV.IndexId");
    v.Add("join ProcIndexDef on ProcIndexDef.IndexId = IndexDef.IndexId and ProcIndexDef.ProcId = IV.ProcId");
    v.Add("join ProcDef on ProcDef.ProcId = IV.ProcId");
    v.Add("join CaptureProcs on CaptureProcs.CaptureProcId = IV.CaptureProcId");
    v.Add("where IV.ProcId = :ProcId and ProcDef.Ativo = 1 and ProcIndexDef.Ativo = 1 and IndexDef.Ativo = 1");
    v.Add("and CaptureProcs.OnSave = 0 and IV.CaptureProcId in (" + ParametrosBloco() + ")");
    v.Add("group by IV.CaptureProcId, IV.IndexValue, ProcDef.TypeIndexCode, ProcIndexDef.FormatType, "
          "ProcIndexDef.IndexOrder, IndexDef.Type, IV.IndexCode");
    v.Add("order by IV.CaptureProcId, ProcIndexDef.IndexOrder");
    v.Bind("ProcId", ProcId_);
    LigaBloco(v, ids);
    v.Open();
    while (v.Next()) {
        const auto processo = celulas.find(v.Int("CaptureProcId"));
        // Values of processes missing from the first query's result are dropped.
        if (processo == celulas.end())
            continue;
        // The value of the class's type index is shown by its type name.
        const bool campoTipo = !v.IsNull("TypeIndexCode") && v.Text("TypeIndexCode") == v.Text("IndexCode");
        processo->second.push_back(
            TextoValorIndice(v.Text("IndexValue"), v.Text("Type"), v.Text("FormatType"), campoTipo, *nomes_));
    }

    std::vector<std::vector<std::string>> linhas;
    // Rows follow the order of ids, which is the list's order, not the order the query returned.
    for (const int id : ids) {
        auto processo = celulas.find(id);
        // A process the first query no longer finds keeps only its id.
        std::vector<std::string> linha =
            processo == celulas.end() ? std::vector<std::string>{std::to_string(id)} : std::move(processo->second);
        // Values are placed by position: the last, untitled column takes one more, the rest has no column.
        linha.resize(static_cast<size_t>(Colunas()));
        linhas.push_back(std::move(linha));
    }
    // When the cache is full, the least recently used block is dropped.
    if (blocos_.size() >= BlocosGuardados)
        blocos_.pop_back();
    blocos_.emplace_front(bloco, std::move(linhas));
}

rResultado CarregaGridAguardando(Database& db, int ProcId, TListaStatus& lista) {
    return lista.Carrega(db, ProcId, EListaStatus::Aguardando);
}

rResultado CarregaGridEnviados(Database& db, int ProcId, TListaStatus& lista) {
    return lista.Carrega(db, ProcId, EListaStatus::Enviados);
}

std::string TextoTentativas(int ErrorCount) {
    // The attempt shown is the next one. With a limit of 5, ErrorCount 2 gives "3 de 5", and 5 or
    // more gives the exceeded text.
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

std::string TextoValorIndice(const std::string& valor, const std::string& Type, const std::string& FormatType,
                             bool campoTipo, const rNomesCodigos& nomes) {
    // The transforms apply in sequence, each on the text the previous step left, with the
    // type-name lookup last.
    std::string texto = valor;
    if (Type == "DT")
        texto = IsoDateToBr(texto);
    if (Contem(FormatType, "DOCTYPE"))
        texto = NomeDoCodigo(nomes.Documentos, texto);
    if (Contem(FormatType, "SOURCECODE"))
        texto = NomeDoCodigo(nomes.Sources, texto);
    if (FormatType == "CNPJ" || FormatType == "CPF" || FormatType == "CPFCNPJ")
        texto = FormataCPFCNPJ(texto);
    if (campoTipo)
        texto = NomeDoCodigo(nomes.Tipos, texto);
    return texto;
}

std::string NomeArquivoCSV(const std::string& pastaRelatorios, const std::string& ProcName, DbDateTime momento) {
    const DbTime hora = TimeOf(momento);
    char texto[16];
    std::snprintf(texto, sizeof texto, " %02d-%02d-%02d", static_cast<int>(hora.hours().count()),
                  static_cast<int>(hora.minutes().count()), static_cast<int>(hora.seconds().count()));
    // pastaRelatorios is joined as it stands, so it must end with a separator. Only the class name
    // is made safe.
    return pastaRelatorios + NomeArquivoSeguro(ProcName) + " " + DbDateText(DateOf(momento)) + texto + ".csv";
}

rResultado GravaGridsCSV(const std::string& arquivo, TListaStatus& lista, bool comTitulos) {
    auto grava = [&arquivo](const std::vector<std::string>& celulas) {
        std::string texto;
        for (const std::string& celula : celulas)
            texto += CampoCsv(celula);
        return AdicionaLinhaRelatorio(arquivo, texto);
    };
    // Each line is appended as soon as it is built, so a failure part way through leaves the
    // earlier lines in the file.
    const rResultado falhaArquivo = Falha(ECodigoResultado::Arquivo, "não foi possível gravar o arquivo " + arquivo);
    if (comTitulos) {
        std::vector<std::string> titulos = lista.Titulos();
        // An empty title for the untitled last column, so the title line has as many fields as a
        // row.
        titulos.emplace_back();
        if (!grava(titulos))
            return falhaArquivo;
    }
    // An empty list still writes one row of empty fields.
    if (lista.Linhas() == 0)
        return grava(std::vector<std::string>(static_cast<size_t>(lista.Colunas()))) ? Sucesso() : falhaArquivo;
    try {
        for (int linha = 0; linha < lista.Linhas(); ++linha)
            if (!grava(lista.Celulas(linha)))
                return falhaArquivo;
    } catch (const std::exception& e) {
        // Cells read on demand may throw, which ends the export with a database failure.
        return Falha(ECodigoResultado::BancoDeDados, e.what(), e.what());
    }
    return Sucesso();
}
