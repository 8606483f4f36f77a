#pragma once
// Folder capture: a network multifunction printer or a scanning program drops image files into DirCaptura;
// "Capturar" asks the operator to feed the device, then imports every image file of the folder as pages of
// the open process and deletes the files it read.

#include "foundation/UArquivos.h"

#include <QDialog>

#include <cstddef>
#include <string>
#include <vector>

class QLabel;
struct TSessaoCaptura;
class QPushButton;

// The prompt shown before the import; only its Ok button closes it.
class Tfrmmensagem : public QDialog {
    Q_OBJECT
  public:
    explicit Tfrmmensagem(QWidget* parent = nullptr);

    QLabel* LabelMensagem;
    QLabel* nomejob;
    QWidget* PanelButton;
    QPushButton* BitBtn1;

    void reject() override {}
};

// With mostraDialogo, shows [Geral] MSGCapturaDir and waits for Ok. Then imports the files of DirCaptura
// whose extension is [LexMark] Extension (letter case ignored) and whose size exceeds 15,000 bytes, in name
// order, skipping those written within the last SegundosArquivoEmGravacao seconds; deletes the files it
// read, valid or not, and keeps those it never reached.
void ImportaImagensDiretorio(TSessaoCaptura& sessao, QWidget* janela, bool mostraDialogo);

// Reads DirCaptura + each name, every page of a multi-page file, as the next pages of the current document
// (GravaPaginas). An unreadable file shows "Arquivo de imagem Inválido!?!" and the next one follows. A page
// that cannot be written, or an error, stops the reading (traced). Returns how many names, from the first,
// were read; the rest were never reached. Sets ImagensDigitalizadas when a page was written.
size_t LeImagensDiretorio(TSessaoCaptura& sessao, const std::vector<std::string>& arquivos, QWidget* janela);
