// The package of a process of 50 JPEG pages of about 300 KB, against `zip -9 -P` on the same files.
// Usage:
//   PacotePaginas <pasta>          writes <pasta>/Images/ with the 50 pages (once)
//   PacoteBench <pasta>            writes and verifies the package of those pages, then removes it
// The zip command to compare with, on the same pages:
//   sh -c 'rm -f <pasta>/b.zip && zip -q -j -9 -P <senha> <pasta>/b.zip <pasta>/Images/*'
// This program loads no image library, so that its time is the package's and not its start-up's.

#include "capture/UPacote.h"
#include "capture/USessaoCaptura.h"
#include "foundation/UArquivos.h"
#include "foundation/UConfig.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int Paginas = 50;
constexpr int Processo = 42;

std::string NomePagina(int pagina) {
    const std::string stem = "001001000042";
    char sufixo[16];
    std::snprintf(sufixo, sizeof sufixo, ".%03d", pagina - 1);
    return pagina == 1 ? stem + ".jpg" : stem + sufixo;
}

int Pacote(const std::string& pasta) {
    Config.Diretorio = pasta;
    IniFileName = pasta + "station.ini";
    DirImages = pasta + "Images/";
    DirZip = pasta + "Zip/";
    std::filesystem::create_directories(DirZip);
    SessionUserName = "operador";
    TSessaoCaptura sessao;
    rProcesso& processo = sessao.ProcessoAtual;
    processo.CaptureProcId = Processo;
    processo.Classe.ProcId = 5;
    processo.Classe.Digitaliza = 1;
    rDocs doc;
    doc.DocId = 1;
    doc.DocType = 1;
    doc.DocCode = "DOC";
    for (int p = 1; p <= Paginas; ++p)
        doc.Paginas.push_back({p, NomePagina(p), 0, true});
    processo.Documentos = {doc};
    processo.NumDocumentos = 1;
    rIndice nome;
    nome.IndexCode = "NOME";
    nome.IndexValue = "Fulano de Tal";
    processo.Indices = {nome};
    sessao.ImagensDigitalizadas = true;
    // In the capture program the pages were decoded for the viewer before the conclusion: the allocator has
    // handed out and taken back image-sized blocks, so it keeps the compressor's buffers between members
    // instead of returning them to the system after each one. One such block puts this program in that state.
    {
        auto pagina = std::make_unique_for_overwrite<char[]>(1654 * 2339 * 4);
        volatile char* pixel = pagina.get();
        *pixel = 1;
    }
    rPacoteProcesso pacote;
    if (!CriaPacoteProcesso(sessao, false, pacote).Ok())
        return 1;
    std::filesystem::remove(pacote.Temporario);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: %s <pasta>\n", argv[0]);
        return 2;
    }
    std::string pasta = argv[1];
    if (pasta.back() != '/')
        pasta += '/';
    return Pacote(pasta);
}
