/*
 * Runs a scanner driver on its own thread and reports back through Qt signals on the owner's
 * thread. Each request queues a task on a worker object living on that thread, so driver calls run
 * one at a time in the order asked, and NoDono queues each signal back to the owner. The owner's
 * thread and the worker both touch only the cancel flag and the selected name, the latter under
 * nomeMutex_. The open name and the asked and effective settings are used by worker tasks alone.
 */
#include "imaging/UScanner.h"

#include <QThread>

#include <climits>
#include <exception>

// Text shown to the user for each status: empty for Ok, and the generic failure text for a value
// outside the enum.
std::string MensagemStatusScanner(EStatusScanner status) {
    switch (status) {
    case EStatusScanner::Ok:
        return {};
    case EStatusScanner::SemPapel:
        return "Scanner sem papel";
    case EStatusScanner::Atolado:
        return "Papel atolado no scanner";
    case EStatusScanner::TampaAberta:
        return "Tampa do scanner aberta";
    case EStatusScanner::ErroComunicacao:
        return "Erro de comunicação com o scanner";
    case EStatusScanner::Ocupado:
        return "Scanner ocupado por outro programa";
    case EStatusScanner::SemMemoria:
        return "Memória insuficiente para digitalizar";
    case EStatusScanner::AcessoNegado:
        return "Acesso ao scanner negado";
    case EStatusScanner::ParametroInvalido:
        return "Parâmetro inválido para o scanner";
    case EStatusScanner::NaoSuportado:
        return "Operação não suportada pelo scanner";
    case EStatusScanner::Cancelado:
        return "Digitalização cancelada";
    case EStatusScanner::SemDispositivo:
        return "Nenhum scanner encontrado";
    case EStatusScanner::FalhaConexao:
        return "Não Foi possivel conectar ao scanner";
    case EStatusScanner::NaoAberto:
        return "Scanner não conectado";
    case EStatusScanner::DadosInvalidos:
        return "Imagem inválida recebida do scanner";
    case EStatusScanner::SemResposta:
        return "O scanner parou de responder";
    }
    return "Falha do scanner";
}

// Cancel gets its own result code, apart from scanner faults; the status number travels as the
// subcode, which StatusScanner reads back.
rResultado ResultadoScanner(EStatusScanner status, std::string detalhe) {
    if (status == EStatusScanner::Ok)
        return Sucesso();
    const auto codigo = status == EStatusScanner::Cancelado ? ECodigoResultado::Cancelado : ECodigoResultado::Scanner;
    return Falha(codigo, MensagemStatusScanner(status), std::move(detalhe), static_cast<int>(status));
}

// Reads back the subcode that ResultadoScanner stored; any success maps to Ok.
EStatusScanner StatusScanner(const rResultado& resultado) {
    return resultado.Ok() ? EStatusScanner::Ok : static_cast<EStatusScanner>(resultado.Subcodigo);
}

TScanner::TScanner(std::unique_ptr<TDriverScanner> driver, QObject* parent)
    : QObject(parent), driver_(std::move(driver)), thread_(new QThread), trabalhador_(new QObject) {
    thread_->setObjectName(QStringLiteral("scanner"));
    trabalhador_->moveToThread(thread_);
    thread_->start();
}

TScanner::~TScanner() {
    // Raised first so that a page being read stops at its next check instead of delaying the
    // blocking close below.
    cancelado_ = true;
    // The blocking close and SANE exit run after any tasks already queued, and their exceptions
    // are swallowed so none leaves the destructor.
    QMetaObject::invokeMethod(
        trabalhador_,
        [this] {
            try {
                driver_->Fecha();
                driver_->Encerra();
            } catch (...) {
            }
        },
        Qt::BlockingQueuedConnection);
    // The thread is stopped and joined before the worker object is deleted.
    thread_->quit();
    thread_->wait();
    delete trabalhador_;
    delete thread_;
}

// An exception becomes an ErroComunicacao result, with the exception's text when it has one, and
// is delivered to seFalhar on the owner's thread.
void TScanner::NoTrabalhador(std::function<void()> tarefa, std::function<void(const rResultado&)> seFalhar) {
    QMetaObject::invokeMethod(
        trabalhador_,
        [this, tarefa = std::move(tarefa), seFalhar = std::move(seFalhar)] {
            try {
                tarefa();
            } catch (const std::exception& e) {
                const rResultado r = ResultadoScanner(EStatusScanner::ErroComunicacao, e.what());
                NoDono([seFalhar, r] { seFalhar(r); });
            } catch (...) {
                const rResultado r = ResultadoScanner(EStatusScanner::ErroComunicacao);
                NoDono([seFalhar, r] { seFalhar(r); });
            }
        },
        Qt::QueuedConnection);
}

void TScanner::NoDono(std::function<void()> tarefa) {
    // Queued even when called on the owner's thread, so a signal never runs inside the current
    // call.
    QMetaObject::invokeMethod(this, std::move(tarefa), Qt::QueuedConnection);
}

// Returns at once when already open. Otherwise it opens the selected name, copied under the lock
// because the owner may change it meanwhile. Effective settings reset, so a batch takes one page
// until a configuration succeeds. With reconfigura, the last asked settings are written again.
bool TScanner::GaranteAberto(rResultado& resultado, bool reconfigura) {
    if (driver_->Aberto())
        return true;
    std::string nome;
    {
        std::lock_guard<std::mutex> trava(nomeMutex_);
        nome = nome_;
    }
    std::string aberto;
    resultado = driver_->Abre(nome, aberto);
    if (!resultado.Ok())
        return false;
    nomeAberto_ = aberto;
    efetiva_ = rConfiguracaoScan{};
    // A device opened again (its program had to be started again) gets the settings it had.
    if (reconfigura && pedida_) {
        rConfiguracaoScan efetiva = *pedida_;
        if (driver_->Configura(*pedida_, efetiva).Ok())
            efetiva_ = efetiva;
    }
    // The selection becomes the name actually opened only if no other was chosen meanwhile: an
    // empty selection becomes the first device's name.
    std::lock_guard<std::mutex> trava(nomeMutex_);
    if (nome_ == nome)
        nome_ = aberto;
    return true;
}

