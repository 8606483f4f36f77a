#pragma once
#include <string>
#include <vector>

#include "capture/UClasses.h"
#include "capture/UParametros.h"
#include "capture/UTipos.h"

struct rFonteCaptura;

// What a capture window shows and carries from one process to the next: the definition lists, the chosen
// source, the kept values, the location's message, the start parameters and the program's image settings.
struct TDefinicoesCaptura {
    std::vector<rClasse> ListaClasses;
    aSources ListaSources;
    ATypes ListaTypes;
    aDocTypes ListaDocTypes;
    // The source chosen on the window.
    std::string SourceCodeAtual;
    int SourceIdAtual = 0;

    rSticks Sticks;
    rMsgCapture MsgCapture;

    // Status window.
    bool ProtocoloHabilitado = false;

    // The start parameters another program passed.
    rParametros Parametros;

    // Image settings of the running program (DefineImagemPrograma). BitsPerPixel: the scanning depth, [TWAIN]
    // BitsPerPixel until the window's colour box changes it.
    std::string ExtensaoImagem = ".jpg";
    int FormatoImagem = 10;
    int FatorCompressaoPagina = 220;
    int FatorCompressaoFoto = 10;
    int BitsPerPixel = 8;
};

// The open process: its class, documents, pages, values and checks, and what was done to it. A capture window's
// controller holds it; the window reads it and changes it only through the controller.
struct TProcessoCaptura {
    rProcesso ProcessoAtual;
    // True while a process is open in a capture window.
    bool EditandoProcesso = false;
    // The stored process this window opened for editing, 0 when none. Storing replaces the rows and package of
    // this number only; any other stored number is never overwritten.
    int CaptureProcIdEmEdicao = 0;

    // Pages were scanned or imported into the open process.
    bool ImagensDigitalizadas = false;
    bool ArquivosAnexados = false;
    bool PerguntaUnirPDF = true;
    bool FotoCapturada = false;
    bool UsaDiretorioCaptura = false;

    // The confirmation boxes of the index panel, as the window last read them.
    aDuplDid DuplDigs;
    // Production window: bare names of the page files of DirCaptura.
    std::vector<std::string> ArquivosDiretorio;
};

// What the open process holds that the operator would lose with it.
struct rProcessoAberto {
    int CaptureProcId = 0;
    std::string Classe;
    // Page records of scanned or imported pages (the photo not counted), the photo, attached files.
    int Paginas = 0;
    bool Foto = false;
    int Anexos = 0;
    // Filled by the window: a value was typed or chosen on its index panel; the process is a stored one opened for
    // editing.
    bool ValoresDigitados = false;
    bool Gravado = false;
    bool TemConteudo() const { return Paginas > 0 || Foto || Anexos > 0 || ValoresDigitados; }
};

// A process is open: it has a class and a number.
bool ProcessoAberto(const TProcessoCaptura& processo);
// The pages, photo and attached files of the open process; nothing without one.
rProcessoAberto ConteudoProcessoAberto(const TProcessoCaptura& processo);

// The page format of the station's [TWAIN] OutputType: "JPG" (exactly) JPEG pages, anything else TIFF; the
// compression factors of pages and photo.
void DefineImagemPrograma(TDefinicoesCaptura& definicoes, const rFonteCaptura& config);

// Keeps the sticky values of the process being concluded (nothing while EditandoProcesso).
void GuardaSticks(TDefinicoesCaptura& definicoes, TProcessoCaptura& processo);

// Drops the kept values: Sticks.ProcId 0 and no value.
void LimpaSticks(TDefinicoesCaptura& definicoes);
