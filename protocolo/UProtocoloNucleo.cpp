/*
 * Thin wrappers that run the capture core's loaders with the receipt session's own configuration
 * file, database and base folder.
 */
#include "protocolo/UProtocoloNucleo.h"

#include "capture/URecuperaIndices.h"
#include "foundation/UDbEngine.h"
#include "foundation/UTextos.h"

rResultado CarregaConfiguracaoProtocolo(SessaoProtocolo& sessao) {
    const rResultado carregada = LoadConfig(sessao.IniFileName, sessao);
    if (carregada.Ok())
        sessao.DB.SetParams(SplitCommaText(sessao.Config.ConfDb));
    return carregada;
}

void InstalaSessaoProtocolo(SessaoProtocolo& sessao) {
    // Diretorio is used as it is, so it must end with a separator for these folders to land inside
    // it.
    sessao.DirImages = sessao.Config.Diretorio + "Images/";
    sessao.DirZip = sessao.Config.Diretorio + "Zip/";
    sessao.DirRelatorios = sessao.Config.Diretorio + "Relatorios/";
}

rResultado CarregaClassesProtocolo(SessaoProtocolo& sessao) {
    return ClassesAtivas(sessao.DB, sessao.Classes);
}

rResultado IndicesGravadosProtocolo(SessaoProtocolo& sessao, int ProcId, int CaptureProcId, aIndices& valores) {
    return CarregaIndicesFormatados(sessao, sessao.DB, ProcId, CaptureProcId, valores);
}
