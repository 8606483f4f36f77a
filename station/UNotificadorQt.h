#pragma once
#include "foundation/UNotificador.h"

class QWidget;

// A box is parented to the window that asks for it: the modal window in front when there is one (only it can
// ask then), else the last window still open that declared itself with JanelaDasCaixas; never whichever window
// happens to be active, which may be none, or another program's, while a box just closed.
class JanelaDasCaixas {
  public:
    explicit JanelaDasCaixas(QWidget* janela);
    ~JanelaDasCaixas();
    JanelaDasCaixas(const JanelaDasCaixas&) = delete;
    JanelaDasCaixas& operator=(const JanelaDasCaixas&) = delete;

  private:
    QWidget* janela_;
};
// The parent of the next box; none when no window asks.
QWidget* JanelaQuePergunta();

// Operator messages as modal boxes, for the modes with an operator in front of the screen.
class NotificadorQt : public Notificador {
  public:
    void Mensagem(const std::string& texto) override;
};

// The question of a file that resists deletion: "&Sim" tries again (true), "Cancelar" keeps the file (false).
bool PerguntaTentarNovamente(const std::string& texto);
// A question with Yes (true) and No.
bool PerguntaSimNao(const std::string& texto);

// The question before an open process is discarded, parented to pai: "&Sim" (true) or "&Não", which is the default
// and the answer of Escape.
bool PerguntaDescarte(QWidget* pai, const std::string& texto);

enum class ERespostaRecuperacao { Recupera, Descarta, Mantem };
// The offer of the files an unfinished process left, parented to pai: "&Sim" brings them back (the default), "&Não"
// deletes them. Escape answers neither; a box closed without an answer (a close request) keeps them (Mantem).
ERespostaRecuperacao PerguntaRecuperacao(QWidget* pai, const std::string& texto);
