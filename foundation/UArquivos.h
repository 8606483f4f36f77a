#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UResultado.h"

// Listing and deleting the files of a working folder (pages, packages, parts). Used by the capture windows
// and by the export run, so it lives below both.

// Bare names of the regular files of pasta whose extension equals extensao (letter case ignored; a "." is put
// in front when missing) and whose size exceeds tamanhoMinimo bytes, in name order. atributos is the Windows
// attribute mask the callers pass (63: any file); every regular file counts here. A missing folder lists none.
std::vector<std::string> ListaArquivos(const std::string& pasta, int atributos, const std::string& extensao,
                                       long long tamanhoMinimo);

// The Portuguese reason for a file error number (errno).
std::string MotivoErroArquivo(int numero);

// The whole file; otherwise Arquivo with "Não foi possível abrir o arquivo ..." and the reason, errno in Subcodigo.
rResultado LeBytesArquivo(const std::string& arquivo, std::string& bytes);

// Writes the bytes as the whole file, readable and writable by the station's user alone (mode 0600, also when
// the file existed with another mode). False with errno kept; a half-written file is left for the caller.
bool GravaArquivoPrivado(const std::string& caminho, std::string_view bytes);

// Renames without ever replacing a file; across file systems copies then deletes. False with errno kept
// (EEXIST when destino exists).
bool MoveSemSubstituir(const std::string& origem, const std::string& destino);

// ListaArquivos of any file, without the files that some program still holds open for writing: a device that
// pauses between two writes has not finished its page (ArquivosAbertosParaEscrita).
std::vector<std::string> ListaArquivosProntos(const std::string& pasta, const std::string& extensao,
                                              long long tamanhoMinimo);

// Asks the operator whether to try again to delete a file that resists.
class PerguntaApagarArquivo {
  public:
    virtual ~PerguntaApagarArquivo() = default;
    // True to try again, false to keep the file.
    virtual bool TentaNovamente(const std::string& texto) = 0;
};

// The warning shown while a file resists deletion.
std::string MensagemArquivoNaoApagado(const std::string& nome);

// Deletes pasta + each bare name, except arquivoFoto (the photo of the open process, ProcessoAtual.Foto.Arquivo;
// empty outside a capture window). While a file still exists the operator is asked whether to try again; without
// anyone to ask (nullptr) the warning goes to the trace, forced, and the file is kept. Names holding "/" or naming
// "." or ".." are not touched. Errors are ignored and the next name follows.
void ApagaArquivos(PerguntaApagarArquivo* pergunta, const std::vector<std::string>& arquivos, const std::string& pasta,
                   const std::string& arquivoFoto = {});
