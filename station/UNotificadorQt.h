#pragma once
#include "foundation/UArquivos.h"
#include "foundation/UNotificador.h"
#include "foundation/UResultado.h"

#include <string>

class QWidget;
struct TEstacao;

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

// Operator messages as modal boxes titled with the station's DisplayName, for the modes with an operator in front of
// the screen. estacao outlives the object.
class NotificadorQt : public Notificador {
  public:
    explicit NotificadorQt(const TEstacao& estacao) : estacao_(estacao) {}
    void Mensagem(const std::string& texto) override;

  private:
    const TEstacao& estacao_;
};

// The operator's message: a box where the context has one (Caixas), otherwise the trace, forced.
void MostraMensagem(const TEstacao& estacao, const std::string& texto);
// The message of a failure, when it has one; nothing for a success.
void MostraFalha(const TEstacao& estacao, const rResultado& resultado);

// The question of a file that resists deletion: "&Sim" tries again (true), "Cancelar" keeps the file (false).
bool PerguntaTentarNovamente(const TEstacao& estacao, const std::string& texto);
// A question with Yes (true) and No.
bool PerguntaSimNao(const TEstacao& estacao, const std::string& texto);

// A file that resists deletion, asked about with PerguntaTentarNovamente.
class PerguntaApagarQt : public PerguntaApagarArquivo {
  public:
    explicit PerguntaApagarQt(const TEstacao& estacao) : estacao_(estacao) {}
    bool TentaNovamente(const std::string& texto) override { return PerguntaTentarNovamente(estacao_, texto); }

  private:
    const TEstacao& estacao_;
};
// A file that resists deletion where nobody is asked: the warning is shown (MostraMensagem) and the file kept.
class AvisoArquivoPreso : public PerguntaApagarArquivo {
  public:
    explicit AvisoArquivoPreso(const TEstacao& estacao) : estacao_(estacao) {}
    bool TentaNovamente(const std::string& texto) override;

  private:
    const TEstacao& estacao_;
};

// The question before an open process is discarded, parented to pai: "&Sim" (true) or "&Não", which is the default
// and the answer of Escape.
bool PerguntaDescarte(const TEstacao& estacao, QWidget* pai, const std::string& texto);

enum class ERespostaRecuperacao { Recupera, Descarta, Mantem };
// The offer of the files an unfinished process left, parented to pai: "&Sim" brings them back (the default), "&Não"
// deletes them. Escape answers neither; a box closed without an answer (a close request) keeps them (Mantem).
ERespostaRecuperacao PerguntaRecuperacao(const TEstacao& estacao, QWidget* pai, const std::string& texto);
