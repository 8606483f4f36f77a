/*
 * Loads the capture definitions (classes, sources, types and document types) from the database and
 * hands out station-wide process numbers. A number is taken under TravaNumeros, an exclusive flock
 * on a lock file in the station's config folder, and recorded in a reservations file of "number
 * pid" lines next to it. NovoCaptureProcId picks one above every number in use in the database,
 * page file names, zip packages and live reservations. ReservaCaptureProcIdGravado,
 * ComNumeroLivre, LiberaCaptureProcId and ReservaEntreNumerosEmUso each read and rewrite the
 * reservations only while holding the lock, and a reservation whose program no longer runs is
 * treated as free. IniciaProcesso sets up a new process from a chosen class and gives it a fresh
 * number.
 */
#include "capture/UClasses.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

#include "capture/USessaoCaptura.h"
#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"

namespace {

namespace fs = std::filesystem;

// A column the class needs as a number; a null one is a broken definition, not a zero.
int ColunaClasse(const Query& q, const std::string& coluna) {
    // The thrown message names the class so the broken row can be found in ProcDef.
    if (q.IsNull(coluna))
        throw DbError("Classe " + q.Text("ProcName") + " sem valor em " + coluna);
    return q.Int(coluna);
}

rClasse LeClasse(const Query& q) {
    rClasse c;
    c.ProcId = q.Int("ProcId");
    c.ProcName = q.Text("ProcName");
    c.ProcType = q.Text("ProcType");
    c.Code = q.Text("Code");
    // Digitaliza, RequireFoto and Protocolo must be non-null; ProcId and the text columns are read
    // without that check.
    c.Digitaliza = ColunaClasse(q, "Digitaliza");
    c.RequireFoto = ColunaClasse(q, "RequireFoto");
    c.Protocolo = ColunaClasse(q, "Protocolo");
    c.TypeIndexCode = q.Text("TypeIndexCode");
    return c;
}

// The station-wide lock of the process numbers, held while the object lives.
class TravaNumeros {
  public:
    explicit TravaNumeros(const TEstacao& estacao) {
        std::string caminho = estacao.Config.Diretorio + "captureprocid.lock";
        // The file is only a lock target; nothing is written to it. 0600 applies only when it is
        // first created.
        fd_ = open(caminho.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            throw std::runtime_error("Não foi possível abrir " + caminho + ": " + std::strerror(errno));
        // flock blocks until every other holder has released the lock; a signal interrupting the
        // wait just restarts it.
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR)
                continue;
            // errno is saved first because close may change it before the message is built.
            int erro = errno;
            close(fd_);
            throw std::runtime_error("Não foi possível travar " + caminho + ": " + std::strerror(erro));
        }
    }
    // Closing the descriptor releases the lock, so the lock lasts exactly as long as the object's
    // scope.
    ~TravaNumeros() { close(fd_); }
    TravaNumeros(const TravaNumeros&) = delete;
    TravaNumeros& operator=(const TravaNumeros&) = delete;

  private:
    int fd_ = -1;
};

struct Reserva {
    int Numero = 0;
    pid_t Programa = 0;
};

std::string ArquivoReservas(const TEstacao& estacao) {
    return estacao.Config.Diretorio + "captureprocid.res";
}

std::vector<Reserva> LeReservas(const TEstacao& estacao) {
    std::vector<Reserva> reservas;
    std::ifstream arquivo(ArquivoReservas(estacao));
    std::string linha;
    // A missing file leaves the stream failed and gives an empty list.
    while (std::getline(arquivo, linha)) {
        std::istringstream campos(linha);
        Reserva r;
        // A line that does not parse as two numbers, or has a number or pid below 1, is dropped.
        if (campos >> r.Numero >> r.Programa && r.Numero > 0 && r.Programa > 0)
            reservas.push_back(r);
    }
    return reservas;
}

void GravaReservas(const TEstacao& estacao, const std::vector<Reserva>& reservas) {
    std::string destino = ArquivoReservas(estacao);
    std::string temporario = destino + ".tmp";
    {
        std::ofstream arquivo(temporario, std::ios::trunc);
        for (const Reserva& r : reservas)
            arquivo << r.Numero << ' ' << r.Programa << '\n';
        // The flush before the state check makes a failed write show up here rather than being
        // lost when the stream closes.
        arquivo.flush();
        if (!arquivo)
            throw std::runtime_error("Não foi possível gravar " + temporario);
    }
    // The lock is held: nobody else writes the temporary file or reads the reservations meanwhile.
    if (std::rename(temporario.c_str(), destino.c_str()) != 0)
        throw std::runtime_error("Não foi possível gravar " + destino + ": " + std::strerror(errno));
}

