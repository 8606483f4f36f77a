/*
 * Keeps, for each open process, a small text list of its files in the station's folder and later
 * rebuilds unfinished processes from those lists and from loose page files in the images folder.
 * Each list line is a one-letter kind ('P' page, 'A' attached copy, 'F' photo), a tab and a bare
 * name, written through a temporary file and a rename. ReservaProcessoInterrompido merges lists
 * and loose pages by number inside ReservaEntreNumerosEmUso, so numbers in use are skipped and the
 * chosen one is reserved. Adopting and discarding both end by removing the list and giving the
 * number back.
 */
#include "capture/UProcessoInterrompido.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "capture/UClasses.h"
#include "capture/UPacote.h"
#include "capture/USessaoCaptura.h"
#include "foundation/UArquivos.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"

namespace {

namespace fs = std::filesystem;

// List files are named "processo" + number + ".aberto"; NumeroRegistro parses exactly this shape
// back.
const std::string PrefixoRegistro = "processo";
const std::string ExtensaoRegistro = ".aberto";

// A name the list can carry and that stays inside the images folder.
bool NomeRegistravel(const std::string& nome) {
    // Tabs and line breaks would split a list line, so they are refused; "/" keeps the name bare,
    // and "." or ".." would name a folder.
    return !nome.empty() && nome != "." && nome != ".." && nome.find_first_of("/\n\r\t") == std::string::npos;
}

// The number of a list's file name; 0 for any other name.
int NumeroRegistro(const std::string& nome) {
    // For "processo42.aberto" the middle is "42", giving 42; "processo.aberto" fails the length
    // test, and "processo0.aberto" gives 0, which callers skip.
    if (nome.size() <= PrefixoRegistro.size() + ExtensaoRegistro.size() || nome.rfind(PrefixoRegistro, 0) != 0 ||
        nome.compare(nome.size() - ExtensaoRegistro.size(), ExtensaoRegistro.size(), ExtensaoRegistro) != 0)
        return 0;
    const std::string digitos =
        nome.substr(PrefixoRegistro.size(), nome.size() - PrefixoRegistro.size() - ExtensaoRegistro.size());
    // At most nine digits keeps std::stoi inside the int range.
    if (digitos.empty() || digitos.size() > 9 ||
        !std::all_of(digitos.begin(), digitos.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::stoi(digitos);
}

// Reads one list; a file that cannot be opened yields a record holding only the number.
rProcessoInterrompido LeRegistro(const fs::path& caminho, int numero) {
    rProcessoInterrompido registro;
    registro.CaptureProcId = numero;
    std::ifstream arquivo(caminho);
    std::string linha;
    while (std::getline(arquivo, linha)) {
        // Skips lines shorter than three characters, without a tab in the second place, or whose
        // name NomeRegistravel refuses; a line ending in "\r" is skipped too, since '\r' is
        // refused.
        if (linha.size() < 3 || linha[1] != '\t' || !NomeRegistravel(linha.substr(2)))
            continue;
        const std::string nome = linha.substr(2);
        // Unknown kinds are ignored; when several 'F' lines appear, the last one wins.
        if (linha[0] == 'P')
            registro.Paginas.push_back(nome);
        else if (linha[0] == 'F')
            registro.Foto = nome;
        else if (linha[0] == 'A')
            registro.Anexos.push_back(nome);
    }
    return registro;
}

// The extension of a recovered first page (".jpg", ".tif"); the station's own when the name has none.
std::string ExtensaoPagina(const std::string& nome, const std::string& padrao) {
    // Only the last dot counts: "001001000042.jpg" gives ".jpg", while "001001000042.001" has an
    // all-digit extension, marking a later page, so padrao is used.
    const size_t ponto = nome.rfind('.');
    if (ponto == std::string::npos)
        return padrao;
    const std::string extensao = nome.substr(ponto);
    const bool numerica = extensao.size() > 1 && std::all_of(extensao.begin() + 1, extensao.end(),
                                                             [](char c) { return c >= '0' && c <= '9'; });
    return numerica ? padrao : extensao;
}

// The document the recovered pages join: the process's current one, or a new one of the class.
rDocs& DocumentoDasPaginas(TProcessoCaptura& processo, Database& db) {
    // Returns the first non-file document; otherwise it appends one built by PegaDocumentoClasse,
    // with a DocId one past the highest (DocIds 1 and 3 give 4), and updates NumDocumentos.
    aDocs& documentos = processo.ProcessoAtual.Documentos;
    for (rDocs& documento : documentos)
        if (!documento.IsFile)
            return documento;
    rDocs documento;
    PegaDocumentoClasse(processo, db, documento);
    int maior = 0;
    for (const rDocs& d : documentos)
        maior = std::max(maior, d.DocId);
    documento.DocId = maior + 1;
    documento.IsFile = false;
    documentos.push_back(documento);
    processo.ProcessoAtual.NumDocumentos = static_cast<int>(documentos.size());
    return documentos.back();
}

void AdotaPaginas(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& aberto, Database& db,
                  const rProcessoInterrompido& interrompido, ServicosPaginas& contagem) {
    rProcesso& processo = aberto.ProcessoAtual;
    rDocs& documento = DocumentoDasPaginas(aberto, db);
    // The extension of the first recovered page names every renamed page of this adoption.
    const std::string extensao = ExtensaoPagina(interrompido.Paginas.front(), definicoes.ExtensaoImagem);
    for (const std::string& nome : interrompido.Paginas) {
        // Page numbers continue from the document's current size. With four pages already there,
        // the next file becomes page 5.
        const int pagina = static_cast<int>(documento.Paginas.size()) + 1;
        std::string atual = nome;
        const std::string novo =
            NomeArquivoPagina(processo.CaptureProcId, documento.DocId, documento.DocType, pagina, extensao);
        // MoveSemSubstituir never overwrites. When the rename fails, the page stays under its old
        // name and the failure is traced with errno.
        if (MoveSemSubstituir(estacao.DirImages + nome, estacao.DirImages + novo))
            atual = novo;
        else
            Trace("Página recuperada mantém o nome " + estacao.DirImages + nome +
                      ": não foi possível renomeá-la para " + novo + ": " + std::strerror(errno),
                  true);
        const bool foto = nome == interrompido.Foto;
        // The photo always counts as one page; other files count as contagem reports, but at least
        // 1. A three-page TIFF taken as page 5 adds entries 5, 6 and 7 for the same file, and the
        // next file starts at 8.
        const int paginas = foto ? 1 : std::max(1, contagem.PaginasNoArquivo(estacao.DirImages + atual));
        for (int i = 0; i < paginas; ++i) {
            rPagina registro;
            registro.PageNum = pagina + i;
            registro.ImageFileName = atual;
            registro.IsFoto = foto ? 1 : 0;
            registro.Imagem = true;
            documento.Paginas.push_back(registro);
        }
        if (foto) {
            processo.Foto.Capturada = true;
            processo.Foto.Arquivo = atual;
        }
    }
    aberto.ImagensDigitalizadas = true;
}

// A page file of a number in use: its leading digits end with that number in six or more digits, behind the
// six of the document and its definition.
bool PaginaEmUso(const std::string& digitos, const std::set<int>& emUso) {
    return std::any_of(emUso.begin(), emUso.end(), [&](int numero) {
        const std::string n = ZeroPad(numero, 6);
        return digitos.size() >= n.size() + 6 && digitos.compare(digitos.size() - n.size(), n.size(), n) == 0;
    });
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
// An empty name tests the images folder itself, which is not a regular file.
bool ArquivoRegular(const std::string& caminho) {
    std::error_code erro;
    return fs::is_regular_file(caminho, erro);
}

// Keeps the order of nomes, dropping names whose files are gone.
std::vector<std::string> Existentes(const TEstacao& estacao, const std::vector<std::string>& nomes) {
    std::vector<std::string> existentes;
    for (const std::string& nome : nomes)
        if (ArquivoRegular(estacao.DirImages + nome))
            existentes.push_back(nome);
    return existentes;
}

// The unfinished processes by number, given the numbers in use.
std::map<int, rProcessoInterrompido> ProcessosInterrompidos(const TEstacao& estacao, const std::set<int>& emUso) {
    // listados gathers names from every list, including those of numbers in use, so a listed file
    // is never taken as a loose page of another number.
    std::map<int, rProcessoInterrompido> achados;
    std::set<std::string> listados;
    for (rProcessoInterrompido& registro : LeRegistrosProcessos(estacao)) {
        listados.insert(registro.Paginas.begin(), registro.Paginas.end());
        listados.insert(registro.Anexos.begin(), registro.Anexos.end());
        if (emUso.count(registro.CaptureProcId))
            continue;
        // Listed files that no longer exist are dropped; a missing or empty photo name becomes "".
        registro.Paginas = Existentes(estacao, registro.Paginas);
        registro.Anexos = Existentes(estacao, registro.Anexos);
        if (!ArquivoRegular(estacao.DirImages + registro.Foto))
            registro.Foto.clear();
        achados[registro.CaptureProcId] = registro;
    }
    std::map<int, std::vector<std::string>> soltas;
    std::error_code erro;
    // Directory iteration stops quietly on its first error, keeping what was found so far.
    for (fs::directory_iterator it(estacao.DirImages, erro); !erro && it != fs::directory_iterator();
         it.increment(erro)) {
        std::error_code e;
        const std::string nome = it->path().filename().string();
        const std::string digitos = DigitosIniciais(nome);
        // A loose page is a regular file that starts with at least 12 digits, is named by no list,
        // and belongs to no number in use.
        if (!it->is_regular_file(e) || digitos.size() < 12 || listados.count(nome) || PaginaEmUso(digitos, emUso))
            continue;
        // The last six leading digits give the number: "001001000042.jpg" gives 42. All zeros
        // gives 0, which is ignored.
        const int numero = std::stoi(digitos.substr(digitos.size() - 6));
        if (numero > 0)
            soltas[numero].push_back(nome);
    }
    for (auto& [numero, nomes] : soltas) {
        OrdenaPaginas(nomes);
        // operator[] creates an entry for a number with no list. Loose pages are sorted and follow
        // the listed ones, so an entry can be empty only when it comes from a list whose files are
        // all gone.
        rProcessoInterrompido& achado = achados[numero];
        achado.CaptureProcId = numero;
        achado.Paginas.insert(achado.Paginas.end(), nomes.begin(), nomes.end());
    }
    return achados;
}

} // namespace

rProcessoInterrompido ReservaProcessoInterrompido(const TEstacao& estacao, Database& db) {
    rProcessoInterrompido escolhido;
    std::vector<int> semArquivos;
    ReservaEntreNumerosEmUso(estacao, db, [&](const std::set<int>& emUso) {
        // The map runs in ascending number order, so the first non-empty entry is the lowest one.
        // Its number goes back to the reservation, and 0 means none.
        for (const auto& [numero, achado] : ProcessosInterrompidos(estacao, emUso)) {
            if (achado.Vazio()) {
                semArquivos.push_back(numero);
                continue;
            }
            if (escolhido.CaptureProcId == 0)
                escolhido = achado;
        }
        return escolhido.CaptureProcId;
    });
    // Lists of empty entries are removed only after the reservation has finished.
    for (int numero : semArquivos)
        ApagaRegistroProcesso(estacao, numero);
    return escolhido;
}

std::string CaminhoRegistroProcesso(const TEstacao& estacao, int CaptureProcId) {
    // The number is appended straight after Config.Diretorio, so that setting must already end in
    // a separator.
    return estacao.Config.Diretorio + PrefixoRegistro + std::to_string(CaptureProcId) + ExtensaoRegistro;
}

// A number of 0 or below writes nothing. Each name appears once, marked 'A' or 'P' by its
// document's IsFile, and names NomeRegistravel refuses are left out.
void RegistraArquivosProcesso(const TEstacao& estacao, const rProcesso& processo) {
    if (processo.CaptureProcId <= 0)
        return;
    std::string texto;
    std::set<std::string> vistos;
    for (const rDocs& documento : processo.Documentos)
        for (const rPagina& pagina : documento.Paginas)
            if (NomeRegistravel(pagina.ImageFileName) && vistos.insert(pagina.ImageFileName).second)
                texto += std::string(documento.IsFile ? "A" : "P") + "\t" + pagina.ImageFileName + "\n";
    // The photo gets its own 'F' line even when a 'P' line already names it.
    if (NomeRegistravel(processo.Foto.Arquivo))
        texto += "F\t" + processo.Foto.Arquivo + "\n";
    // With no lines to write, the earlier list is removed instead of leaving a stale one.
    if (texto.empty()) {
        ApagaRegistroProcesso(estacao, processo.CaptureProcId);
        return;
    }
    const std::string destino = CaminhoRegistroProcesso(estacao, processo.CaptureProcId);
    const std::string temporario = destino + ".tmp";
    {
        std::ofstream arquivo(temporario, std::ios::trunc | std::ios::binary);
        arquivo << texto;
        arquivo.flush();
        if (!arquivo) {
            Trace("Não foi possível gravar a lista de arquivos do processo aberto " + temporario, true);
            std::remove(temporario.c_str());
            return;
        }
    }
    // Writing to ".tmp" and renaming means a later read sees either the earlier list or the
    // complete new one. On failure the temporary file is removed, and the earlier list is left as
    // it was.
    if (std::rename(temporario.c_str(), destino.c_str()) != 0) {
        Trace("Não foi possível gravar a lista de arquivos do processo aberto " + destino + ": " + std::strerror(errno),
              true);
        std::remove(temporario.c_str());
    }
}

void ApagaRegistroProcesso(const TEstacao& estacao, int CaptureProcId) {
    if (CaptureProcId <= 0)
        return;
    std::error_code erro;
    // A missing file is not an error; the error_code swallows it.
    fs::remove(CaminhoRegistroProcesso(estacao, CaptureProcId), erro);
}

std::vector<rProcessoInterrompido> LeRegistrosProcessos(const TEstacao& estacao) {
    std::vector<rProcessoInterrompido> registros;
    std::error_code erro;
    for (fs::directory_iterator it(estacao.Config.Diretorio, erro); !erro && it != fs::directory_iterator();
         it.increment(erro)) {
        const int numero = NumeroRegistro(it->path().filename().string());
        std::error_code e;
        // Only names NumeroRegistro accepts with a positive number are read, and only when they
        // are regular files.
        if (numero > 0 && it->is_regular_file(e))
            registros.push_back(LeRegistro(it->path(), numero));
    }
    // Directory order is unspecified, so the lists are sorted by number.
    std::sort(registros.begin(), registros.end(),
              [](const auto& a, const auto& b) { return a.CaptureProcId < b.CaptureProcId; });
    return registros;
}

void OrdenaPaginas(std::vector<std::string>& nomes) {
    // "001001000042.jpg" is page 1, "001001000042.001" page 2.
    auto chave = [](const std::string& nome) {
        // The key splits at the first dot. "001001000042.jpg" gives ("001001000042", 0, "jpg") and
        // ".001" gives (…, 2, "001"), so the image extension comes first, then .001, then .002.
        // Non-numeric suffixes tie at 0 and order by text.
        const size_t ponto = nome.find('.');
        const std::string raiz = nome.substr(0, ponto);
        const std::string sufixo = ponto == std::string::npos ? std::string() : nome.substr(ponto + 1);
        const bool numerico = !sufixo.empty() && sufixo.size() <= 9 &&
                              std::all_of(sufixo.begin(), sufixo.end(), [](char c) { return c >= '0' && c <= '9'; });
        return std::make_tuple(raiz, numerico ? std::stoi(sufixo) + 1 : 0, sufixo);
    };
    std::sort(nomes.begin(), nomes.end(),
              [&](const std::string& a, const std::string& b) { return chave(a) < chave(b); });
}

void DescartaProcessoInterrompido(const TEstacao& estacao, const rProcessoInterrompido& interrompido) {
    std::vector<std::string> arquivos = interrompido.Paginas;
    arquivos.insert(arquivos.end(), interrompido.Anexos.begin(), interrompido.Anexos.end());
    // ApagaArquivos may ask the operator, depending on PerguntaApagar. Existence is then checked
    // file by file to trace which ones stayed.
    ApagaArquivos(estacao.PerguntaApagar, arquivos, estacao.DirImages);
    for (const std::string& nome : arquivos) {
        std::error_code erro;
        if (fs::exists(estacao.DirImages + nome, erro))
            Trace("Arquivo de processo não concluído mantido: " + estacao.DirImages + nome, true);
        else
            Trace("Arquivo de processo não concluído apagado a pedido do operador: " + estacao.DirImages + nome, true);
    }
    // The list and the number are released even when files remain.
    ApagaRegistroProcesso(estacao, interrompido.CaptureProcId);
    LiberaCaptureProcId(estacao, interrompido.CaptureProcId);
}

rResultado AdotaProcessoInterrompido(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& aberto,
                                     Database& db, const rProcessoInterrompido& interrompido, rCaixaUnirPDF* caixa,
                                     ServicosPaginas& paginas) {
    rProcesso& processo = aberto.ProcessoAtual;
    // Both a class and a number are needed: the renamed pages carry the open number, and a new
    // document comes from the class.
    if (processo.Classe.ProcId <= 0 || processo.CaptureProcId <= 0)
        return Falha(ECodigoResultado::Falha, "Nenhum processo aberto recebe os arquivos recuperados");
    // When an exception occurs, the pages adopted before it stay in the process, but the list and
    // the number are kept, because the return comes before the release.
    try {
        if (!interrompido.Paginas.empty())
            AdotaPaginas(estacao, definicoes, aberto, db, interrompido, paginas);
        if (!interrompido.Anexos.empty()) {
            rSessaoAnexos anexos = SessaoAnexos(estacao, aberto, db, nullptr);
            for (const std::string& nome : interrompido.Anexos)
                AdicionaDocumentoArquivo(anexos, nome, caixa);
        }
    } catch (const std::exception& e) {
        Trace("Falha ao recuperar os arquivos do processo " + std::to_string(interrompido.CaptureProcId) + ": " +
                  e.what(),
              true);
        return Falha(ECodigoResultado::Arquivo, std::string("Falha ao recuperar os arquivos do processo: ") + e.what(),
                     e.what());
    }
    Trace("Processo não concluído " + std::to_string(interrompido.CaptureProcId) + ": " +
              std::to_string(interrompido.Paginas.size()) + " arquivo(s) de página e " +
              std::to_string(interrompido.Anexos.size()) + " anexo(s) recuperados no processo " +
              std::to_string(processo.CaptureProcId),
          true);
    ApagaRegistroProcesso(estacao, interrompido.CaptureProcId);
    LiberaCaptureProcId(estacao, interrompido.CaptureProcId);
    return Sucesso();
}
