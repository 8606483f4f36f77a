#include "protocolo/UProtocoloNucleo.h"

#include "capture/URecuperaIndices.h"
#include "foundation/UDbEngine.h"

#include <exception>

bool CarregaConfiguracaoProtocolo(SessaoProtocolo& sessao, std::string& motivo) {
    // The loader keeps the record's values when the file has no base folder.
    Config = rFonteCaptura{};
    IniFileName = sessao.ArquivoConfiguracao;
    motivo = LoadConfig(sessao.ArquivoConfiguracao);
    sessao.Config = Config;
    return motivo == "OK";
}

void InstalaSessaoProtocolo(const SessaoProtocolo& sessao) {
    Config = sessao.Config;
    IniFileName = sessao.ArquivoConfiguracao;
    DirImages = sessao.Config.Diretorio + "Images/";
    DirZip = sessao.Config.Diretorio + "Zip/";
    DirRelatorios = sessao.DirRelatorios;
}

void CarregaClassesProtocolo(SessaoProtocolo& sessao) {
    CarregaClasses(-1);
    sessao.Classes = ListaClasses;
}

aIndices IndicesGravadosProtocolo(SessaoProtocolo&, int ProcId, int CaptureProcId) {
    aIndices valores;
    CarregaIndicesFormatados(ProcId, CaptureProcId, valores);
    return valores;
}

void EncerraNucleoProtocolo() noexcept {
    try {
        FindDatabase("db").Close();
    } catch (const std::exception&) {
        // Nothing was opened.
    }
}
