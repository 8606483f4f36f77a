/*
 * Handles the page view, the scanner and the web camera of the capture window by passing each
 * operator action to the controller or to the page helpers and then redrawing. The capture,
 * remove, redo and photo handlers end in CarregaPaginasView, which records the file list for the
 * next start and rebuilds the viewer, page label and page menu from the controller's process.
 * paginaAtual_ is shared state: CarregaPaginasView sets it, and the navigation, move, remove and
 * rotate handlers pass it on. The camera is created on the first live preview and stopped when the
 * operator leaves the photo tab.
 */
#include "station/Quorvane.h"

// The image side of the main capture window: the pages of the open process, the scanner and the web camera.

#include "foundation/UConfig.h"
#include "foundation/UEstacao.h"
#include "foundation/UNotificador.h"
#include "foundation/UTrace.h"
#include "imaging/UCamera.h"
#include "imaging/UImagem.h"
#include "imaging/UImagemView.h"
#include "imaging/UScanner.h"
#include "station/UCapturaTwain.h"
#include "station/UCursorEspera.h"
#include "station/UFotoWebCam.h"
#include "station/UImportaDiretorio.h"
#include "station/UListaArquivos.h"
#include "station/UNotificadorQt.h"
#include "station/UPaginas.h"
#include "station/UPainelProcesso.h"
#include "station/UTextoJanela.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

void TFrmMainTrivela::CarregaPaginasView() {
    // Every change of the pages ends here: the list of files for the next start follows it.
    RegistraArquivos();
    // The viewer, label and page menu are cleared before any early return, so a process with no
    // pages leaves an empty view with the move, rotate and remove items disabled.
    EditPageNum->clear();
    LEADImage->Limpa();
    for (QAction* item : {MenuItemMoverPagina, MenuItemRotacionar, MenuItemRemoverPagina})
        item->setEnabled(false);
    if (controlador_->Processo().ProcessoAtual.NumDocumentos == 0)
        return;
    const int documento = DocumentoAtual(controlador_->Processo());
    // When no document is current (-1) but documents are listed, the Arquivos tab is brought
    // forward instead of leaving an empty image view.
    if (documento == -1) {
        if (!controlador_->Processo().ProcessoAtual.Documentos.empty())
            PageControl->setCurrentWidget(TabSheetFiles);
        return;
    }
    // paginaAtual_ becomes the page count, so the view lands on the last page: with 3 pages the
    // label reads "Página: 3 de 3" and page 3 is loaded.
    paginaAtual_ = QuantidadePaginas(controlador_->Processo(), false);
    if (paginaAtual_ <= 0)
        return;
    // The last page is shown as the page it is, also when the pages share one multi-page file.
    const auto& paginas = controlador_->Processo().ProcessoAtual.Documentos[static_cast<size_t>(documento)].Paginas;
    EditPageNum->setText(QStringLiteral("Página: %1 de %1").arg(paginaAtual_));
    LEADImage->Carrega(estacao_.DirImages + paginas.back().ImageFileName, 24, paginaAtual_);
    for (QAction* item : {MenuItemMoverPagina, MenuItemRotacionar, MenuItemRemoverPagina})
        item->setEnabled(true);
}

void TFrmMainTrivela::zoom() {
    // The click toggles the view: from Normal it hides the pan window and switches to Ajustado;
    // from any other mode it shows the pan window and goes back to Normal.
    if (LEADImage->ModoPintura() == EModoPintura::Normal) {
        LEADImage->OcultaJanelaPan();
        LEADImage->DefineModoPintura(EModoPintura::Ajustado);
        return;
    }
    // The pan window opens at the window's own point (100, 100), mapped to screen coordinates.
    LEADImage->MostraJanelaPan(mapToGlobal(QPoint(100, 100)));
    LEADImage->DefineModoPintura(EModoPintura::Normal);
}

