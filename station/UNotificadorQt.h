#pragma once
#include "foundation/UNotificador.h"

class QWidget;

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
