/*
 * Moves production page images from the capture folder into the images folder under the process's
 * page names, and back again. MoveImagensProducao records each successful move in movidas. Devolve
 * undoes those moves in reverse order, both right after a failed move and later through
 * DevolveImagensProducao. Every move goes through MoveSemSubstituir, so no existing file is
 * overwritten.
 */
#include "capture/UProducao.h"

#include <cerrno>
#include <cstring>

#include "capture/UPacote.h"
#include "foundation/UArquivos.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"

namespace {

// Moves back, last first; the names that could not go back are gathered in the message, one a line.
rResultado Devolve(const std::vector<rPaginaMovida>& movidas) {
    std::string erro;
    // Reverse order undoes the moves last first, and a failure does not stop the remaining pages
    // from going back.
    for (auto it = movidas.rbegin(); it != movidas.rend(); ++it) {
        if (MoveSemSubstituir(it->Destino, it->Origem))
            continue;
        const std::string motivo = it->Destino + " -> " + it->Origem + ": " + std::strerror(errno);
        Trace("Falha ao devolver a imagem " + motivo, true);
        erro += (erro.empty() ? "" : "\r") + motivo;
    }
    return erro.empty() ? Sucesso() : Falha(ECodigoResultado::Arquivo, erro, erro);
}

} // namespace

std::vector<std::string> ListaImagensProducao(const std::string& pastaCaptura, const std::string& extensao) {
    return ListaArquivosProntos(pastaCaptura, extensao, 15000);
}

rResultado MoveImagensProducao(rProcesso& processo, const std::vector<std::string>& arquivos, int n,
                               const std::string& pastaCaptura, const std::string& pastaImagens,
                               const std::string& extensao, std::vector<rPaginaMovida>& movidas) {
    // movidas holds only this call's moves. The first document is created when missing, and its
    // pages are replaced.
    movidas.clear();
    if (processo.Documentos.empty())
        processo.Documentos.resize(1);
    rDocs& documento = processo.Documentos.front();
    documento.Paginas.clear();
    // The loop stops at n or at the end of arquivos: n = 5 with three files moves three, and n <=
    // 0 moves none, yet still succeeds.
    for (int k = 1; k <= n && static_cast<size_t>(k) <= arquivos.size(); ++k) {
        const std::string& origem = arquivos[static_cast<size_t>(k - 1)];
        // The page keeps the type its device wrote: a TIFF never travels under the name of a JPEG.
        const size_t ponto = origem.rfind('.');
        const std::string tipo = ponto == std::string::npos ? extensao : origem.substr(ponto);
        // Every page goes to document 1, type 1, page k of the process's number.
        const std::string nome = NomeArquivoPagina(processo.CaptureProcId, 1, 1, k, tipo);
        const rPaginaMovida pagina{pastaCaptura + origem, pastaImagens + nome};
        if (!MoveSemSubstituir(pagina.Origem, pagina.Destino)) {
            // errno is saved before Trace and Devolve can change it.
            const int numero = errno;
            std::string erro = pagina.Origem + " -> " + pagina.Destino + ": " + std::strerror(numero);
            Trace("Falha ao mover a imagem " + erro, true);
            if (const rResultado devolucao = Devolve(movidas); !devolucao.Ok())
                erro += "\r" + devolucao.Mensagem;
            movidas.clear();
            documento.Paginas.clear();
            return Falha(ECodigoResultado::Arquivo, erro, erro, numero);
        }
        movidas.push_back(pagina);
        rPagina registro;
        registro.PageNum = k;
        registro.ImageFileName = nome;
        registro.Imagem = true;
        documento.Paginas.push_back(registro);
    }
    processo.NumDocumentos = static_cast<int>(processo.Documentos.size());
    return Sucesso();
}

rResultado DevolveImagensProducao(rProcesso& processo, const std::vector<rPaginaMovida>& movidas) {
    if (!processo.Documentos.empty())
        processo.Documentos.front().Paginas.clear();
    return Devolve(movidas);
}

std::string VersaoResumida(const std::string& versao) {
    int major = 0, minor = 0, release = 0, build = 0;
    ParseVersion(versao, major, minor, release, build);
    return std::to_string(major) + "." + std::to_string(minor);
}
