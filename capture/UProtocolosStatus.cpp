/*
 * Lists the protocols stored in the database, decides whether the protocol option shows, and
 * builds the protocol PDF paths in the reports folder. It then opens one of them through the
 * document service.
 */
#include "capture/UProtocolosStatus.h"

#include <algorithm>
#include <filesystem>

#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"

rResultado CarregaProtocolos(Database& db, std::vector<rProtocoloListado>& protocolos) {
    try {
        Query q(db);
        // The list runs newest first.
        q.Add("select * from Protocolos order by ProtocoloId desc ");
        q.Open();
        // Clearing happens only after Open succeeds, so a query that fails to open leaves the
        // earlier list as it was.
        protocolos.clear();
        while (q.Next())
            protocolos.push_back(
                {ZeroPad(q.Int("ProtocoloId"), 7), q.IsNull("Data") ? std::string() : IsoDateToBr(q.Text("Data"))});
        return Sucesso();
    } catch (const std::exception& e) {
        return FalhaExcecao(e, ECodigoResultado::Falha, e.what());
    }
}

bool ProtocoloVisivel(const std::vector<rClasse>& classes, bool ProtocoloHabilitado) {
    return ProtocoloHabilitado &&
           std::any_of(classes.begin(), classes.end(), [](const rClasse& c) { return c.Protocolo == 1; });
}

std::string ArquivoProtocolo(const TEstacao& estacao, int numero) {
    return estacao.DirRelatorios + "Protocolo" + ZeroPad(numero, 7) + ".pdf";
}

std::string ArquivoProtocoloListado(const TEstacao& estacao, const std::string& numero) {
    // Only a non-empty run of digits, as the list shows them (seven padded digits), builds a path;
    // anything else gives "".
    if (numero.empty() || !std::all_of(numero.begin(), numero.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return estacao.DirRelatorios + "Protocolo" + numero + ".pdf";
}

rResultado AbreProtocolo(const std::string& arquivo, ServicosDocumento& documentos) {
    std::error_code erro;
    if (!std::filesystem::is_regular_file(arquivo, erro)) {
        Trace("Arquivo: " + arquivo + " não encontrado", true);
        return Falha(ECodigoResultado::Arquivo, "Arquivo de Protocolo não encontrado");
    }
    if (documentos.AbreDocumento(arquivo))
        return Sucesso();
    // A refusal by the document service fails with an empty message, unlike a missing file.
    return Falha(ECodigoResultado::Falha, "");
}
