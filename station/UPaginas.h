#pragma once
// The pages of the open process in the viewer, and the page operations. Page files are named by their
// position (NomeArquivoPagina), so every operation that changes positions renames the files, through
// temporary names and never over an existing file, and the page records (photo flag included) follow their
// files. Pages that share one multi-page TIFF cannot be moved, turned or removed one by one.

#include <QDialog>

#include <string>

#include "foundation/UResultado.h"

struct TDefinicoesCaptura;

class QLabel;
class QLineEdit;
class QPushButton;
class TFaixaMiniaturas;
class TVisualizadorImagem;
struct TEstacao;
struct TProcessoCaptura;

// The position in the session's ProcessoAtual.Documentos of the first document that is not an attached file; -1 when
// none.
int DocumentoAtual(const TProcessoCaptura& processo);
// Folder mode: the names in ArquivosDiretorio; otherwise the pages of the current document (-1 without one).
int QuantidadePaginas(const TProcessoCaptura& processo, bool modoPasta);

// Shows page n and writes "Página: n de total" into the field; paginaAtual is the window's page shown (from 1, 0
// before any), and becomes n. A page out of range, or the one already shown, only refreshes the field. Folder mode
// shows DirCaptura + ArquivosDiretorio[n - 1] and keeps the strip's thumbnails up to the page; document mode the page's
// file (its page inside a multi-page file).
void MostraPagina(const TEstacao& estacao, const TDefinicoesCaptura& definicoes, const TProcessoCaptura& processo,
                  int& paginaAtual, int n, TVisualizadorImagem* viewer, QLineEdit* campo, TFaixaMiniaturas* faixa,
                  bool modoPasta);
// The page typed in the field, when it is all digits; the field then takes the focus with its text selected.
void IrParaPagina(const TEstacao& estacao, const TDefinicoesCaptura& definicoes, const TProcessoCaptura& processo,
                  int& paginaAtual, TVisualizadorImagem* viewer, QLineEdit* campo, TFaixaMiniaturas* faixa);
// True when every character is a digit 0 to 9.
bool SoNumeros(const std::string& texto);

// The positional file name of page n of the current document; "" without one.
std::string NomePaginaAtual(const TDefinicoesCaptura& definicoes, const TProcessoCaptura& processo, int n);
// Moves page de of the current document to position para, its file and record with it. False when para is
// out of range or equal to de, when a page involved shares a multi-page file, or when a file could not be
// renamed (every file is then back under its former name); the operator is told the last two.
bool MovePagina(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo, int de, int para);
// Turns the page shown (pagina) a quarter turn clockwise and writes it over its file (the photo stays at 24 bits).
void RotacionaPagina(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                     int paginaMostrada, TVisualizadorImagem* viewer);
// Removes page n of the current document: its file is deleted, the later pages move up one position, and a
// document left without pages is removed. Removing the photo clears the process's photo.
void RemovePagina(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo, int n);
// Deletes every page file of the current document (the photo included), clears the photo viewer when given
// and the photo, and removes the document. Nothing happens without a current document.
void RemoveImagensDocumento(const TEstacao& estacao, TProcessoCaptura& processo, TVisualizadorImagem* foto);

// Writes the viewer's current image to DirCaptura (usaDiretorioCaptura) or DirImages + nome, at 24 bits
// for the photo, otherwise at the session's BitsPerPixel, in FormatoImagem; novoArquivo false appends a TIFF
// page. limpaDepois clears the viewer afterwards unless it is the photo. A failure is traced (forced).
rResultado SalvaImagem(const TEstacao& estacao, const TDefinicoesCaptura& definicoes, TVisualizadorImagem* viewer,
                       const std::string& nome, int qualidade, bool usaDiretorioCaptura, bool limpaDepois,
                       bool novoArquivo, bool foto);
// The folder of the page files: DirCaptura while UsaDiretorioCaptura is set, else DirImages.
std::string PastaPaginas(const TEstacao& estacao, const TProcessoCaptura& processo);
// "V." + VersaoPrograma + " - Estação: " + [WorkStation] Id + CR + "Falha ao gravar imagem".
std::string MensagemFalhaGravacao(const TEstacao& estacao);

// "Mover Página": the target position of the page shown (paginaAtual, which follows the page).
class TfrmMoverPagina : public QDialog {
    Q_OBJECT
  public:
    TfrmMoverPagina(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                    int& paginaAtual, QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    QLabel* Label1;
    QLineEdit* EditNrPagina;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancelar;

    void ButtonOkClick();

    const TEstacao& estacao_;
    TDefinicoesCaptura& definicoes_;
    TProcessoCaptura& processo_;
    int& paginaAtual_;
};
