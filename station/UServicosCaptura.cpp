#include "station/UServicosCaptura.h"

#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "imaging/UCamera.h"
#include "imaging/UScanner.h"
#include "platform/UAbreDocumento.h"
#include "platform/UInstancias.h"
#include "platform/UProgramas.h"
#include "protocolo/GeraProtocolo.h"
#include "serverlink/UFarovia.h"
#include "serverlink/UPaginaBoasVindas.h"
#include "serverlink/UVerificaUpdate.h"
#include "serverlink/UcheckDefinition.h"
#include "serverlink/Upload_ZR.h"
#include "station/TFrmLotesEnviados.h"
#include "station/TfrmCheckDefinition.h"
#include "station/TfrmConfigBasic.h"
#include "station/TfrmMensagemCapture.h"
#include "station/TfrmSincronize.h"
#include "station/UCapturaTwain.h"
#include "station/UConfirmaSaida.h"
#include "station/UCursorEspera.h"
#include "station/UFotoWebCam.h"
#include "station/UInicializacao.h"
#include "station/UInicio.h"
#include "station/UNotificadorQt.h"
#include "station/UPainelProcesso.h"

#include <QComboBox>
#include <QWidget>

#include <sys/stat.h>

namespace {

bool ExisteArquivo(const std::string& caminho) {
    struct stat st {};
    return stat(caminho.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SubstituiTodos(std::string texto, const std::string& de, const std::string& para) {
    for (size_t pos = texto.find(de); pos != std::string::npos; pos = texto.find(de, pos + para.size()))
        texto.replace(pos, de.size(), para);
    return texto;
}

} // namespace

bool RelataDefinicoes(const TEstacao& estacao, bool carregadas, std::string& mensagem, bool mostra) {
    if (carregadas) {
        if (mostra)
            MostraMensagem(estacao, "Definições de Processos carregadas");
        return true;
    }
    if (mensagem.empty())
        mensagem = "Houve uma falha ao atualizar as Definições";
    return false;
}
ServicosJanelaCaptura ServicosPadraoCaptura(TEstacao& estacao) {
    ServicosJanelaCaptura s;
    s.TestaConexao = [&estacao](std::string& passo) {
        const rResultado conexao = ::TestaConexao(estacao.Config);
        passo = conexao.Mensagem;
        return conexao.Ok();
    };
    s.Pergunta = [&estacao](const std::string& texto) { return PerguntaSimNao(estacao, texto); };
    s.IniciaPrograma = ::IniciaPrograma;
    s.AbreDocumento = ::AbreDocumento;
    s.AtualizaProcessos = [&estacao](std::string& mensagem) { return ::AtualizaProcessos(estacao, mensagem); };
    auto aviso = std::make_shared<InterfaceVerificacaoQt>();
    s.VerificaDefinicoes = [&estacao, aviso](int& definitionId, std::string& mensagem) {
        return ::VerificaDefinicoes(estacao, definitionId, mensagem, aviso.get(), true);
    };
    s.ConfirmaSaida = [&estacao](const rProcessoAberto& aberto) {
        return ::ConfirmaSaida(estacao.Config, estacao.DB, aberto);
    };
    s.MostraBoasVindas = [&estacao](const std::string& endereco) {
        TfrmMensagemCapture boasVindas;
        TCargaBoasVindas carga(estacao.Config);
        QObject::connect(boasVindas.WebBrowser1, &TNavegadorBoasVindas::PaginaPedida, &carga,
                         &TCargaBoasVindas::Carrega);
        QObject::connect(&carga, &TCargaBoasVindas::PaginaCarregada, boasVindas.WebBrowser1,
                         &TNavegadorBoasVindas::MostraPagina);
        boasVindas.WebBrowser1->Navigate(endereco);
        boasVindas.exec();
    };
    s.CriaScanner = [&estacao] { return ::CriaScanner(estacao); };
    s.CriaCamera = [] { return CriaDriverV4l2(); };
    s.VerificaAtualizacao = [&estacao](const std::string& versao) { return ::VerificaAtualizacao(estacao, versao); };
    s.Conclusao = std::make_shared<ConfirmacaoFarovia>(estacao);
    return s;
}

void MostraBoasVindas(const TEstacao& estacao, rMsgCapture& MsgCapture, const ServicosJanelaCaptura& servicos) {
    PegaMensagemLocalidade(estacao.Config, MsgCapture);
    if (MsgCapture.URL.empty() && !estacao.Config.UrlWellcomeMessage.empty()) {
        std::string url = SubstituiTodos(estacao.Config.UrlWellcomeMessage, "%DirExe%", PastaPrograma());
        MsgCapture.URL = SubstituiTodos(url, "\\", "/");
    }
    if (!MsgCapture.URL.empty() && servicos.MostraBoasVindas)
        servicos.MostraBoasVindas(MsgCapture.URL);
    if (!MsgCapture.Mensagem.empty())
        MostraMensagem(estacao, MsgCapture.Mensagem);
}

void IniciaAgendadorExportacao(const TEstacao& estacao, const ServicosJanelaCaptura& servicos) {
    if (MarcadorExiste("Exportação de Captura"))
        return;
    const std::string programa = estacao.Config.Diretorio + "executaveis/StartMuldrane";
    if (!ExisteArquivo(programa)) {
        Trace("StartMuldrane não encontrado:" + programa, true);
        return;
    }
    Trace("Iniciando: " + programa);
    servicos.IniciaPrograma(programa, {estacao.IniFileName});
}

void AbreAjuda(const TEstacao& estacao, const ServicosJanelaCaptura& servicos) {
    const std::string ajuda = estacao.Config.Diretorio + "executaveis/help.pdf";
    if (!ExisteArquivo(ajuda)) {
        Trace("Help não encontrado:" + ajuda, true);
        return;
    }
    servicos.AbreDocumento(ajuda);
}

bool CarregaDefinicoes(const TEstacao& estacao, const ServicosJanelaCaptura& servicos, std::string& mensagem,
                       bool mostra) {
    return RelataDefinicoes(estacao, servicos.AtualizaProcessos && servicos.AtualizaProcessos(mensagem), mensagem,
                            mostra);
}

bool RepeteAtualizacao(const ServicosJanelaCaptura& servicos, TPainelIndices& painel, QWidget* janela,
                       const std::function<bool(std::string& mensagem)>& atualiza,
                       const std::function<bool()>& encerrando) {
    std::string mensagem;
    while (!atualiza(mensagem)) {
        if (encerrando && encerrando())
            return false;
        if (!servicos.Pergunta("Houve uma falha ao atualizar as definições de Processos \r" + mensagem +
                               "\rDeseja tentar novamente?")) {
            painel.SairDoSistema = true;
            janela->close();
            return false;
        }
        mensagem.clear();
    }
    return true;
}

std::unique_ptr<TVerificaUpdate> IniciaVerificaUpdate(const TEstacao& estacao, QObject* janela,
                                                      const ServicosJanelaCaptura& servicos,
                                                      std::function<void()> aviso) {
    if (!servicos.VerificaAtualizacao)
        return nullptr;
    auto verificacao = std::make_unique<TVerificaUpdate>(estacao, estacao.VersaoPrograma, servicos.VerificaAtualizacao);
    if (aviso)
        QObject::connect(verificacao.get(), &TVerificaUpdate::AtualizacaoIniciada, janela, std::move(aviso),
                         Qt::QueuedConnection);
    verificacao->start();
    return verificacao;
}

void MostraFerramentas(TEstacao& estacao, TfrmConfigBasic*& ferramentas, TSessaoCaptura& sessao,
                       const rControlesCaptura& controles, TVerificaUpdate* verificacao,
                       const ServicosJanelaCaptura& servicos,
                       std::function<bool(std::string& mensagem, bool mostra)> carregaDefinicoes,
                       std::function<void(QWidget* pai)> selecionaScanner) {
    // The update check reads the settings on its thread: they change only after it ended (it takes at most the
    // station's time-outs, usually a moment).
    if (verificacao && verificacao->isRunning()) {
        CursorEspera cursor;
        verificacao->wait();
    }
    controles.PanelProcessos->setEnabled(false);
    controles.ComboBoxSources->setCurrentIndex(-1);
    controles.ComboBoxProcessos->setCurrentIndex(-1);
    if (!ferramentas) {
        ServicosConfig s;
        s.CarregaDefinicoes = std::move(carregaDefinicoes);
        s.Pergunta = servicos.Pergunta;
        s.IniciaPrograma = servicos.IniciaPrograma;
        s.SelecionaScanner = std::move(selecionaScanner);
        ferramentas = new TfrmConfigBasic(estacao, sessao, std::move(s), controles.Janela);
    }
    ferramentas->exec();
}

void MostraStatusProcessos(TEstacao& estacao, TFrmLotesEnviados*& status, TSessaoCaptura& sessao,
                           TPainelIndices& painel, const rControlesCaptura& controles,
                           const ServicosJanelaCaptura& servicos, bool edicao) {
    if (!status)
        status = new TFrmLotesEnviados(estacao, sessao, painel,
                                       {servicos.Pergunta, servicos.AbreDocumento,
                                        [](const std::string& ini) { return ::GeraProtocolo(ini.c_str()); },
                                        LeitorPdfAssociado},
                                       controles.Janela);
    sessao.ProtocoloHabilitado = true;
    status->form = controles.Janela;
    status->ScrollBox = controles.ScrollBoxIndices;
    status->ComboBox = controles.ComboBoxProcessos;
    status->LayoutIndices = "Top";
    status->PermiteEdicao = edicao;
    status->exec();
}
