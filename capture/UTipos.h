#pragma once
#include <string>
#include <vector>

#include "capture/UClasses.h"

// The in-memory model of the process being captured. Controls of the index panel are referenced through
// forward declarations only: this unit and its users need no widget header.
class QWidget;
class QLabel;
class QLineEdit;

// One page or attached file.
struct rPagina {
    int PageNum = 0;
    // Bare file name inside DirImages (DirCaptura in production mode).
    std::string ImageFileName;
    int IsFoto = 0;
    // An image page rather than an attached file.
    bool Imagem = false;
};
using APaginasDocumento = std::vector<rPagina>;

// One document of a process.
struct rDocs {
    // Position inside the process, counted from 1 (CaptureProcsImages.DocId).
    int DocId = 0;
    std::string DocName;
    int IsRequire = 0;
    APaginasDocumento Paginas;
    // DocDef.DocId of the document definition.
    int DocType = 0;
    // DocDef.CODE.
    std::string DocCode;
    bool IsFile = false;
};
using aDocs = std::vector<rDocs>;

struct rCaptureProcChecks {
    std::string CheckItemCode;
    int Checked = 0;
};
using aChecks = std::vector<rCaptureProcChecks>;

struct rFoto {
    bool Capturada = false;
    std::string Arquivo;
};

struct rProcesso {
    // Reserved by NovoCaptureProcId when the process opens; the name of its package and of its page files.
    int CaptureProcId = 0;
    int NumDocumentos = 0;
    aDocs Documentos;
    aIndices Indices;
    aIndices IndicesGravados;
    aChecks Checks;
    rClasse Classe;
    std::string SourceCode;
    int SourceId = 0;
    rFoto Foto;
};

// One kept value: dates as "YYYY-MM-DD", numbers with "." as it is stored.
struct rIndexStickys {
    int IndexId = 0;
    std::string Valor;
};

struct rSticks {
    // The class the values were kept from.
    int ProcId = 0;
    std::vector<rIndexStickys> Valores;
};

// One double-keying pair of the index panel.
struct rDuplDig {
    QLineEdit* TextBoxDupl = nullptr;
    std::string IndexCode;
    QLabel* LabelDupl = nullptr;
};
using aDuplDid = std::vector<rDuplDig>;

struct rMsgCapture {
    std::string URL;
    std::string Mensagem;
};

// Outcome of one index check: Codigo -1 valid, 1 invalid, -2 a confirmation box disagrees.
struct rErroIndice {
    int Codigo = -1;
    std::string Mensagem;
    // For -2: position in DuplDigs of the confirmation that disagrees.
    int Posicao = -1;
};

struct rDocFarovia {
    int Codigo = 0;
    std::string Tipo;
};

extern rProcesso ProcessoAtual;
// The input controls and caption labels of the index panel (owned by its window).
extern std::vector<QWidget*> CamposIndices;
extern std::vector<QLabel*> LabelsIndices;
extern aDuplDid DuplDigs;
extern rSticks Sticks;
extern rMsgCapture MsgCapture;
// True while a process is open in a capture window.
extern bool EditandoProcesso;

// Flags of the open process. ImagensDigitalizadas lives in foundation/UArquivos.h, beside ListaArquivos
// that sets it.
extern bool ArquivosAnexados;
extern bool PerguntaUnirPDF;
extern bool FotoCapturada;
extern bool UsaDiretorioCaptura;

// Image settings of the running program.
extern std::string ExtensaoImagem;
extern int FormatoImagem;
extern int FatorCompressaoPagina;
extern int FatorCompressaoFoto;
// ExtensaoImagem and FormatoImagem after [TWAIN] OutputType: ".jpg" and 10 for exactly "JPG", else ".tif" and 3.
void DefineFormatoImagem(const std::string& outputType);

// Production window: bare names of the page files of DirCaptura.
extern std::vector<std::string> ArquivosDiretorio;
// Status window.
extern bool ProtocoloHabilitado;
extern int ProcessoSelecionado;

// Drops the kept values: Sticks.ProcId 0 and no value.
void LimpaSticks();
