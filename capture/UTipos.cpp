/*
 * Defines the shared capture state declared in UTipos.h, with its defaults. The image format
 * starts as ".jpg" and 10 until DefineFormatoImagem sets it from the configured output type.
 */
#include "capture/UTipos.h"

rProcesso ProcessoAtual;
std::vector<QWidget*> CamposIndices;
std::vector<QLabel*> LabelsIndices;
aDuplDid DuplDigs;
rSticks Sticks;
rMsgCapture MsgCapture;
bool EditandoProcesso = false;

bool ArquivosAnexados = false;
bool PerguntaUnirPDF = true;
bool FotoCapturada = false;
bool UsaDiretorioCaptura = false;

std::string ExtensaoImagem = ".jpg";
int FormatoImagem = 10;
int FatorCompressaoPagina = 220;
int FatorCompressaoFoto = 10;

std::vector<std::string> ArquivosDiretorio;
bool ProtocoloHabilitado = false;
int ProcessoSelecionado = 0;

void LimpaSticks() {
    // ProcId 0 marks that no class's values are kept.
    Sticks.ProcId = 0;
    Sticks.Valores.clear();
}

void DefineFormatoImagem(const std::string& outputType) {
    // The comparison is exact and case-sensitive, so "jpg" or "Jpg" gives ".tif" and 3.
    const bool jpg = outputType == "JPG";
    ExtensaoImagem = jpg ? ".jpg" : ".tif";
    FormatoImagem = jpg ? 10 : 3;
}
