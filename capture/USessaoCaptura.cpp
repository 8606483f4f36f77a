#include "capture/USessaoCaptura.h"

#include "foundation/UConfig.h"

void DefineImagemPrograma(TSessaoCaptura& sessao, const rFonteCaptura& config) {
    // The same test as the scanner settings of LoadConfig, so that pages and settings never disagree.
    const bool jpg = config.OutputType == "JPG";
    sessao.ExtensaoImagem = jpg ? ".jpg" : ".tif";
    sessao.FormatoImagem = jpg ? 10 : 3;
    sessao.FatorCompressaoPagina = 220;
    sessao.FatorCompressaoFoto = 10;
    sessao.BitsPerPixel = config.BitsPerPixel;
}

void LimpaSticks(TSessaoCaptura& sessao) {
    sessao.Sticks.ProcId = 0;
    sessao.Sticks.Valores.clear();
}

void GuardaSticks(TSessaoCaptura& sessao) {
    if (sessao.EditandoProcesso)
        return;
    sessao.Sticks.ProcId = sessao.ProcessoAtual.Classe.ProcId;
    sessao.Sticks.Valores.clear();
    for (const rIndice& campo : sessao.ProcessoAtual.Indices)
        if (campo.IsSticky == 1)
            sessao.Sticks.Valores.push_back({campo.IndexId, campo.IndexValue});
}

bool ProcessoAberto(const TSessaoCaptura& sessao) {
    return sessao.ProcessoAtual.Classe.ProcId > 0 && sessao.ProcessoAtual.CaptureProcId > 0;
}

rProcessoAberto ConteudoProcessoAberto(const TSessaoCaptura& sessao) {
    rProcessoAberto aberto;
    if (!ProcessoAberto(sessao))
        return aberto;
    const rProcesso& processo = sessao.ProcessoAtual;
    aberto.CaptureProcId = processo.CaptureProcId;
    aberto.Classe = processo.Classe.ProcName;
    for (const rDocs& documento : processo.Documentos) {
        if (documento.IsFile) {
            aberto.Anexos += documento.Paginas.empty() ? 0 : 1;
            continue;
        }
        for (const rPagina& pagina : documento.Paginas) {
            if (pagina.IsFoto == 1)
                aberto.Foto = true;
            else
                ++aberto.Paginas;
        }
    }
    return aberto;
}
