#pragma once
#include <string>
#include <vector>

#include "capture/UClasses.h"

// The in-memory model of the process being captured. The session (USessaoCaptura) holds one of each.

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

// One double-keying confirmation of the index panel: the code of the field it confirms and the text typed in it.
struct rDuplDig {
    std::string IndexCode;
    std::string Texto;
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
