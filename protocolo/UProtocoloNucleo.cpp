#include "protocolo/UProtocoloNucleo.h"

#include "capture/URecuperaIndices.h"
#include "foundation/UDbEngine.h"

#include <exception>

rResultado CarregaConfiguracaoProtocolo(SessaoProtocolo& sessao) {
    // The loader keeps the record's values when the file has no base folder.
    Config = rFonteCaptura{};
    IniFileName = sessao.ArquivoConfiguracao;
    const std::string motivo = LoadConfig(sessao.ArquivoConfiguracao);
    sessao.Config = Config;
    return motivo == "OK" ? Sucesso() : Falha(ECodigoResultado::Configuracao, motivo, motivo);
}

void InstalaSessaoProtocolo(const SessaoProtocolo& sessao) {
    Config = sessao.Config;
    IniFileName = sessao.ArquivoConfiguracao;
    DirImages = sessao.Config.Diretorio + "Images/";
    DirZip = sessao.Config.Diretorio + "Zip/";
    DirRelatorios = sessao.DirRelatorios;
}

rResultado CarregaClassesProtocolo(SessaoProtocolo& sessao) {
    return ClassesAtivas(FindDatabase("db"), sessao.Classes);
}

rResultado IndicesGravadosProtocolo(SessaoProtocolo&, int ProcId, int CaptureProcId, aIndices& valores) {
    return CarregaIndicesFormatados(ProcId, CaptureProcId, valores);
}

void EncerraNucleoProtocolo() noexcept {
    try {
        FindDatabase("db").Close();
    } catch (const std::exception&) {
        // Nothing was opened.
    }
}
