/*
 * Works on the pages of the capture process's current document, the first one that is not a file.
 * It saves the viewer's image, shows and navigates pages, moves, rotates and removes pages,
 * removes a document's images, and provides the Move Page dialog. A page's file name is derived
 * from its number, so reordering means renaming files on disk. RenomeiaJuntos first moves every
 * file involved to a temporary name and then to its final name, undoing everything on a failure.
 * Only after that do the page records change, through NumeraPaginas. Pages kept with others in a
 * multi-page file refuse to be moved, rotated or removed. In folder mode the pages are the files
 * of the capture folder, and a thumbnail strip follows the page shown.
 */
#include "station/UPaginas.h"

#include "capture/UArquivosAnexos.h"
#include "capture/UPacote.h"
#include "capture/USessaoCaptura.h"
#include "foundation/UArquivos.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "imaging/UImagemView.h"
#include "station/UCapturaTwain.h"
#include "station/UNotificadorQt.h"
#include "station/UTextoJanela.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

namespace {

const char* const MensagemPaginaCompartilhada =
    "Esta página está gravada junto com outras em um arquivo de várias páginas e não pode ser alterada sozinha";
const char* const MensagemFalhaRenomear = "Não foi possível renomear os arquivos das páginas";

EFormatoImagem FormatoAtual(const TDefinicoesCaptura& definicoes) {
    // A value of 3 selects TIFF; any other value selects JPEG.
    return definicoes.FormatoImagem == 3 ? EFormatoImagem::TIFF : EFormatoImagem::JPEG;
}

bool Existe(const std::string& caminho) {
    struct stat info;
    // lstat also counts a dangling symbolic link as existing, so its name is not handed out as
    // free.
    return lstat(caminho.c_str(), &info) == 0;
}

void MostraCampo(QLineEdit* campo, int pagina, int total) {
    if (campo)
        campo->setText(QStringLiteral("Página: %1 de %2").arg(pagina).arg(total));
}

// Null when the process has no current document; callers must check.
rDocs* Documento(TProcessoCaptura& processo) {
    const int d = DocumentoAtual(processo);
    return d < 0 ? nullptr : &processo.ProcessoAtual.Documentos[static_cast<size_t>(d)];
}

const rDocs* Documento(const TProcessoCaptura& processo) {
    const int d = DocumentoAtual(processo);
    return d < 0 ? nullptr : &processo.ProcessoAtual.Documentos[static_cast<size_t>(d)];
}

// Page n's place among the pages that share its file, from 1.
int PaginaNoArquivo(const rDocs& doc, int n) {
    const std::string& nome = doc.Paginas[static_cast<size_t>(n - 1)].ImageFileName;
    // Only pages 1..n are counted. Example: pages 1 and 3 share "a.tif", so page 3 is image 2 of
    // that file.
    return static_cast<int>(std::count_if(doc.Paginas.begin(), doc.Paginas.begin() + n,
                                          [&nome](const rPagina& p) { return p.ImageFileName == nome; }));
}

// Whether one of pages de..ate (from 1) shares its file with another page.
bool ArquivoCompartilhado(const rDocs& doc, int de, int ate) {
    for (int n = de; n <= ate; ++n) {
        const std::string& nome = doc.Paginas[static_cast<size_t>(n - 1)].ImageFileName;
        // Unlike PaginaNoArquivo, this counts across the whole document, so a range page sharing
        // its file with a page outside the range also counts.
        if (std::count_if(doc.Paginas.begin(), doc.Paginas.end(),
                          [&nome](const rPagina& p) { return p.ImageFileName == nome; }) > 1)
            return true;
    }
    return false;
}

// A name of pasta that no file holds, beside nome.
std::string NomeTemporario(const std::string& pasta, const std::string& nome) {
    // Names are tried as i = 0, 1, 2 and so on until one is free. Example: "p1.jpg" gives
    // ".p1.jpg.mov0", or ".p1.jpg.mov1" if that is taken. The name returned is relative to pasta.
    for (int i = 0;; ++i) {
        const std::string candidato = "." + nome + ".mov" + std::to_string(i);
        if (!Existe(pasta + candidato))
            return candidato;
    }
}

bool Move(const std::string& pasta, const std::string& de, const std::string& para) {
    // The failure is traced with errno's text, and the caller decides how to undo.
    if (MoveSemSubstituir(pasta + de, pasta + para))
        return true;
    Trace("Falha ao renomear " + pasta + de + " para " + para + ": " + std::strerror(errno), true);
    return false;
}

// Renames every (from, to) pair at once, whatever names they share: all go to temporary names first. On a
// failure every file goes back to its former name.
bool RenomeiaJuntos(const std::string& pasta, const std::vector<std::pair<std::string, std::string>>& mudancas) {
    std::vector<std::string> temporarios;
    for (const auto& [de, para] : mudancas) {
        const std::string temporario = NomeTemporario(pasta, de);
        if (!Move(pasta, de, temporario)) {
            // Only the files already moved aside, pairs 0..j, go back. The rollback moves are not
            // checked.
            for (size_t j = 0; j < temporarios.size(); ++j)
                Move(pasta, temporarios[j], mudancas[j].first);
            return false;
        }
        temporarios.push_back(temporario);
    }
    for (size_t i = 0; i < mudancas.size(); ++i) {
        if (Move(pasta, temporarios[i], mudancas[i].second))
            continue;
        // The pairs already at their final names go back to their temporaries first. Then every
        // temporary returns to its original name.
        for (size_t j = 0; j < i; ++j)
            Move(pasta, mudancas[j].second, temporarios[j]);
        for (size_t j = 0; j < mudancas.size(); ++j)
            Move(pasta, temporarios[j], mudancas[j].first);
        return false;
    }
    return true;
}

// Every record takes its position's number; those of positions primeira..ultima, whose files were renamed,
// take their position's name. The photo's file name follows its record.
void NumeraPaginas(TDefinicoesCaptura& definicoes, TProcessoCaptura& processo, rDocs& doc, int primeira, int ultima) {
    // PageNum is always the position plus 1. The file name is replaced only inside
    // primeira..ultima, because only those files were renamed.
    for (size_t i = 0; i < doc.Paginas.size(); ++i) {
        rPagina& p = doc.Paginas[i];
        p.PageNum = static_cast<int>(i) + 1;
        if (p.PageNum >= primeira && p.PageNum <= ultima)
            p.ImageFileName = NomePaginaAtual(definicoes, processo, p.PageNum);
        if (p.IsFoto == 1)
            processo.ProcessoAtual.Foto.Arquivo = p.ImageFileName;
    }
}

void EsqueceFoto(TProcessoCaptura& processo) {
    processo.ProcessoAtual.Foto.Capturada = false;
    processo.ProcessoAtual.Foto.Arquivo.clear();
    processo.FotoCapturada = false;
}

void RemoveDocumento(TProcessoCaptura& processo, int indice) {
    aDocs& docs = processo.ProcessoAtual.Documentos;
    docs.erase(docs.begin() + indice);
    // NumDocumentos is kept equal to the vector's size.
    processo.ProcessoAtual.NumDocumentos = static_cast<int>(docs.size());
}

} // namespace

