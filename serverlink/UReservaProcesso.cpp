#include "serverlink/UReservaProcesso.h"

#include "capture/UStatusProcesso.h"
#include "foundation/UArquivos.h"
#include "foundation/UTrace.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int MaiorVaga = 1024;

// The slot held by this program: one per database file, dropped when another database is used.
struct rVaga {
    std::string arquivo;
    int fd = -1;
    int numero = 0;
};
rVaga vagaAtual;

// An open-file-description lock: unlike a process's POSIX locks, closing another descriptor of the same file
// does not drop it, and it is dropped with the descriptor when the program dies.
bool TravaByte(int fd, int comando, short tipo, off_t inicio, off_t tamanho, struct flock* trava = nullptr) {
    struct flock f {};
    f.l_type = tipo;
    f.l_whence = SEEK_SET;
    f.l_start = inicio;
    f.l_len = tamanho;
    const bool ok = fcntl(fd, comando, &f) == 0;
    if (trava)
        *trava = f;
    return ok;
}

// A slot is taken while some run holds its byte; a failed probe counts as taken, so no claim is given back
// on a doubt.
bool VagaOcupada(int fd, int numero) {
    struct flock f {};
    if (!TravaByte(fd, F_OFD_GETLK, F_WRLCK, numero, 1, &f))
        return true;
    return f.l_type != F_UNLCK;
}

std::vector<std::int64_t> Reservas(Database& db) {
    Query q(db);
    q.Add("select distinct LoteId from CaptureProcs where Status = :Status and LoteId < 0");
    q.Bind("Status", Numero(EStatusProcesso::AguardandoLote));
    q.Open();
    std::vector<std::int64_t> reservas;
    while (q.Next())
        reservas.push_back(q.Int64("LoteId"));
    return reservas;
}

// Claims this run may give back: its own (none is under way between two batches of a pass; one left there is a
// batch this run could not record) and those of slots nobody holds.
std::vector<std::int64_t> Abandonadas(Database& db, int vaga) {
    std::vector<std::int64_t> abandonadas;
    for (const std::int64_t reserva : Reservas(db)) {
        if (reserva == LoteReservado(vaga) || reserva < -MaiorVaga ||
            !VagaOcupada(vagaAtual.fd, static_cast<int>(-reserva)))
            abandonadas.push_back(reserva);
    }
    return abandonadas;
}

} // namespace

rResultado VagaExportacao(Database& db, int& vaga) {
    const std::string arquivo = db.Directory() + "exportacao.lock";
    vaga = 0;
    if (vagaAtual.fd >= 0 && vagaAtual.arquivo == arquivo) {
        vaga = vagaAtual.numero;
        return Sucesso();
    }
    if (vagaAtual.fd >= 0)
        close(vagaAtual.fd);
    vagaAtual = {};
    const int fd = open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Falha(ECodigoResultado::Arquivo, "não foi possível abrir " + arquivo + ": " + MotivoErroArquivo(errno));
    for (int numero = 1; numero <= MaiorVaga; ++numero) {
        if (TravaByte(fd, F_OFD_SETLK, F_WRLCK, numero, 1)) {
            vagaAtual = {arquivo, fd, numero};
            vaga = numero;
            return Sucesso();
        }
        if (errno != EAGAIN && errno != EACCES) {
            const std::string motivo = "não foi possível travar " + arquivo + ": " + MotivoErroArquivo(errno);
            close(fd);
            return Falha(ECodigoResultado::Arquivo, motivo);
        }
    }
    close(fd);
    return Falha(ECodigoResultado::Arquivo,
                 "todas as " + std::to_string(MaiorVaga) + " vagas de exportação de " + arquivo + " estão ocupadas");
}

bool ReservaProcesso(Database& db, int CaptureProcId, int vaga) {
    Transaction t(db);
    Query q(db);
    q.Add("update CaptureProcs set LoteId = :Reserva where CaptureProcId = :CaptureProcId and Status = :Status and "
          "LoteId = 0 and (OnSave = 0 or OnSave is null)");
    q.Bind("Reserva", LoteReservado(vaga));
    q.Bind("CaptureProcId", CaptureProcId);
    q.Bind("Status", Numero(EStatusProcesso::AguardandoLote));
    const bool reservado = q.ExecSQL() == 1;
    t.Commit();
    return reservado;
}

bool ReservaMantida(Database& db, int CaptureProcId, int vaga) {
    Query q(db);
    q.Add("select count(*) as Total from CaptureProcs where CaptureProcId = :CaptureProcId and Status = :Status and "
          "LoteId = :Reserva");
    q.Bind("CaptureProcId", CaptureProcId);
    q.Bind("Status", Numero(EStatusProcesso::AguardandoLote));
    q.Bind("Reserva", LoteReservado(vaga));
    q.Open();
    return q.Next() && q.Int("Total") == 1;
}

void DevolveReserva(Database& db, int CaptureProcId, int vaga) {
    try {
        Transaction t(db);
        Query q(db);
        q.Add("update CaptureProcs set LoteId = 0 where CaptureProcId = :CaptureProcId and LoteId = :Reserva");
        q.Bind("CaptureProcId", CaptureProcId);
        q.Bind("Reserva", LoteReservado(vaga));
        q.ExecSQL();
        t.Commit();
    } catch (const std::exception& e) {
        Trace("Falha ao devolver a reserva do processo " + std::to_string(CaptureProcId) +
                  " - a próxima exportação a devolve - Erro: " + e.what(),
              true);
    }
}

void LiberaReservasAbandonadas(Database& db, int vaga) {
    if (Abandonadas(db, vaga).empty())
        return;
    // Looked at again under the write lock: a run that takes a free slot now cannot claim before this ends.
    Transaction t(db);
    for (const std::int64_t reserva : Abandonadas(db, vaga)) {
        Query q(db);
        q.Add("update CaptureProcs set LoteId = 0 where LoteId = :Reserva and Status = :Status");
        q.Bind("Reserva", reserva);
        q.Bind("Status", Numero(EStatusProcesso::AguardandoLote));
        const int processos = q.ExecSQL();
        Trace("Reserva de exportação interrompida liberada (vaga " + std::to_string(-reserva) +
                  "): " + std::to_string(processos) + " processo(s) voltam à criação de lotes",
              true);
    }
    t.Commit();
}

TPacoteReservado::TPacoteReservado(const std::string& pacote) {
    fd_ = open(pacote.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0 || TravaByte(fd_, F_OFD_SETLK, F_WRLCK, 0, 0))
        return;
    ocupado_ = errno == EAGAIN || errno == EACCES;
    close(fd_);
    fd_ = -1;
}

TPacoteReservado::~TPacoteReservado() {
    if (fd_ >= 0)
        close(fd_);
}