bool ProgramaVivo(pid_t programa) {
    // errno is read only when kill failed; EPERM means the program exists but belongs to another
    // user, so it still counts as alive.
    return kill(programa, 0) == 0 || errno == EPERM;
}

std::int64_t MaiorNumeroGravado(Database& db) {
    Query q(db);
    q.Add("select Max(CaptureProcId) as Ultimo from CaptureProcs ");
    q.Open();
    // An empty table gives a null Max and so 0.
    return q.Next() && !q.IsNull("Ultimo") ? q.Int64("Ultimo") : 0;
}

int NumeroDe(const std::string& digitos) {
    // Longer numbers than a process number can be are no process number.
    if (digitos.empty() || digitos.size() > 9)
        return 0;
    return std::stoi(digitos);
}

// Page files are named DocId(3) DocType(3) CaptureProcId(6) and a suffix; the number is the last six digits
// of the leading digits (a DocType above 999 only lengthens the middle).
int MaiorNumeroEmPaginas(const std::string& pasta) {
    int maior = 0;
    std::error_code erro;
    // A folder that cannot be opened or read stops the scan and keeps whatever was found so far, 0
    // for a missing folder.
    for (fs::directory_iterator it(pasta, erro); !erro && it != fs::directory_iterator(); it.increment(erro)) {
        std::string digitos = DigitosIniciais(it->path().filename().string());
        // Example: "001002000123x.jpg" has the digits "001002000123"; its last six, "000123", give
        // 123. Names with fewer than twelve leading digits are skipped.
        if (digitos.size() >= 12)
            maior = std::max(maior, NumeroDe(digitos.substr(digitos.size() - 6)));
    }
    return maior;
}

// Packages are named CaptureProcId + ".zip".
int MaiorNumeroEmPacotes(const std::string& pasta) {
    int maior = 0;
    std::error_code erro;
    for (fs::directory_iterator it(pasta, erro); !erro && it != fs::directory_iterator(); it.increment(erro)) {
        std::string nome = it->path().filename().string();
        std::string digitos = DigitosIniciais(nome);
        std::string resto = nome.substr(digitos.size());
        // Lowercasing lets "123.ZIP" count; a name with anything between the digits and ".zip",
        // such as "123a.zip", does not.
        std::transform(resto.begin(), resto.end(), resto.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (resto == ".zip")
            maior = std::max(maior, NumeroDe(digitos));
    }
    return maior;
}

std::vector<rClasse> LeClassesAtivas(Database& db) {
    Query q(db);
    q.Add("select * from ProcDef where (ProcType = 'FD' or ProcType = 'DC') and Ativo = 1 order by ProcName");
    q.Open();
    std::vector<rClasse> classes;
    while (q.Next())
        classes.push_back(LeClasse(q));
    return classes;
}

} // namespace

rResultado ClassesAtivas(Database& db, std::vector<rClasse>& classes) {
    try {
        classes = LeClassesAtivas(db);
        return Sucesso();
    } catch (const std::exception& e) {
        return FalhaExcecao(e, ECodigoResultado::Falha, e.what());
    }
}

rResultado CarregaClasses(TDefinicoesCaptura& definicoes, Database& db, int SourceId) {
    try {
        Query total(db);
        // Exactly one active row with SourceId 0 and ProcId 0 means every active class is offered
        // whatever the source; this overrides the SourceId passed in.
        total.Add("select count(*) as Total from SourcesProcsTypes where SourceId = 0 and ProcId = 0 and Ativo = 1");
        total.Open();
        if (total.Next() && total.Int("Total") == 1)
            SourceId = -1;
        if (SourceId <= -1) {
            definicoes.ListaClasses = LeClassesAtivas(db);
            return Sucesso();
        }
        Query q(db);
        // distinct keeps a class linked to the source through several types from appearing more
        // than once.
        q.Add("select distinct ProcDef.* from SourcesProcsTypes, ProcDef where SourcesProcsTypes.SourceId = "
              ":SourceId and SourcesProcsTypes.ProcId = ProcDef.ProcId and ProcDef.Ativo = 1 and "
              "SourcesProcsTypes.Ativo = 1 order by ProcName ");
        q.Bind("SourceId", SourceId);
        q.Open();
        std::vector<rClasse> classes;
        while (q.Next())
            classes.push_back(LeClasse(q));
        definicoes.ListaClasses = std::move(classes);
        return Sucesso();
    } catch (const std::exception& e) {
        return FalhaExcecao(e, ECodigoResultado::Falha, e.what());
    }
}