rResultado SalvaImagem(const TEstacao& estacao, const TDefinicoesCaptura& definicoes, TVisualizadorImagem* viewer,
                       const std::string& nome, int qualidade, bool usaDiretorioCaptura, bool limpaDepois,
                       bool novoArquivo, bool foto) {
    // The file goes into the capture folder or the images folder, depending on the flag.
    const std::string caminho = (usaDiretorioCaptura ? estacao.DirCaptura : estacao.DirImages) + nome;
    rResultado r;
    if (!viewer) {
        r = ResultadoImagem(EErroImagem::SemImagem, "Não há imagem para gravar em " + caminho);
    } else {
        // A photo is always written at 24 bits. Without novoArquivo, the image is appended to an
        // existing file as one more page.
        r = viewer->Imagem().Salva(caminho, FormatoAtual(definicoes), foto ? 24 : definicoes.BitsPerPixel, qualidade,
                                   novoArquivo ? EModoGravacao::Novo : EModoGravacao::Acrescenta);
        // The viewer is cleared whether or not the save worked, but never for a photo.
        if (limpaDepois && !foto)
            viewer->Limpa();
    }
    if (!r.Ok())
        Trace("Falha ao salvar arquivo " + caminho + " Erro: " + r.Mensagem, true);
    return r;
}

std::string PastaPaginas(const TEstacao& estacao, const TProcessoCaptura& processo) {
    return processo.UsaDiretorioCaptura ? estacao.DirCaptura : estacao.DirImages;
}

std::string MensagemFalhaGravacao(const TEstacao& estacao) {
    // The "\r" becomes a line break when the text is shown in a box, since TextoCaixa converts it.
    return PrefixoVersao(estacao) + "\r" + "Falha ao gravar imagem";
}

