#pragma once
// The customer's confirmation service (FaroviaSoap.ConfirmaDigitalizacaoDoc): tells the customer's system which
// proposal, for which person, with which document type, has been digitised.
#include "capture/UConclusao.h"
#include "capture/UTipos.h"

struct TEstacao;
struct rFonteCaptura;

#include <string>
#include <vector>

// The customer's document words and their codes, 1 "COMPROVRENDA" to 8 "DOCEMANCIPACAO".
std::vector<rDocFarovia> TabelaDocFarovia();
// The code of a document word: its entry when the word matches one exactly, else 5 ("OUTROS").
int CodigoDocFarovia(const std::string& tipo);

// The values the service receives, taken from the process's index fields by code ("PTOKEN", "CPF",
// "NPROPOSTA", "TIPODOC"); a later field of the same code wins, a missing one stays empty (TipoDoc 0).
struct rConfirmacaoFarovia {
    std::string Token;
    int CodAcao = 1;
    std::string CPF;
    std::string Proposta;
    int TipoDoc = 0;
};
rConfirmacaoFarovia DadosConfirmacao(const rProcesso& processo);

// "http://" + [Farovia] NamespaceHost + "/Farovia/": the namespace of the operation and the base of its
// SOAPAction.
std::string NamespaceFarovia(const rFonteCaptura& config);

// Confirms the process to the service at url, directly (never through the station's proxy), with the time-outs
// of [Farovia] ConnectTimeout and TimeOut of the station's file. True whenever the service answered, whatever its
// return code, which is traced; false (traced) when the call failed.
bool SendFeedBack(const TEstacao& estacao, const rProcesso& processo, const std::string& url);

// The conclusion's confirmation through SendFeedBack; estacao outlives the object.
class ConfirmacaoFarovia : public ServicosConclusao {
  public:
    explicit ConfirmacaoFarovia(const TEstacao& estacao) : estacao_(estacao) {}
    bool ConfirmaCliente(const rProcesso& processo, const std::string& url) override {
        return SendFeedBack(estacao_, processo, url);
    }

  private:
    const TEstacao& estacao_;
};