void TFrmMainTrivela::SpeedButtonAnteriorClick() {
    // The target is one page before paginaAtual_, which is also passed in as the page currently
    // shown.
    MostraPagina(estacao_, definicoes_, controlador_->Processo(), paginaAtual_, paginaAtual_ - 1, LEADImage,
                 EditPageNum, nullptr, false);
}

void TFrmMainTrivela::SpeedButton1Click() {
    MostraPagina(estacao_, definicoes_, controlador_->Processo(), paginaAtual_, paginaAtual_ + 1, LEADImage,
                 EditPageNum, nullptr, false);
}

void TFrmMainTrivela::EditPageNumKeyDown() {
    // Runs on Enter in EditPageNum (returnPressed in Conecta).
    IrParaPagina(estacao_, definicoes_, controlador_->Processo(), paginaAtual_, LEADImage, EditPageNum, nullptr);
}

void TFrmMainTrivela::LEADImageClick() {
    zoom();
}

void TFrmMainTrivela::ConectaScannerJanela(bool tamanhoPapel) {
    // The scanner is created on the first connection and then reused; when the services give none,
    // nothing is connected.
    if (!scanner_)
        scanner_ = servicos_.CriaScanner();
    if (!scanner_)
        return;
    // Without tamanhoPapel, the paper-size label and list are passed as null and the list is not
    // reloaded.
    if (!tamanhoPapel) {
        ConectaScanner(estacao_, definicoes_, *scanner_, CheckBoxDuplex, CheckBoxMultiAquire, CheckBoxColorido, nullptr,
                       nullptr);
        return;
    }
    ConectaScanner(estacao_, definicoes_, *scanner_, CheckBoxDuplex, CheckBoxMultiAquire, CheckBoxColorido,
                   LabelPageSize, ComboBoxPageSize);
    // The paper-size list is loaded from the station's PaperSizes after the scanner is connected.
    CarregaTamanhosPapel(estacao_.PaperSizes, ComboBoxPageSize);
}

void TFrmMainTrivela::ButtonCapturarClick() {
    // Pages belong to an open process; without one there is nothing to write them into.
    if (controlador_->Processo().ProcessoAtual.Classe.ProcId <= 0 ||
        controlador_->Processo().ProcessoAtual.CaptureProcId <= 0)
        return;
    // A process that already holds attached files takes no scanned pages, because the two kinds
    // may not share a batch.
    if (controlador_->Processo().ArquivosAnexados) {
        MostraMensagem(estacao_, "Não é permitido criar lotes com documentos Digitalizados e documentos Anexados");
        return;
    }
    {
        // The wait cursor lives only for this block, so it is gone before the view reloads.
        CursorEspera cursor;
        HabilitaJanela(false);
        try {
            // A TWAIN source with no scanner does nothing, and any other source type imports from
            // a directory.
            if (estacao_.Config.TipoFonte == "TWAIN" && scanner_)
                controlador_->CapturaPaginas(LEADImage, *scanner_, CheckBoxDuplex->isChecked(),
                                             ComboBoxPageSize->currentIndex(), CheckBoxMultiAquire->isChecked(), this);
            else if (estacao_.Config.TipoFonte != "TWAIN")
                controlador_->ImportaDiretorio(this);
        } catch (const std::exception& e) {
            Trace(std::string("Falha na captura: ") + e.what(), true);
            MostraMensagem(estacao_, std::string("Falha na captura\rErro: ") + e.what());
        }
        // Placed after the catch, so the window is enabled again after a capture that threw a
        // std::exception.
        HabilitaJanela(true);
    }
    // The view reloads after every attempt, whether the capture succeeded or failed.
    CarregaPaginasView();
}

void TFrmMainTrivela::CheckBoxColoridoClick() {
    // The colour box only sets BitsPerPixel in definicoes_; nothing is captured here.
    definicoes_.BitsPerPixel = DefineBitsPorPixel(CheckBoxColorido->isChecked());
}

