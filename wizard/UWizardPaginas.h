#pragma once
// What every page of the set-up wizard shares with the sequencer that shows it: the caption of the pages and of
// the wizard's message boxes, and how a page closes.

// The caption of the pages and of the wizard's message boxes.
inline constexpr const char* CaptionWizard = "Captura de Documentos - Configuração Inicial";

// How a page closes.
enum ResultadoPagina : int { PaginaOk = 1, PaginaCancelada = 2, PaginaVoltar = 4 };