void TScanner::ListaDispositivos() {
    auto falha = [this](const rResultado& r) { emit DispositivosListados({}, r); };
    NoTrabalhador(
        [this] {
            std::vector<rDispositivoScanner> lista;
            const rResultado r = driver_->Lista(lista);
            NoDono([this, lista, r] { emit DispositivosListados(lista, r); });
        },
        falha);
}

void TScanner::SelecionaDispositivo(const std::string& nome) {
    {
        std::lock_guard<std::mutex> trava(nomeMutex_);
        // Stored at once so DispositivoSelecionado sees it; a device open under another name is
        // closed on the worker, and the next request opens the new one.
        nome_ = nome;
    }
    NoTrabalhador(
        [this, nome] {
            if (driver_->Aberto() && nome != nomeAberto_)
                driver_->Fecha();
        },
        [](const rResultado&) {});
}

std::string TScanner::DispositivoSelecionado() const {
    std::lock_guard<std::mutex> trava(nomeMutex_);
    return nome_;
}

void TScanner::Abre() {
    NoTrabalhador(
        [this] {
            rResultado r;
            GaranteAberto(r);
            NoDono([this, r] { emit Aberto(r); });
        },
        [this](const rResultado& r) { emit Aberto(r); });
}

void TScanner::ConsultaCapacidades() {
    NoTrabalhador(
        [this] {
            rResultado r;
            rCapacidadesScanner c;
            // Capacities are asked only of a device that opened; otherwise r carries the open
            // failure, with empty capacities.
            if (GaranteAberto(r))
                r = driver_->Capacidades(c);
            NoDono([this, r, c] { emit CapacidadesConsultadas(r, c); });
        },
        [this](const rResultado& r) { emit CapacidadesConsultadas(r, {}); });
}

void TScanner::Configura(const rConfiguracaoScan& config) {
    NoTrabalhador(
        [this, config] {
            rResultado r;
            rConfiguracaoScan efetiva = config;
            // Kept even when opening fails, so a later reopen can apply it. GaranteAberto gets
            // false because Configura writes the settings right after.
            pedida_ = config;
            if (GaranteAberto(r, false)) {
                r = driver_->Configura(config, efetiva);
                efetiva_ = efetiva;
            }
            NoDono([this, r, efetiva] { emit Configurado(r, efetiva); });
        },
        [this, config](const rResultado& r) { emit Configurado(r, config); });
}

void TScanner::Adquire() {
    // Cleared before queuing, so a cancel from an earlier batch does not stop this one.
    cancelado_ = false;
    NoTrabalhador([this] { AdquireNoTrabalhador(); }, [this](const rResultado& r) { emit AquisicaoTerminada(r, 0); });
}

void TScanner::AdquireNoTrabalhador() {
    rResultado fim;
    if (!GaranteAberto(fim)) {
        NoDono([this, fim] { emit AquisicaoTerminada(fim, 0); });
        return;
    }
    // Without a feeder the glass would give the same page for ever.
    const int limite = efetiva_.Alimentador ? INT_MAX : efetiva_.Duplex ? 2 : 1;
    int paginas = 0;
    while (paginas < limite) {
        if (cancelado_) {
            fim = ResultadoScanner(EStatusScanner::Cancelado);
            break;
        }
        QImage pagina;
        const int numero = paginas + 1;
        int ultimo = -1;
        auto progresso = [this, numero, &ultimo](int percentual) {
            // Steps of 5: every wake-up of the owner's thread costs more than a read.
            percentual -= percentual % 5;
            if (percentual == ultimo)
                return;
            ultimo = percentual;
            NoDono([this, numero, percentual] { emit Progresso(numero, percentual); });
        };
        rResultado lido;
        try {
            // Only standard exceptions are turned into a result here; any other propagates to
            // NoTrabalhador's handler.
            lido = driver_->LePagina(pagina, cancelado_, progresso);
        } catch (const std::exception& e) {
            lido = ResultadoScanner(EStatusScanner::ErroComunicacao, e.what());
        }
        // An empty feeder on the first page is reported as a failure; on a later page it ends the
        // batch, with fim still Ok.
        if (StatusScanner(lido) == EStatusScanner::SemPapel) {
            if (paginas == 0)
                fim = lido;
            break;
        }
        if (!lido.Ok()) {
            fim = lido;
            break;
        }
        // paginas counts only pages received, so AquisicaoTerminada reports how many came before a
        // failure.
        paginas = numero;
        NoDono([this, pagina, numero] { emit PaginaRecebida(pagina, numero); });
    }
    // Ends the batch after every way out of the loop: done, failed or cancelled.
    driver_->Termina();
    NoDono([this, fim, paginas] { emit AquisicaoTerminada(fim, paginas); });
}

void TScanner::Cancela() {
    // Only raises the flag; the batch loop checks it between pages and the driver receives it for
    // its reads.
    cancelado_ = true;
}

void TScanner::Fecha() {
    // Queued behind earlier tasks, so a batch in progress finishes first; Fechado is sent even if
    // closing throws.
    NoTrabalhador(
        [this] {
            driver_->Fecha();
            NoDono([this] { emit Fechado(); });
        },
        [this](const rResultado&) { emit Fechado(); });
}

#include "moc_UScanner.cpp"