void TFrmMainTrivela::MenuItemMoverPaginaClick() {
    // The move dialog is created on first use and then kept for later opens.
    if (!moverPagina_)
        moverPagina_ = controlador_->CriaMoverPagina(paginaAtual_, this);
    // Only an accepted move redraws, and it stays on the same page number.
    if (moverPagina_->exec() == QDialog::Accepted)
        MostraPagina(estacao_, definicoes_, controlador_->Processo(), paginaAtual_, paginaAtual_, LEADImage,
                     EditPageNum, nullptr, false);
}

void TFrmMainTrivela::MenuItemRemoverPaginaClick() {
    // The question names the page, for example "Remover Imagem 2?"; a "no" leaves the pages as
    // they are.
    if (!servicos_.Pergunta("Remover Imagem " + std::to_string(paginaAtual_) + "?"))
        return;
    controlador_->RemovePagina(paginaAtual_);
    CarregaPaginasView();
}

void TFrmMainTrivela::MenuItemRotacionarClick() {
    // A rotation does not go through CarregaPaginasView; the controller is given LEADImage to
    // redraw it.
    controlador_->RotacionaPagina(paginaAtual_, LEADImage);
}

void TFrmMainTrivela::Button_ImagensRefazerClick() {
    if (servicos_.Pergunta("Remover todas as Imagens?")) {
        controlador_->RefazImagens(LEADImageFoto);
    }
    // The view reloads even when the operator declines.
    CarregaPaginasView();
}

void TFrmMainTrivela::PageControlChange(int aba) {
    const int foto = PageControl->indexOf(TabSheetWebCam);
    // The camera is stopped only when the operator leaves the photo tab; abaAnterior_ remembers
    // which tab was shown before.
    if (abaAnterior_ == foto && aba != foto && camera_)
        camera_->Para();
    abaAnterior_ = aba;
    // Entering the photo tab starts the live picture unless a photo has already been taken.
    if (aba == foto && !controlador_->Processo().FotoCapturada)
        MostraCameraAoVivo();
}

void TFrmMainTrivela::MostraCameraAoVivo() {
    // When the controller declines to show the camera, nothing else happens.
    if (!controlador_->MostraCamera(ButtonWebCamCapturarFoto, PanelImagemFoto, PanelCamera))
        return;
    VideoWindow->clear();
    if (!camera_) {
        if (auto driver = servicos_.CriaCamera()) {
            camera_ = std::make_unique<TCamera>(std::move(driver));
            connect(camera_.get(), &TCamera::Quadro, this, [this](const QImage& quadro) {
                // A frame is drawn only while the camera exists and is active, scaled to the label
                // with its aspect ratio kept.
                if (camera_ && camera_->Ativa())
                    VideoWindow->setPixmap(QPixmap::fromImage(quadro).scaled(VideoWindow->size(), Qt::KeepAspectRatio,
                                                                             Qt::SmoothTransformation));
            });
            connect(camera_.get(), &TCamera::Falha, this, &TFrmMainTrivela::CameraFalhou);
        }
    }
    // The camera is configured each time the live picture is shown, not only when it is created.
    if (camera_)
        ConfiguraCamera(*camera_);
}

void TFrmMainTrivela::CameraFalhou(const QString& mensagem) {
    Trace("Falha na Webcam: " + mensagem.toStdString(), true);
    MostraMensagem(estacao_, mensagem.toStdString());
}

void TFrmMainTrivela::ButtonWebCamCapturarFotoClick() {
    // A photo taken, or a preview that stopped meanwhile (a concluded process): back to the live picture.
    if (controlador_->Processo().FotoCapturada || !camera_ || !camera_->Ativa())
        MostraCameraAoVivo();
    else
        controlador_->CapturaFoto(*camera_, PanelCamera, PanelImagemFoto, ButtonWebCamCapturarFoto, LEADImageFoto);
    CarregaPaginasView();
}

void TFrmMainTrivela::Button_WebCamRemoverClick() {
    // Removing the photo reloads the view and then returns to the live picture.
    controlador_->RemoveFoto(LEADImageFoto);
    CarregaPaginasView();
    MostraCameraAoVivo();
}
