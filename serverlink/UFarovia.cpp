/*
 * Sends one confirmation per process to the SOAP service. DadosConfirmacao pulls the token, CPF,
 * proposal and document code from the process's index fields. ConfirmaDigitalizacaoDoc builds the
 * call, sends it and reads the reply. SendFeedBack joins the two and turns any exception into a
 * traced false.
 */
#include "serverlink/UFarovia.h"

#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "serverlink/USoapTransport.h"

namespace {

// The conclusion waits for the answer, up to three times: a silent service must not hold the window long.
constexpr HttpTimeOuts kTempoFarovia{10, 30};

// The two values the reply carries; the code stays 0 and the message empty until they are read
// from the reply.
struct rRetornoFarovia {
    std::int32_t pCodRetorno = 0;
    std::string pMsgRetorno;
};

rRetornoFarovia ConfirmaDigitalizacaoDoc(const TEstacao& estacao, const std::string& url,
                                         const rConfirmacaoFarovia& dados) {
    SoapEndpoint endereco;
    endereco.Url = url;
    endereco.UseProxy = false;
    // The time-outs come from the station's file, with kTempoFarovia passed to ReadHttpTimeOuts as
    // the fallback.
    endereco.TimeOuts = ReadHttpTimeOuts(estacao.IniFileName, "Farovia", kTempoFarovia);
    const std::string ns = NamespaceFarovia(estacao.Config);
    SoapClient cliente(std::move(endereco), SoapBinding{ns, ns}, true);
    // The operation's parameters are written in this order under the operation node, and the codes
    // go as 32-bit integers.
    const SoapReply resposta = cliente.Call("ConfirmaDigitalizacaoDoc", [&dados](pugi::xml_node op) {
        soap::Write(op, "pToken", dados.Token);
        soap::Write(op, "pCodAcao", static_cast<std::int32_t>(dados.CodAcao));
        soap::Write(op, "pCPF", dados.CPF);
        soap::Write(op, "pProposta", dados.Proposta);
        soap::Write(op, "pTipoDoc", static_cast<std::int32_t>(dados.TipoDoc));
    });
    const pugi::xml_node resultado = resposta.Result();
    // A reply without pCodRetorno counts as unreadable: the SoapError of kind Xml reaches
    // SendFeedBack's catch, which returns false.
    if (!soap::Child(resultado, "pCodRetorno"))
        throw SoapError(SoapErrorKind::Xml, "Resposta do serviço sem o resultado da confirmação");
    rRetornoFarovia retorno;
    soap::Read(soap::Child(resultado, "pCodRetorno"), retorno.pCodRetorno);
    soap::Read(soap::Child(resultado, "pMsgRetorno"), retorno.pMsgRetorno);
    return retorno;
}

} // namespace

std::vector<rDocFarovia> TabelaDocFarovia() {
    return {{1, "COMPROVRENDA"}, {2, "COMPROVRESID"}, {3, "RG"},       {4, "CPF"},
            {5, "OUTROS"},       {6, "TAD"},          {7, "PROPOSTA"}, {8, "DOCEMANCIPACAO"}};
}

int CodigoDocFarovia(const std::string& tipo) {
    // Exact, case-sensitive match over a table built anew on each call: "RG" gives 3, while "rg"
    // or an unknown word gives 5.
    for (const rDocFarovia& doc : TabelaDocFarovia())
        if (doc.Tipo == tipo)
            return doc.Codigo;
    return 5;
}

rConfirmacaoFarovia DadosConfirmacao(const rProcesso& processo) {
    // CodAcao keeps its default of 1, and fields of any other code are ignored.
    rConfirmacaoFarovia dados;
    for (const rIndice& indice : processo.Indices) {
        if (indice.IndexCode == "CPF")
            dados.CPF = indice.IndexValue;
        else if (indice.IndexCode == "NPROPOSTA")
            dados.Proposta = indice.IndexValue;
        else if (indice.IndexCode == "PTOKEN")
            dados.Token = indice.IndexValue;
        else if (indice.IndexCode == "TIPODOC")
            dados.TipoDoc = CodigoDocFarovia(indice.IndexValue);
    }
    return dados;
}

std::string NamespaceFarovia(const rFonteCaptura& config) {
    return "http://" + config.FaroviaNamespaceHost + "/Farovia/";
}

bool SendFeedBack(const TEstacao& estacao, const rProcesso& processo, const std::string& url) {
    // Built before the try so that the failure trace can still name the CPF and proposal.
    const rConfirmacaoFarovia dados = DadosConfirmacao(processo);
    try {
        const rRetornoFarovia retorno = ConfirmaDigitalizacaoDoc(estacao, url, dados);
        // Any pCodRetorno counts as success here; the code and message are only traced.
        Trace("Retorno FeedBack: " + std::to_string(retorno.pCodRetorno) + " - " + retorno.pMsgRetorno, true);
        return true;
    } catch (const std::exception& e) {
        Trace("Falha Atualizando Processo, CPF: " + dados.CPF + " Proposta: " + dados.Proposta + " Erro:" + e.what(),
              true);
    }
    return false;
}
