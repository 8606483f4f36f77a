#pragma once
// The files of the Send To window: its process's own files, which the operator may open or leave out, and the
// queue of files waiting for a process of their own.

#include <QDialog>

#include <string>
#include <vector>

#include "capture/UArquivosAnexos.h"
#include "station/UServicosJanela.h"

class QListWidget;
class QPushButton;

class TfrmArquivos : public QDialog {
    Q_OBJECT
  public:
    // The window works on the Send To window's own lists, which outlive it.
    TfrmArquivos(std::vector<rArquivoEnvio>& arquivos, const std::vector<rArquivoEnvio>& fila,
                 ServicosOperador& servicos, QWidget* parent);

    void FormShow();
    void ButtonVisualizarClick();
    void ButtonRemoverClick();
    void BurronFecharClick();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    QListWidget* ListBoxArquivosIndexar;
    QListWidget* ListViewArquivosFila;
    QPushButton* BurronFechar;
    QPushButton* ButtonVisualizar;
    QPushButton* ButtonRemover;

    void Recarrega();

    std::vector<rArquivoEnvio>& arquivos_;
    const std::vector<rArquivoEnvio>& fila_;
    ServicosOperador& servicos_;
};
