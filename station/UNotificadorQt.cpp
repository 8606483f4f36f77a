#include "station/UNotificadorQt.h"

#include "foundation/UConfig.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace {

QString TextoCaixa(const std::string& texto) {
    QString mensagem = QString::fromStdString(texto);
    return mensagem.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// The windows that declared themselves, oldest first.
std::vector<QPointer<QWidget>>& Donos() {
    static std::vector<QPointer<QWidget>> donos;
    return donos;
}

} // namespace

JanelaDasCaixas::JanelaDasCaixas(QWidget* janela) : janela_(janela) {
    Donos().emplace_back(janela);
}

JanelaDasCaixas::~JanelaDasCaixas() {
    std::vector<QPointer<QWidget>>& donos = Donos();
    const auto minha = std::find_if(donos.rbegin(), donos.rend(),
                                    [this](const QPointer<QWidget>& dono) { return dono.data() == janela_; });
    if (minha != donos.rend())
        donos.erase(std::next(minha).base());
    std::erase_if(donos, [](const QPointer<QWidget>& dono) { return dono.isNull(); });
}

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
    QMessageBox caixa(QMessageBox::Information, QString::fromStdString(Config.DisplayName), TextoCaixa(texto),
                      QMessageBox::Ok, JanelaQuePergunta());
    caixa.setTextFormat(Qt::PlainText);
    caixa.exec();
}

bool PerguntaTentarNovamente(const std::string& texto) {
    QMessageBox caixa(QMessageBox::Warning, QString::fromStdString(Config.DisplayName), TextoCaixa(texto),
                      QMessageBox::NoButton, JanelaQuePergunta());
    caixa.setTextFormat(Qt::PlainText);
    QPushButton* sim = caixa.addButton(QStringLiteral("&Sim"), QMessageBox::AcceptRole);
    caixa.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    caixa.setDefaultButton(sim);
    caixa.exec();
    return caixa.clickedButton() == sim;
}

bool PerguntaSimNao(const std::string& texto) {
    QMessageBox caixa(QMessageBox::Warning, QString::fromStdString(Config.DisplayName), TextoCaixa(texto),
                      QMessageBox::Yes | QMessageBox::No, JanelaQuePergunta());
    caixa.setTextFormat(Qt::PlainText);
    return caixa.exec() == QMessageBox::Yes;
}