bool HasUsers(Database& db) {
    try {
        Query q(db);
        q.Add("select count(*) as NumUsers from Users where Ativo = 1");
        q.Open();
        return q.Next() && q.Int("NumUsers") > 0;
    } catch (const std::exception&) {
        // Any database error reads as no users.
        return false;
    }
}

rResultado CarregaSources(TDefinicoesCaptura& definicoes, Database& db) {
    try {
        Query q(db);
        q.Add("select * from Sources where Ativo = 1 order by SourceName");
        q.Open();
        // Cleared only once the query has opened; a failure during the loop leaves the rows read
        // so far.
        definicoes.ListaSources.clear();
        while (q.Next())
            definicoes.ListaSources.push_back({q.Int("SourceId"), q.Text("SourceName"), q.Text("SourceCode")});
        return Sucesso();
    } catch (const std::exception& e) {
        return FalhaExcecao(e, ECodigoResultado::Falha, e.what());
    }
}

std::vector<std::string> CarregaTypes(TDefinicoesCaptura& definicoes, Database& db, int SourceId, int ProcId) {
    std::vector<std::string> nomes;
    definicoes.ListaTypes.clear();
    try {
        Query q(db);
        for (const char* linha :
             {" select TypeName, TypeCode, TypeDef.TypeId ", " from ", " SourcesProcsTypes, ", " TypeDef ", " where ",
              " ProcId = :ProcId  ", " and ", " SourceId = :SourceId ", " and ",
              " TypeDef.TypeId = SourcesProcsTypes.TypeId ", " and ", " TypeDef.Ativo = 1 ", " and ",
              " SourcesProcsTypes.Ativo = 1 ", " order by TypeName "})
            q.Add(linha);
        q.Bind("ProcId", ProcId);
        q.Bind("SourceId", SourceId);
        q.Open();
        // nomes and ListaTypes grow together, so position i of the returned names is
        // ListaTypes[i].
        while (q.Next()) {
            definicoes.ListaTypes.push_back({q.Int("TypeId"), q.Text("TypeName"), q.Text("TypeCode")});
            nomes.push_back(q.Text("TypeName"));
        }
    } catch (const std::exception& e) {
        // The panel goes on with the types read so far.
        Trace("Falha ao carregar tipos: " + std::string(e.what()), true);
    }
    return nomes;
}

std::vector<std::string> CarregaDocTypes(TDefinicoesCaptura& definicoes, Database& db, int ProcId) {
    // Unlike the loaders above, database errors here propagate to the caller.
    Query q(db);
    q.Add("select DocDef.* from DocDef, ProcDocDef where ProcDocDef.ProcId = :ProcId and ProcDocDef.DocId = "
          "DocDef.docId and DocDef.Ativo = 1 and ProcDocDef.Ativo = 1 order by ProcDocDef.DocOrder ");
    q.Bind("ProcId", ProcId);
    q.Open();
    definicoes.ListaDocTypes.clear();
    std::vector<std::string> nomes;
    while (q.Next()) {
        nomes.push_back(q.Text("DocName"));
        // The returned names run in DocOrder and match ListaDocTypes position by position.
        definicoes.ListaDocTypes.push_back({q.Text("DocName"), q.Text("code")});
    }
    return nomes;
}

