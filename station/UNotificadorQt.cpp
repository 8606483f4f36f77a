/*
 * Shows the operator's boxes. Every box is a plain-text QMessageBox titled with the station's
 * DisplayName and parented to the window JanelaQuePergunta picks. That choice comes from the
 * active modal widget or from a static list of declared windows, which JanelaDasCaixas objects
 * fill on construction and empty on destruction. MostraMensagem falls back to the trace when the
 * station has no Caixas. The question helpers turn the clicked button into a bool or an enum.
 */
#include "station/UNotificadorQt.h"

#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace {

QString TextoCaixa(const std::string& texto) {
    QString mensagem = QString::fromStdString(texto);
    // CRLF must be replaced before lone CR, or "\r\n" would become two line breaks. Example:
    // "a\r\nb\rc" becomes "a\nb\nc".
    return mensagem.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// The windows that declared themselves, oldest first.
std::vector<QPointer<QWidget>>& Donos() {
    // A function-local static, created on first use. A QPointer turns null when its widget is
    // destroyed, so stale entries can be detected.
    static std::vector<QPointer<QWidget>> donos;
    return donos;
}

enum class ERespostaSimNao { Sim, Nao, Nenhuma };

// "&Sim" and "&Não" in a box of pai. naoPadrao: "Não" is the default and Escape answers it; otherwise "Sim" is the
// default and Escape answers neither ("Não" then deletes something: the box gets no escape button).
ERespostaSimNao CaixaSimNao(const TEstacao& estacao, QWidget* pai, QMessageBox::Icon icone, const std::string& texto,
                            bool naoPadrao) {
    QMessageBox caixa(icone, QString::fromStdString(estacao.Config.DisplayName), TextoCaixa(texto),
                      QMessageBox::NoButton, pai);
    caixa.setTextFormat(Qt::PlainText);
    QPushButton* sim = caixa.addButton(QStringLiteral("&Sim"), QMessageBox::YesRole);
    QPushButton* nao =
        caixa.addButton(QStringLiteral("&Não"), naoPadrao ? QMessageBox::NoRole : QMessageBox::DestructiveRole);
    caixa.setDefaultButton(naoPadrao ? nao : sim);
    if (naoPadrao)
        caixa.setEscapeButton(nao);
    caixa.exec();
    // clickedButton() is null when the box is closed without a button, which gives Nenhuma.
    if (caixa.clickedButton() == sim)
        return ERespostaSimNao::Sim;
    return caixa.clickedButton() == nao ? ERespostaSimNao::Nao : ERespostaSimNao::Nenhuma;
}

} // namespace

JanelaDasCaixas::JanelaDasCaixas(QWidget* janela) : janela_(janela) {
    Donos().emplace_back(janela);
}

JanelaDasCaixas::~JanelaDasCaixas() {
    std::vector<QPointer<QWidget>>& donos = Donos();
    // The search runs from the back, so when the same window was declared more than once, the
    // newest entry is removed.
    const auto minha = std::find_if(donos.rbegin(), donos.rend(),
                                    [this](const QPointer<QWidget>& dono) { return dono.data() == janela_; });
    if (minha != donos.rend())
        donos.erase(std::next(minha).base());
    // Entries of windows already destroyed are swept out too, including this one's when its window
    // died first: its QPointer is then null and the search above does not match it.
    std::erase_if(donos, [](const QPointer<QWidget>& dono) { return dono.isNull(); });
}

// The modal widget wins; otherwise the newest declared window still alive is used.
QWidget* JanelaQuePergunta() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    const std::vector<QPointer<QWidget>>& donos = Donos();
    for (auto dono = donos.rbegin(); dono != donos.rend(); ++dono)
        if (!dono->isNull())
            return dono->data();
    return nullptr;
}

void NotificadorQt::Mensagem(const std::string& texto) {
    QMessageBox caixa(QMessageBox::Information, QString::fromStdString(estacao_.Config.DisplayName), TextoCaixa(texto),
                      QMessageBox::Ok, JanelaQuePergunta());
    caixa.setTextFormat(Qt::PlainText);
    caixa.exec();
}

void MostraMensagem(const TEstacao& estacao, const std::string& texto) {
    if (estacao.Caixas)
        estacao.Caixas->Mensagem(texto);
    else
        Trace(texto, true);
}

void MostraFalha(const TEstacao& estacao, const rResultado& resultado) {
    // A success, or a failure without a message, shows nothing.
    if (!resultado.Ok() && !resultado.Mensagem.empty())
        MostraMensagem(estacao, resultado.Mensagem);
}

bool AvisoArquivoPreso::TentaNovamente(const std::string& texto) {
    MostraMensagem(estacao_, texto);
    // The file is never tried again, so it is kept.
    return false;
}

bool PerguntaTentarNovamente(const TEstacao& estacao, const std::string& texto) {
    QMessageBox caixa(QMessageBox::Warning, QString::fromStdString(estacao.Config.DisplayName), TextoCaixa(texto),
                      QMessageBox::NoButton, JanelaQuePergunta());
    caixa.setTextFormat(Qt::PlainText);
    QPushButton* sim = caixa.addButton(QStringLiteral("&Sim"), QMessageBox::AcceptRole);
    caixa.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    caixa.setDefaultButton(sim);
    caixa.exec();
    // Cancelar, Escape (QMessageBox picks the RejectRole button as escape) and closing the box all
    // give false.
    return caixa.clickedButton() == sim;
}

bool PerguntaSimNao(const TEstacao& estacao, const std::string& texto) {
    QMessageBox caixa(QMessageBox::Warning, QString::fromStdString(estacao.Config.DisplayName), TextoCaixa(texto),
                      QMessageBox::Yes | QMessageBox::No, JanelaQuePergunta());
    caixa.setTextFormat(Qt::PlainText);
    // exec returns the standard button clicked; anything but Yes is false.
    return caixa.exec() == QMessageBox::Yes;
}

bool PerguntaDescarte(const TEstacao& estacao, QWidget* pai, const std::string& texto) {
    return CaixaSimNao(estacao, pai, QMessageBox::Warning, texto, true) == ERespostaSimNao::Sim;
}

ERespostaRecuperacao PerguntaRecuperacao(const TEstacao& estacao, QWidget* pai, const std::string& texto) {
    switch (CaixaSimNao(estacao, pai, QMessageBox::Question, texto, false)) {
    case ERespostaSimNao::Sim:
        return ERespostaRecuperacao::Recupera;
    case ERespostaSimNao::Nao:
        return ERespostaRecuperacao::Descarta;
    case ERespostaSimNao::Nenhuma:
        break;
    }
    return ERespostaRecuperacao::Mantem;
}
