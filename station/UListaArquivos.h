#pragma once
// The attached files as a window shows them: a list with the desktop's icon of each file type, the merge box,
// opening a file with its application, and the "Arquivos" tab of the capture window wired to the routines of
// capture/UArquivosAnexos.

#include <QIcon>
#include <QObject>

#include <functional>
#include <string>
#include <vector>

#include "capture/UArquivosAnexos.h"
#include "foundation/UEstacao.h"

class QAbstractButton;
class QListWidget;
class QPushButton;
class QWidget;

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
void AbreArquivo(const std::string& caminho, const std::function<bool(const std::string&)>& abre);

// The attach dialog "Anexar Arquivo": files of any kind, with or without an extension. It opens in pasta, the
// folder of the file last chosen through it, which it then keeps; the first time in the operator's home. ""
// when cancelled.
std::string EscolheArquivoAnexo(QWidget* janela, std::string& pasta);

// The "Arquivos" tab of the capture window.
struct rControlesArquivos {
    QWidget* Janela = nullptr;
    QPushButton* ButtonAnexar = nullptr;
    QAbstractButton* CheckBoxUnirPDF = nullptr;
    QListWidget* ListBoxArquivos = nullptr;
    QPushButton* ButtonRefazerArquivos = nullptr;
    QPushButton* ButtonRemoverArquivo = nullptr;
    QPushButton* ButtonVisualizar = nullptr;
};

class TAbaArquivos : public QObject {
    Q_OBJECT
  public:
    // escolheArquivo: the file dialog, "" when cancelled; pergunta: Yes/No; abre: the desktop opener.
    TAbaArquivos(TEstacao& estacao, TSessaoCaptura& sessao, const rControlesArquivos& controles,
                 std::function<std::string()> escolheArquivo, std::function<bool(const std::string&)> pergunta,
                 std::function<bool(const std::string&)> abre, QObject* parent);

    // Attaches one file (a drop, the dialog) and reloads the list.
    bool Anexa(const std::string& arquivo);
    void ButtonAnexarClick();
    void ButtonVisualizarClick();
    void ButtonRemoverArquivoClick();
    void ButtonRefazerArquivosClick();
    // Shows the open process's attached files again (after a stored process is taken back for editing).
    void Recarrega();

  signals:
    // A file was attached or removed.
    void ArquivosAlterados();

  private:
    rSessaoAnexos Sessao() const { return SessaoAnexos(estacao_, sessao_, estacao_.DB, pergunta_); }
    void HabilitaSelecao(bool habilitados);

    TEstacao& estacao_;
    TSessaoCaptura& sessao_;
    rControlesArquivos c_;
    std::function<std::string()> escolheArquivo_;
    std::function<bool(const std::string&)> pergunta_;
    std::function<bool(const std::string&)> abre_;
};
