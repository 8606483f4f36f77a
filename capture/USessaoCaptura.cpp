/*
 * Sets a capture window's image settings from the station's configuration and keeps the sticky
 * values of a concluded process. It also sums up what an open process holds before it is dropped.
 */
#include "capture/USessaoCaptura.h"

#include "foundation/UConfig.h"

void DefineImagemPrograma(TDefinicoesCaptura& definicoes, const rFonteCaptura& config) {
    // The same test as the scanner settings of LoadConfig, so that pages and settings never disagree.
    const bool jpg = config.OutputType == "JPG";
    definicoes.ExtensaoImagem = jpg ? ".jpg" : ".tif";
    definicoes.FormatoImagem = jpg ? 10 : 3;
    definicoes.FatorCompressaoPagina = 220;
    definicoes.FatorCompressaoFoto = 10;
    definicoes.BitsPerPixel = config.BitsPerPixel;
}

void LimpaSticks(TDefinicoesCaptura& definicoes) {
    definicoes.Sticks.ProcId = 0;
    definicoes.Sticks.Valores.clear();
}

void GuardaSticks(TDefinicoesCaptura& definicoes, TProcessoCaptura& processo) {
    // While a stored process is being edited, the values kept at the previous conclusion stay as
    // they were.
    if (processo.EditandoProcesso)
        return;
    definicoes.Sticks.ProcId = processo.ProcessoAtual.Classe.ProcId;
    definicoes.Sticks.Valores.clear();
    for (const rIndice& campo : processo.ProcessoAtual.Indices)
        if (campo.IsSticky == 1)
            definicoes.Sticks.Valores.push_back({campo.IndexId, campo.IndexValue});
}

bool ProcessoAberto(const TProcessoCaptura& processo) {
    return processo.ProcessoAtual.Classe.ProcId > 0 && processo.ProcessoAtual.CaptureProcId > 0;
}

rProcessoAberto ConteudoProcessoAberto(const TProcessoCaptura& processo) {
    rProcessoAberto aberto;
    if (!ProcessoAberto(processo))
        return aberto;
    const rProcesso& atual = processo.ProcessoAtual;
    aberto.CaptureProcId = atual.CaptureProcId;
    aberto.Classe = atual.Classe.ProcName;
    for (const rDocs& documento : atual.Documentos) {
        if (documento.IsFile) {
            // An attached file counts once whatever its page count, and not at all when it has no
            // pages.
            aberto.Anexos += documento.Paginas.empty() ? 0 : 1;
            continue;
        }
        for (const rPagina& pagina : documento.Paginas) {
            // Any photo page sets Foto; only the other pages are counted.
            if (pagina.IsFoto == 1)
                aberto.Foto = true;
            else
                ++aberto.Paginas;
        }
    }
    return aberto;
}