void PegaDocumentoClasse(const TProcessoCaptura& processo, Database& db, rDocs& Documento) {
    // The defaults stay when the class has no active document.
    Documento.DocId = 1;
    Documento.DocName = "Documento";
    Documento.IsRequire = 1;
    Documento.DocCode = "DOC";
    Documento.DocType = 1;
    Documento.Paginas.clear();
    Query q(db);
    for (const char* linha :
         {" select ", " DocDef.DocId, ", " DocName, ", " code, ", " ProcDocDef.IsRequire ", " from ", " DocDef, ",
          " ProcDocDef  ", " where  ", " ProcDocDef.ProcId = :ProcId  ", " and  ", " DocDef.DocId = ProcDocDef.DocId ",
          " and DocDef.Ativo = 1 and ProcDocDef.Ativo = 1 ", " order by ProcDocDef.DocOrder "})
        q.Add(linha);
    q.Bind("ProcId", processo.ProcessoAtual.Classe.ProcId);
    q.Open();
    // Only the first row, the lowest DocOrder, is used.
    if (!q.Next())
        return;
    Documento.DocName = q.Text("DocName");
    Documento.IsRequire = q.Int("IsRequire");
    Documento.DocCode = q.Text("code");
    // DocType takes the DocDef DocId; Documento.DocId stays 1 for the caller to set.
    Documento.DocType = q.Int("DocId");
}

int NovoCaptureProcId(const TEstacao& estacao, Database& db) {
    // Every step up to writing the reservation runs under the lock, so two programs on the station
    // can never take the same number.
    TravaNumeros trava(estacao);
    const std::int64_t emUso = std::max<std::int64_t>(
        {MaiorNumeroGravado(db), MaiorNumeroEmPaginas(estacao.DirImages), MaiorNumeroEmPacotes(estacao.DirZip)});
    std::vector<Reserva> reservas;
    std::int64_t maior = emUso;
    for (const Reserva& r : LeReservas(estacao)) {
        // A live program keeps its reservation: a stored number it holds is a process it opened for editing.
        if (!ProgramaVivo(r.Programa))
            continue;
        reservas.push_back(r);
        maior = std::max<std::int64_t>(maior, r.Numero);
    }
    // The next number would not fit the 32-bit process number of the tables, the server and the packages.
    if (maior >= std::numeric_limits<int>::max())
        throw std::runtime_error("Não é possível abrir um novo processo: a numeração de processos da estação chegou "
                                 "ao limite de " +
                                 std::to_string(std::numeric_limits<int>::max()) +
                                 ". Por favor contate o suporte técnico");
    const int numero = static_cast<int>(maior + 1);
    // The reservation carries this program's pid, which LiberaCaptureProcId and ReservadoPorOutro
    // match on.
    reservas.push_back({numero, getpid()});
    GravaReservas(estacao, reservas);
    return numero;
}

namespace {

bool ReservadoPorOutro(const std::vector<Reserva>& reservas, int CaptureProcId) {
    const pid_t eu = getpid();
    return std::any_of(reservas.begin(), reservas.end(), [&](const Reserva& r) {
        // This program's own reservations never block it, and a dead holder's are ignored.
        return r.Numero == CaptureProcId && r.Programa != eu && ProgramaVivo(r.Programa);
    });
}

} // namespace

rResultado ReservaCaptureProcIdGravado(const TEstacao& estacao, int CaptureProcId, bool& reservado) {
    reservado = false;
    try {
        TravaNumeros trava(estacao);
        std::vector<Reserva> reservas = LeReservas(estacao);
        // Another live program holds the number: success with reservado false, and the file is
        // left alone.
        if (ReservadoPorOutro(reservas, CaptureProcId))
            return Sucesso();
        const pid_t eu = getpid();
        // A reservation this program already holds is not written twice, so repeated calls are
        // harmless.
        if (std::none_of(reservas.begin(), reservas.end(),
                         [&](const Reserva& r) { return r.Numero == CaptureProcId && r.Programa == eu; })) {
            reservas.push_back({CaptureProcId, eu});
            GravaReservas(estacao, reservas);
        }
        reservado = true;
        return Sucesso();
    } catch (const std::exception& e) {
        // Lock or file errors come back as a failure with reservado still false.
        return Falha(ECodigoResultado::Arquivo, e.what(), e.what());
    }
}

bool ComNumeroLivre(const TEstacao& estacao, int CaptureProcId, const std::function<void()>& acao) {
    TravaNumeros trava(estacao);
    // acao runs under the lock only when no other live program holds the number; if acao throws,
    // the lock is still released by the destructor.
    if (ReservadoPorOutro(LeReservas(estacao), CaptureProcId))
        return false;
    acao();
    return true;
}

