#pragma once
// Folder capture: a network multifunction printer or a scanning program drops image files into DirCaptura;
// "Capturar" asks the operator to feed the device, then imports every image file of the folder as pages of
// the open process and deletes the files it read.

#include "capture/UServicosPergunta.h"
#include "foundation/UArquivos.h"
#include "station/UNotificadorQt.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

struct TProcessoCaptura;

struct TDefinicoesCaptura;

class QLabel;
struct TEstacao;
class QPushButton;

// The prompt shown before the import; only its Ok button closes it.
class Tfrmmensagem : public QDialog {
    Q_OBJECT
  public:
    explicit Tfrmmensagem(QWidget* parent = nullptr);

    // The text with an "Ok" to go on, without the job line; waits for the "Ok".
    int MostraAviso(const std::string& mensagem);

    void reject() override {}

  private:
    QLabel* LabelMensagem;
    QLabel* nomejob;
    QWidget* PanelButton;
    QPushButton* BitBtn1;
};

// A page file of the capture folder that is no readable image never becomes a page: the operator is asked
// with this text whether to delete it from the folder (Yes) or keep it there (No).
std::string PerguntaImagemInvalida(const std::string& nome);

// With mostraDialogo, shows [Geral] MSGCapturaDir and waits for Ok. Then imports the files of DirCaptura
// whose extension is [LexMark] Extension (letter case ignored) and whose size exceeds 15,000 bytes, in name
// order, skipping those that a program still holds open for writing; deletes the files it read and keeps
// those it never reached. pergunta (nullptr: PerguntaSimNao) asks about each file that is no readable image.
void ImportaImagensDiretorio(TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                             QWidget* janela, bool mostraDialogo, ServicosPergunta* pergunta = nullptr);

// Reads DirCaptura + each name, every page of a multi-page file, as the next pages of the current document
// (GravaPaginas). A file that does not decode whole (VerificaImagem) is not read: pergunta decides whether it
// goes (nullptr: it stays). A page that cannot be written, or an error, stops the reading (traced). Returns the names
// that are done with: read, or let go by the operator; the others stay. Sets ImagensDigitalizadas when a page was
// written.
std::vector<std::string> LeImagensDiretorio(TEstacao& estacao, TDefinicoesCaptura& definicoes,
                                            TProcessoCaptura& processo, const std::vector<std::string>& arquivos,
                                            ServicosPergunta* pergunta);
