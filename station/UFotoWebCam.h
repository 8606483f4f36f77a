#pragma once
// The photo of the client by web camera: a live preview, one frame taken as the photo page of the current
// document, taken again or removed. The capture window owns the controls and passes them in.
#include "capture/UTipos.h"

struct TProcessoCaptura;

struct TDefinicoesCaptura;

class QPushButton;
class QWidget;
class TCamera;
class TVisualizadorImagem;
struct TEstacao;

// Starts the live preview afresh (a running one is stopped first).
void ConfiguraCamera(TCamera& camera);
// The preview side: the photo panel hidden, the camera panel shown, the button "Capturar", no photo taken.
// False (the operator told "Falha ao acessar Webcam") when the panels cannot be switched.
bool MostraCamera(const TEstacao& estacao, QPushButton* botao, QWidget* painelFoto, QWidget* painelCamera,
                  bool& fotoCapturada);
// Takes the last frame of the preview as the photo: "webcam.bmp" in the images folder, an earlier photo page removed,
// the new one written as a page of the current document (or of a new one), the photo panel shown and the
// button "Capturar Novamente". Without a frame the preview goes on and the operator is told "Falha ao
// capturar". Nothing happens once a photo was taken. True when the photo page was written.
bool CapturaFoto(TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo, TCamera& camera,
                 QWidget* painelCamera, QWidget* painelFoto, QPushButton* botao, TVisualizadorImagem* visualizadorFoto);
// The position (from 0) of the photo page in the process's current document; -1 without one.
int IndiceFoto(const rProcesso& processo);
// Removes the photo page of the open process (its file too) and clears the photo viewer; no photo taken after.
void RemoveFoto(const TEstacao& estacao, TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                TVisualizadorImagem* visualizadorFoto);
