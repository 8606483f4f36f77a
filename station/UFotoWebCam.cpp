/*
 * Drives the web-camera photo of the capture window. MostraCamera switches the panels to the live
 * preview. CapturaFoto saves the preview's last frame as webcam.bmp, replaces any earlier photo
 * page with it through RemoveFoto and GravaPaginas, and switches back to the photo panel.
 * processo.FotoCapturada is the shared state: CapturaFoto refuses while it is set and sets it on
 * success, and RemoveFoto clears it. IndiceFoto finds the photo page, which RemoveFoto turns into
 * RemovePagina's position counted from 1.
 */
#include "station/UFotoWebCam.h"

#include "capture/USessaoCaptura.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "imaging/UCamera.h"
#include "imaging/UImagemView.h"
#include "station/UCapturaTwain.h"
#include "station/UNotificadorQt.h"
#include "station/UPaginas.h"

#include <QPushButton>

void ConfiguraCamera(TCamera& camera) {
    // Stopped before it is started, so the preview always starts afresh whether or not it was
    // running.
    camera.Para();
    camera.Inicia();
}

bool MostraCamera(const TEstacao& estacao, QPushButton* botao, QWidget* painelFoto, QWidget* painelCamera,
                  bool& fotoCapturada) {
    try {
        painelFoto->hide();
        painelCamera->show();
        botao->setText(QStringLiteral("Capturar"));
        // The caller's flag is cleared only once both panels and the button have been switched.
        fotoCapturada = false;
        return true;
    } catch (const std::exception& e) {
        Trace(std::string("Falha ao acessar Webcam: ") + e.what(), true);
        MostraMensagem(estacao, PrefixoVersao(estacao) + "\r" + "Falha ao acessar Webcam");
    }
    return false;
}

bool CapturaFoto(TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo, TCamera& camera,
                 QWidget* painelCamera, QWidget* painelFoto, QPushButton* botao,
                 TVisualizadorImagem* visualizadorFoto) {
    // A taken photo blocks a second capture until RemoveFoto clears the flag.
    if (processo.FotoCapturada)
        return false;
    // Read while the camera still runs; a null image means no frame has arrived, and the preview
    // keeps going.
    const QImage quadro = camera.UltimoQuadro();
    if (quadro.isNull()) {
        MostraMensagem(estacao, "Falha ao capturar");
        return false;
    }
    // The preview is frozen once a frame exists; every failure below restarts it.
    camera.Para();
    const std::string arquivo = estacao.DirImages + "webcam.bmp";
    const bool salva = quadro.save(QString::fromStdString(arquivo), "BMP");
    if (!salva)
        MostraMensagem(estacao, MensagemFalhaGravacao(estacao));
    bool gravada = false;
    if (salva) {
        // The earlier photo page is removed before the new one is loaded, so the document holds
        // one photo at most.
        RemoveFoto(estacao, definicoes, processo, visualizadorFoto);
        // GravaPaginas tells the operator when the page could not be written.
        gravada = visualizadorFoto->Carrega(arquivo, 24, 1).Ok() &&
                  GravaPaginas(estacao, definicoes, processo, visualizadorFoto, true) > 0;
    }
    // A failure of the save, the load or the page write clears the viewer and restarts the
    // preview. FotoCapturada is left false.
    if (!gravada) {
        Trace("Falha ao gravar a foto " + arquivo, true);
        visualizadorFoto->Limpa();
        camera.Inicia();
        return false;
    }
    painelCamera->hide();
    painelFoto->show();
    botao->setText(QStringLiteral("Capturar Novamente"));
    processo.FotoCapturada = true;
    return true;
}

int IndiceFoto(const rProcesso& processo) {
    // Only the first document that is not an attached file is searched. Its index counts from 0,
    // so a photo on the third page gives 2.
    for (const rDocs& doc : processo.Documentos) {
        if (doc.IsFile)
            continue;
        for (size_t i = 0; i < doc.Paginas.size(); ++i)
            if (doc.Paginas[i].IsFoto == 1)
                return static_cast<int>(i);
        return -1;
    }
    return -1;
}

void RemoveFoto(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                TVisualizadorImagem* visualizadorFoto) {
    const int indice = IndiceFoto(processo.ProcessoAtual);
    if (indice >= 0) {
        // RemovePagina counts positions from 1, hence indice + 1.
        RemovePagina(estacao, definicoes, processo, indice + 1);
        if (visualizadorFoto)
            visualizadorFoto->Limpa();
    }
    processo.FotoCapturada = false;
}
