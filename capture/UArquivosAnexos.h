#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "capture/UServicosPergunta.h"
#include "capture/UTipos.h"
#include "foundation/UResultado.h"

struct TProcessoCaptura;

class Database;
struct TEstacao;

// Files of any kind attached to the open process instead of scanned pages. Each attached file is copied into
// the images folder and becomes a document of its own with one page that names it. Attached files and scanned
// pages never share a process.

// Total size of the attached files of one process, the new one included.
inline constexpr std::int64_t TamanhoMaximoAnexos = 25000000;

// What the attachment routines work on: the open process, its flags and the folder of its files.
struct rSessaoAnexos {
    rProcesso& Processo;
    bool& ArquivosAnexados;
    bool& PerguntaUnirPDF;
    // Pages were scanned into the process: attaching is refused.
    bool ImagensDigitalizadas = false;
    // Ends in "/".
    std::string DirImages;
    // Who answers the questions; without it the answer is No.
    ServicosPergunta* Servicos = nullptr;
    // Where a new document takes the class's default document from, while a class is chosen; without them the
    // document is "Documento".
    const TProcessoCaptura* Classe = nullptr;
    Database* Db = nullptr;
};

// The attachment view of a capture session: its open process, flags and the images folder; a new document takes
// the class's default document from db. The session and db must outlive the view, as servicos (may be nullptr).
rSessaoAnexos SessaoAnexos(const TEstacao& estacao, TProcessoCaptura& processo, Database& db,
                           ServicosPergunta* servicos);

// The "Unir arquivos PDF" box of a window, as the routines see it.
struct rCaixaUnirPDF {
    bool Marcada = false;
    bool Habilitada = false;
};

// One file handed to the Send To window, with whether its source goes once the process is stored ("/d").
struct rArquivoEnvio {
    std::string Caminho;
    bool ApagaOrigem = false;
};

// The part of a path after its last "/".
std::string NomeArquivoCaminho(const std::string& caminho);
// The size in bytes of a regular file; -1 when there is none.
std::int64_t TamanhoArquivoRegular(const std::string& caminho);
// An existing regular file (a link to one counts), the only kind a later start may hand over.
bool ArquivoRegularExistente(const std::string& caminho);

// Copies origem into the images folder as a new document. Refusals come back with the operator's text and leave
// the process unchanged: scanned pages in the process, a name already in the folder, the limit of
// TamanhoMaximoAnexos passed, a copy that failed. The source is never touched.
rResultado AnexaArquivo(rSessaoAnexos& sessao, rCaixaUnirPDF* caixa, const std::string& origem);
// Adds the document of an attached file already in the images folder. Its DocId is the largest in use + 1.
void AdicionaDocumentoArquivo(rSessaoAnexos& sessao, const std::string& nome, rCaixaUnirPDF* caixa);
// The sum of the sizes of the first file of every document, taken in the images folder.
std::int64_t TamanhoTotalAnexos(const rProcesso& processo, const std::string& pasta);
// The merge box follows the documents: enabled only while every one is a ".pdf" file (and there are two or more);
// the question "Deseja que os arquivos PDF sejam unidos pelo servidor?" is asked once per such state.
void AjustaUnirPDF(rSessaoAnexos& sessao, rCaixaUnirPDF* caixa);
// The bare names of the attached files in document order.
std::vector<std::string> NomesArquivosAnexados(const rProcesso& processo);
// Images folder + the attached file at posicao (attached files counted from 0); "" when there is none.
std::string CaminhoArquivoAnexado(const rSessaoAnexos& sessao, int posicao);
// Deletes the attached file at posicao and removes its document; the later documents keep their DocId. A failure
// when there is none (without a message) or its file could not be deleted (with the operator's text).
rResultado RemoveArquivo(rSessaoAnexos& sessao, int posicao, rCaixaUnirPDF* caixa);
// Deletes every attached file; the process keeps only its last document that is no attached file, if any.
void RemoveTodosArquivos(rSessaoAnexos& sessao);
// Deletes the sources handed over with "/d", once their process is stored. A failure is traced.
void ApagaArquivosOrigem(const std::vector<rArquivoEnvio>& arquivos);