void LiberaCaptureProcId(const TEstacao& estacao, int CaptureProcId) {
    try {
        TravaNumeros trava(estacao);
        std::vector<Reserva> reservas = LeReservas(estacao);
        pid_t eu = getpid();
        auto fim = std::remove_if(reservas.begin(), reservas.end(),
                                  [&](const Reserva& r) { return r.Numero == CaptureProcId && r.Programa == eu; });
        // Nothing of this program's under that number: the file is not rewritten.
        if (fim == reservas.end())
            return;
        reservas.erase(fim, reservas.end());
        GravaReservas(estacao, reservas);
    } catch (const std::exception& e) {
        // The number stays reserved until this program ends; nothing is lost.
        Trace("Falha ao liberar o número de processo " + std::to_string(CaptureProcId) + ": " + e.what(), true);
    }
}

rResultado IniciaProcesso(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& aberto,
                          Database& db, int Posicao, const std::function<void(const std::string&)>& LabelClasse) {
    // Checked before anything in the open process is touched, so a bad position changes nothing.
    if (Posicao < 0 || static_cast<size_t>(Posicao) >= definicoes.ListaClasses.size())
        return Falha(ECodigoResultado::Falha, "Nenhuma classe na posição " + std::to_string(Posicao));
    rProcesso& processo = aberto.ProcessoAtual;
    processo.Classe = definicoes.ListaClasses[static_cast<size_t>(Posicao)];
    if (LabelClasse)
        LabelClasse(processo.Classe.ProcName);
    // With two or more sources the one chosen on screen is used; with a single one it is taken
    // directly; with none, SourceId is -1.
    if (definicoes.ListaSources.size() >= 2) {
        processo.SourceCode = definicoes.SourceCodeAtual;
        processo.SourceId = definicoes.SourceIdAtual;
    } else if (definicoes.ListaSources.size() == 1) {
        processo.SourceCode = definicoes.ListaSources[0].SourceCode;
        processo.SourceId = definicoes.ListaSources[0].SourceId;
    } else {
        processo.SourceCode.clear();
        processo.SourceId = -1;
    }
    int anterior = processo.CaptureProcId;
    // The old number is released before a new one is taken, so this program never holds both.
    if (anterior > 0)
        LiberaCaptureProcId(estacao, anterior);
    // Zeroed first so that, if no new number can be had, the process is left without one instead
    // of keeping the released number.
    processo.CaptureProcId = 0;
    try {
        processo.CaptureProcId = NovoCaptureProcId(estacao, db);
    } catch (const std::exception& e) {
        return FalhaExcecao(e, ECodigoResultado::Arquivo, e.what());
    }
    // Sticky data is cleared only when the station asks for it and the class changed.
    if (estacao.Config.LimpaDadosSticky == 1 && definicoes.Sticks.ProcId != processo.Classe.ProcId)
        LimpaSticks(definicoes);
    // When the capture folder is in use the documents already gathered are kept.
    if (!aberto.UsaDiretorioCaptura)
        processo.Documentos.clear();
    processo.Indices.clear();
    processo.IndicesGravados.clear();
    processo.Checks.clear();
    processo.Foto.Capturada = false;
    processo.Foto.Arquivo.clear();
    return Sucesso();
}

std::string DigitosIniciais(const std::string& nome) {
    size_t n = 0;
    // Example: "123.zip" gives "123"; a name starting with a letter gives "".
    while (n < nome.size() && nome[n] >= '0' && nome[n] <= '9')
        ++n;
    return nome.substr(0, n);
}

int ReservaEntreNumerosEmUso(const TEstacao& estacao, Database& db,
                             const std::function<int(const std::set<int>& emUso)>& escolhe) {
    // Under the numbers lock no program reserves a number and writes its first page while the caller looks.
    TravaNumeros trava(estacao);
    std::set<int> emUso;
    Query q(db);
    // union merges numbers present in both tables into one row each.
    q.Add("select CaptureProcId from CaptureProcs union select CaptureProcId from CaptureProcsImages");
    q.Open();
    while (q.Next())
        emUso.insert(q.Int("CaptureProcId"));
    std::vector<Reserva> reservas = LeReservas(estacao);
    for (const Reserva& r : reservas)
        if (r.Programa != getpid() && ProgramaVivo(r.Programa))
            emUso.insert(r.Numero);
    const int numero = escolhe(emUso);
    // A number of 0 or below from escolhe means none was chosen, and the reservations are not
    // rewritten.
    if (numero > 0) {
        reservas.push_back({numero, getpid()});
        GravaReservas(estacao, reservas);
    }
    return numero;
}
