#pragma once
// The attached files as a window shows them: a list with the desktop's icon of each file type, the merge box,
// opening a file with its application, and the "Arquivos" tab of the capture window wired to the routines of
// capture/UArquivosAnexos.

#include <QIcon>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "capture/UArquivosAnexos.h"
#include "foundation/UEstacao.h"
#include "station/UServicosJanela.h"

class QAbstractButton;
class TControladorCaptura;
class QCheckBox;
class QListWidget;
class QPushButton;

// Runs acao on the merge box's state and shows the result on the box; a null box gives acao none.
void ComCaixaUnirPDF(QAbstractButton* caixa, const std::function<void(rCaixaUnirPDF* estado)>& acao);

// The desktop's small icon of the file's type; a bare name is taken in pasta.
QIcon AdicionaIconeArquivo(const std::string& nome, const std::string& pasta);
// Adds an item captioned with the name (a path shows its file name) and its type's icon.
void AdicionaItemLista(QListWidget* lista, const std::string& nome, const std::string& pasta);
// The attached files of the process, in document order.
void CarregaListaArquivos(QListWidget* lista, const rSessaoAnexos& sessao);
// Lists the names (full paths) and selects the first.
void CarregaListaNomes(QListWidget* lista, const std::vector<std::string>& nomes);
// The desktop's "open" of the file; its result is only traced.
void AbreArquivo(const std::string& caminho, ServicosOperador& servicos);

// The attach dialog "Anexar Arquivo": files of any kind, with or without an extension. It opens in pasta, the
// folder of the file last chosen through it, which it then keeps; the first time in the operator's home. ""
// when cancelled.
std::string EscolheArquivoAnexo(QWidget* janela, std::string& pasta);

// The "Arquivos" tab of the capture window: "Anexar Arquivo", the merge box, the list of the attached files and
// "Refazer", "Remover" and "Visualizar", wired to the routines of capture/UArquivosAnexos.
class TAbaArquivos : public QWidget {
    Q_OBJECT
  public:
    // servicos: the operator's questions and the desktop's opener; estacao and the window's controller, whose open
    // process the files join, outlive the tab.
    TAbaArquivos(TEstacao& estacao, TControladorCaptura& controlador, ServicosOperador& servicos, QWidget* parent);

    // Attaches one file (a drop, the dialog) and reloads the list.
    bool Anexa(const std::string& arquivo);
    // Shows the open process's attached files again (after a stored process is taken back for editing).
    void Recarrega();
    // Empties the list (the viewers of a process that went).
    void Limpa();
    // Whether the server is to join the attached PDF files.
    bool UnirPDF() const;
    // A new process: the merge box unticked and disabled until files ask for it.
    void DesmarcaUnirPDF();
    // Runs acao on the merge box's state and shows the result on the box.
    void ComUnirPDF(const std::function<void(rCaixaUnirPDF* estado)>& acao);
    // The tab's controls in the order the focus goes through them.
    std::vector<QWidget*> OrdemFoco() const;

  signals:
    // A file was attached or removed.
    void ArquivosAlterados();

  private:
    void ButtonAnexarClick();
    void ButtonVisualizarClick();
    void ButtonRemoverArquivoClick();
    void ButtonRefazerArquivosClick();
    rSessaoAnexos Sessao() const;
    void HabilitaSelecao(bool habilitados);

    TEstacao& estacao_;
    QPushButton* ButtonAnexar;
    QCheckBox* CheckBoxUnirPDF;
    QListWidget* ListBoxArquivos;
    QPushButton* ButtonRefazerArquivos;
    QPushButton* ButtonRemoverArquivo;
    QPushButton* ButtonVisualizar;

    TControladorCaptura& controlador_;
    ServicosOperador& servicos_;
    // The folder of the file last chosen through "Anexar Arquivo".
    std::string pasta_;
};