int DocumentoAtual(const TProcessoCaptura& processo) {
    const aDocs& docs = processo.ProcessoAtual.Documentos;
    for (size_t i = 0; i < docs.size(); ++i)
        if (!docs[i].IsFile)
            return static_cast<int>(i);
    // -1 when every document is a file, or when there is none.
    return -1;
}

int QuantidadePaginas(const TProcessoCaptura& processo, bool modoPasta) {
    if (modoPasta)
        return static_cast<int>(processo.ArquivosDiretorio.size());
    const int d = DocumentoAtual(processo);
    // -1 means there is no current document, outside folder mode.
    return d < 0 ? -1 : static_cast<int>(processo.ProcessoAtual.Documentos[static_cast<size_t>(d)].Paginas.size());
}

void MostraPagina(const TEstacao& estacao, const TDefinicoesCaptura& definicoes, const TProcessoCaptura& processo,
                  int& paginaAtual, int n, TVisualizadorImagem* viewer, QLineEdit* campo, TFaixaMiniaturas* faixa,
                  bool modoPasta) {
    const int total = QuantidadePaginas(processo, modoPasta);
    // An out-of-range page, or the page already shown, only refreshes the field. An emptied folder
    // also clears the viewer.
    if (n < 1 || n > total || n == paginaAtual) {
        MostraCampo(campo, paginaAtual, total);
        if (modoPasta && processo.ArquivosDiretorio.empty() && viewer)
            viewer->Limpa();
        return;
    }
    std::string arquivo;
    int paginaNoArquivo = 1;
    if (modoPasta) {
        arquivo = estacao.DirCaptura + processo.ArquivosDiretorio[static_cast<size_t>(n - 1)];
        // Moving forward past the strip's end adds the thumbnails of every file up to n. A file
        // that cannot be read still gets an entry without an image, so positions stay aligned.
        if (faixa && n > faixa->Quantidade()) {
            for (int i = faixa->Quantidade(); i < n; ++i) {
                const std::string imagem = estacao.DirCaptura + processo.ArquivosDiretorio[static_cast<size_t>(i)];
                if (!faixa->Adiciona(imagem, definicoes.BitsPerPixel).Ok())
                    faixa->AdicionaSemImagem(imagem);
            }
        } else if (faixa) {
            faixa->Remove(faixa->Quantidade() - 1);
            while (n < faixa->Quantidade())
                faixa->Remove(faixa->Quantidade() - 1);
        }
    } else {
        const rDocs* doc = Documento(processo);
        if (!doc)
            return;
        arquivo = PastaPaginas(estacao, processo) + doc->Paginas[static_cast<size_t>(n - 1)].ImageFileName;
        // A page kept in a multi-page file is loaded as its image number within that file.
        paginaNoArquivo = PaginaNoArquivo(*doc, n);
    }
    if (viewer) {
        // A file of the capture folder becomes a page only when it decodes whole: the viewer shows none that
        // does not, and says so.
        rResultado r = modoPasta ? VerificaImagem(arquivo) : rResultado{};
        if (r.Ok())
            r = viewer->Carrega(arquivo, 24, paginaNoArquivo);
        if (!r.Ok()) {
            Trace("Falha ao mostrar página: " + r.Mensagem, true);
            viewer->MostraAviso(QStringLiteral("Arquivo de imagem Inválido!?!\n") +
                                QString::fromStdString(NomeArquivoCaminho(arquivo)));
        }
    }
    // The page becomes current even when it failed to load, because the viewer shows the warning
    // in its place.
    paginaAtual = n;
    MostraCampo(campo, n, total);
}

