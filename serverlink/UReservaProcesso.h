#pragma once
// What keeps two export runs of one station (on machines sharing the station's folder, each with markers of its
// own) from sending the same process twice, without holding the database's write lock while the server works.
//
// Each run takes a slot: an exclusive lock on one byte of "exportacao.lock" in the database folder, which the
// system drops when the run ends, however it ends. Before it asks the server for a batch, a run claims the process
// in a short transaction: LoteId := -slot, only while Status is 1, LoteId 0 and the process is not being stored.
// The batch number replaces the claim only while the claim still stands, so a claim another run released or the
// operator's edit overwrote never records a batch. A claim whose slot nobody holds any more belongs to a run that
// died: the next run gives it back (LoteId 0).
#include "foundation/UDbEngine.h"
#include "foundation/UResultado.h"

#include <string>

// This program's slot for the database, taken at the first call and kept while the program runs; claims that a
// dead run left under the same number are given back when it is taken. A failure tells why no slot could be had.
rResultado VagaExportacao(Database& db, int& vaga);

// The LoteId that marks a process claimed by the slot.
constexpr std::int64_t LoteReservado(int vaga) {
    return -static_cast<std::int64_t>(vaga);
}

// Claims a process awaiting its batch for the slot, in a transaction of its own. False when the process is no
// longer in Status 1 without a batch, is being stored, or another run claimed it. Throws DbError.
bool ReservaProcesso(Database& db, int CaptureProcId, int vaga);
// The slot's claim still stands on the row (read inside the caller's transaction). Throws DbError.
bool ReservaMantida(Database& db, int CaptureProcId, int vaga);
// Gives the slot's claim back when it still stands. A failure is traced (forced): the next run gives it back.
void DevolveReserva(Database& db, int CaptureProcId, int vaga);
// Gives back every claim whose slot no run holds (traced, forced), leaving this slot's alone. Throws DbError.
void LiberaReservasAbandonadas(Database& db, int vaga);

// A package held by this run while it is uploaded and queued: an exclusive lock on the package file, which no
// other run can take meanwhile and which ends with the run however it ends.
class TPacoteReservado {
  public:
    explicit TPacoteReservado(const std::string& pacote);
    ~TPacoteReservado();
    TPacoteReservado(const TPacoteReservado&) = delete;
    TPacoteReservado& operator=(const TPacoteReservado&) = delete;
    // Another run holds the package. A package that cannot be opened is not held by anyone: its upload says why.
    bool Ocupado() const { return ocupado_; }

  private:
    int fd_ = -1;
    bool ocupado_ = false;
};