bool SoNumeros(const std::string& texto) {
    // True for an empty text; the caller rules that case out.
    return std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void IrParaPagina(const TEstacao& estacao, const TDefinicoesCaptura& definicoes, const TProcessoCaptura& processo,
                  int& paginaAtual, TVisualizadorImagem* viewer, QLineEdit* campo, TFaixaMiniaturas* faixa) {
    if (!campo)
        return;
    const std::string texto = campo->text().toStdString();
    if (!texto.empty() && SoNumeros(texto)) {
        // Beyond any page count: shown as out of range rather than overflowing.
        const int n = texto.size() > 9 ? INT_MAX : std::stoi(texto);
        MostraPagina(estacao, definicoes, processo, paginaAtual, n, viewer, campo, faixa, processo.UsaDiretorioCaptura);
    }
    // Focus and selection let the user type another number straight away.
    campo->setFocus();
    campo->selectAll();
}

std::string NomePaginaAtual(const TDefinicoesCaptura& definicoes, const TProcessoCaptura& processo, int n) {
    const rDocs* doc = Documento(processo);
    if (!doc)
        return {};
    return NomeArquivoPagina(processo.ProcessoAtual.CaptureProcId, doc->DocId, doc->DocType, n,
                             definicoes.ExtensaoImagem);
}

// The new order is built in a copy. The records change only after the files are renamed, so a
// failure leaves the document as it was. Example: moving 2 to 4 among 5 pages gives the order
// 1,3,4,2,5, and the files of old pages 3, 4 and 2 take the names of positions 2, 3 and 4.
bool MovePagina(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo, int de, int para) {
    rDocs* doc = Documento(processo);
    if (!doc)
        return false;
    const int total = static_cast<int>(doc->Paginas.size());
    // Invalid or equal positions return false without a message.
    if (para < 1 || para > total || para == de || de < 1 || de > total)
        return false;
    const int primeira = std::min(de, para);
    const int ultima = std::max(de, para);
    if (ArquivoCompartilhado(*doc, primeira, ultima)) {
        MostraMensagem(estacao, MensagemPaginaCompartilhada);
        return false;
    }
    std::vector<rPagina> paginas = doc->Paginas;
    const rPagina movida = paginas[static_cast<size_t>(de - 1)];
    paginas.erase(paginas.begin() + (de - 1));
    paginas.insert(paginas.begin() + (para - 1), movida);
    std::vector<std::pair<std::string, std::string>> mudancas;
    for (int p = primeira; p <= ultima; ++p)
        mudancas.emplace_back(paginas[static_cast<size_t>(p - 1)].ImageFileName,
                              NomePaginaAtual(definicoes, processo, p));
    if (!RenomeiaJuntos(PastaPaginas(estacao, processo), mudancas)) {
        MostraMensagem(estacao, MensagemFalhaRenomear);
        return false;
    }
    doc->Paginas = std::move(paginas);
    NumeraPaginas(definicoes, processo, *doc, primeira, ultima);
    return true;
}

void RotacionaPagina(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                     int paginaMostrada, TVisualizadorImagem* viewer) {
    rDocs* doc = Documento(processo);
    if (!viewer || !viewer->TemImagem() || !doc || paginaMostrada < 1 ||
        paginaMostrada > static_cast<int>(doc->Paginas.size()))
        return;
    if (ArquivoCompartilhado(*doc, paginaMostrada, paginaMostrada)) {
        MostraMensagem(estacao, MensagemPaginaCompartilhada);
        return;
    }
    const rPagina& pagina = doc->Paginas[static_cast<size_t>(paginaMostrada - 1)];
    const bool foto = pagina.IsFoto == 1;
    viewer->Rotaciona(45000, true, qRgb(255, 255, 255));
    // The rotated image overwrites the page's own file as a new file, and the viewer keeps showing
    // it.
    if (SalvaImagem(estacao, definicoes, viewer, pagina.ImageFileName,
                    foto ? definicoes.FatorCompressaoFoto : definicoes.FatorCompressaoPagina,
                    processo.UsaDiretorioCaptura, false, true, foto)
            .Ok())
        return;
    MostraMensagem(estacao, MensagemFalhaGravacao(estacao));
    // The viewer shows what the file still holds.
    viewer->Carrega(PastaPaginas(estacao, processo) + pagina.ImageFileName, 24, 1);
}

// Every page after n gets renamed, so the sharing check covers n up to the last page. Example:
// removing 2 of 4 sets p2's file aside, then renames p3 and p4 to the names of positions 2 and 3.
void RemovePagina(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo, int n) {
    const int indice = DocumentoAtual(processo);
    if (indice < 0)
        return;
    rDocs& doc = processo.ProcessoAtual.Documentos[static_cast<size_t>(indice)];
    const int total = static_cast<int>(doc.Paginas.size());
    if (n < 1 || n > total)
        return;
    if (ArquivoCompartilhado(doc, n, total)) {
        MostraMensagem(estacao, MensagemPaginaCompartilhada);
        return;
    }
    const std::string pasta = PastaPaginas(estacao, processo);
    const std::string removido = doc.Paginas[static_cast<size_t>(n - 1)].ImageFileName;
    // Aside first, so that the later pages can still go back if one of them cannot move.
    std::string aparte;
    // A missing file sets nothing aside; the record is still removed.
    if (Existe(pasta + removido)) {
        aparte = NomeTemporario(pasta, removido);
        if (!Move(pasta, removido, aparte)) {
            MostraMensagem(estacao, MensagemFalhaRenomear);
            return;
        }
    }
    std::vector<std::pair<std::string, std::string>> mudancas;
    for (int p = n + 1; p <= total; ++p)
        mudancas.emplace_back(doc.Paginas[static_cast<size_t>(p - 1)].ImageFileName,
                              NomePaginaAtual(definicoes, processo, p - 1));
    if (!RenomeiaJuntos(pasta, mudancas)) {
        if (!aparte.empty())
            Move(pasta, aparte, removido);
        MostraMensagem(estacao, MensagemFalhaRenomear);
        return;
    }
    // A failure to delete is only traced; the records are updated anyway.
    if (!aparte.empty() && std::remove((pasta + aparte).c_str()) != 0)
        Trace("Falha ao apagar " + pasta + aparte + ": " + std::strerror(errno), true);
    // Checked before the erase, while the removed record still exists.
    if (doc.Paginas[static_cast<size_t>(n - 1)].IsFoto == 1)
        EsqueceFoto(processo);
    doc.Paginas.erase(doc.Paginas.begin() + (n - 1));
    NumeraPaginas(definicoes, processo, doc, n, total - 1);
    // With the last page gone, the document leaves the list, and DocumentoAtual moves on to the
    // next one that is not a file.
    if (doc.Paginas.empty())
        RemoveDocumento(processo, indice);
}

void RemoveImagensDocumento(const TEstacao& estacao, TProcessoCaptura& processo, TVisualizadorImagem* foto) {
    const int indice = DocumentoAtual(processo);
    if (indice < 0)
        return;
    std::vector<std::string> arquivos;
    std::set<std::string> vistos;
    // Each file name is listed once, in page order, so a multi-page file is deleted only once.
    for (const rPagina& p : processo.ProcessoAtual.Documentos[static_cast<size_t>(indice)].Paginas)
        if (!p.ImageFileName.empty() && vistos.insert(p.ImageFileName).second)
            arquivos.push_back(p.ImageFileName);
    ApagaArquivos(estacao.PerguntaApagar, arquivos, PastaPaginas(estacao, processo));
    if (foto)
        foto->Limpa();
    EsqueceFoto(processo);
    // The record is removed whatever happened to the files.
    RemoveDocumento(processo, indice);
}

// The dialog keeps references to the station, the definitions, the process and the current page,
// so they must outlive it.
TfrmMoverPagina::TfrmMoverPagina(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                                 int& paginaAtual, QWidget* parent)
    : QDialog(parent), estacao_(estacao), definicoes_(definicoes), processo_(processo), paginaAtual_(paginaAtual) {
    setWindowTitle(QStringLiteral("Mover Página"));
    Label1 = Nomeia(new QLabel(QStringLiteral("Nr Página:"), this), "Label1");
    EditNrPagina = Nomeia(new QLineEdit(this), "EditNrPagina");
    ButtonOk = Nomeia(new QPushButton(QStringLiteral("Ok"), this), "ButtonOk");
    ButtonCancelar = Nomeia(new QPushButton(QStringLiteral("Cancelar"), this), "ButtonCancelar");
    ButtonOk->setDefault(true);
    auto* campo = new QHBoxLayout;
    campo->addWidget(Label1);
    campo->addWidget(EditNrPagina);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(ButtonOk);
    botoes->addWidget(ButtonCancelar);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(campo);
    layout->addLayout(botoes);
    connect(ButtonOk, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
    connect(ButtonCancelar, &QPushButton::clicked, this, [this] { reject(); });
}

void TfrmMoverPagina::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The focus is set after the base show event, so the field takes it once the dialog is on
    // screen.
    EditNrPagina->setFocus();
}

void TfrmMoverPagina::ButtonOkClick() {
    bool inteiro = false;
    // Surrounding spaces are ignored. Any text that is not an integer is refused with a message.
    const int alvo = EditNrPagina->text().trimmed().toInt(&inteiro);
    if (!inteiro) {
        MostraMensagem(estacao_, "Página inválida");
        return;
    }
    // When MovePagina fails, the dialog stays open, with its own message or none.
    if (!MovePagina(estacao_, definicoes_, processo_, paginaAtual_, alvo))
        return;
    // The moved page now sits at alvo, so it stays the page shown. done(1) closes the dialog as
    // accepted.
    paginaAtual_ = alvo;
    done(1);
}
