// The scanner helper program: the one program of the station that loads SANE and its backends. A window's
// scanner layer starts it with one end of a socket pair and speaks the scanner protocol over it; a backend that
// hangs or crashes takes only this program with it. It ends when the socket closes, and with the thread of its
// parent that started it.
//
//   scannerordalis --canal <descriptor> --pai <process id> [--opcao <name>=<value>]...

#include "imaging/USaneScanner.h"
#include "imaging/UScannerProtocolo.h"

#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct rArgumentos {
    int Canal = -1;
    long Pai = -1;
    std::vector<rOpcaoDispositivo> Opcoes;
};

bool LeArgumentos(int argc, char** argv, rArgumentos& a) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string chave = argv[i], valor = argv[i + 1];
        if (chave == "--canal") {
            a.Canal = std::atoi(valor.c_str());
        } else if (chave == "--pai") {
            a.Pai = std::atol(valor.c_str());
        } else if (chave == "--opcao") {
            const size_t igual = valor.find('=');
            if (igual == std::string::npos || igual == 0)
                return false;
            a.Opcoes.push_back({valor.substr(0, igual), valor.substr(igual + 1)});
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && a.Canal >= 0 && a.Pai > 0;
}

rStatusDispositivo Invalido() {
    return {EStatusScanner::ParametroInvalido, "comando mal formado"};
}

class TAuxiliarScanner {
  public:
    TAuxiliarScanner(int canal, std::vector<rOpcaoDispositivo> opcoes)
        : canal_(canal), dispositivo_(std::move(opcoes)) {}

    int Executa() {
        std::thread leitor([this] { Recebe(); });
        for (;;) {
            rFrameScanner comando;
            {
                std::unique_lock<std::mutex> trava(m_);
                cv_.wait(trava, [this] { return fim_ || !fila_.empty(); });
                if (fim_)
                    break;
                comando = std::move(fila_.front());
                fila_.pop_front();
            }
            if (!Atende(comando))
                break;
        }
        dispositivo_.Encerra();
        shutdown(canal_, SHUT_RDWR);
        leitor.join();
        return 0;
    }

  private:
    // Commands go to the queue; a cancel acts at once on the page being read.
    void Recebe() {
        for (;;) {
            rFrameScanner f;
            if (RecebeFrame(canal_, f) != ERecepcaoScanner::Frame) {
                std::lock_guard<std::mutex> trava(m_);
                fim_ = true;
                cancelado_ = true;
                cv_.notify_one();
                return;
            }
            if (f.Fd >= 0)
                close(f.Fd);
            if (f.Tipo == EMensagemScanner::Cancela) {
                cancelado_ = true;
                continue;
            }
            // A cancel sent before this page was asked for belongs to the page before.
            if (f.Tipo == EMensagemScanner::LePagina)
                cancelado_ = false;
            std::lock_guard<std::mutex> trava(m_);
            fila_.push_back(std::move(f));
            cv_.notify_one();
        }
    }

    bool Responde(EMensagemScanner tipo, const TEscritaScanner& e, int fd = -1) {
        return EnviaFrame(canal_, tipo, e.Dados(), fd, true);
    }

    bool Atende(const rFrameScanner& comando) {
        TLeituraScanner l(comando.Corpo);
        TEscritaScanner e;
        switch (comando.Tipo) {
        case EMensagemScanner::Lista: {
            std::vector<rDispositivoScanner> lista;
            const rStatusDispositivo r = dispositivo_.Lista(lista);
            EscreveStatus(e, r.Status, r.Detalhe);
            Escreve(e, lista);
            return Responde(EMensagemScanner::Resposta, e);
        }
        case EMensagemScanner::Abre: {
            const std::string nome = l.Texto();
            std::string aberto;
            const rStatusDispositivo r = l.Completa() ? dispositivo_.Abre(nome, aberto) : Invalido();
            EscreveStatus(e, r.Status, r.Detalhe);
            e.Texto(aberto);
            return Responde(EMensagemScanner::Resposta, e);
        }
        case EMensagemScanner::Capacidades: {
            rCapacidadesScanner c;
            const rStatusDispositivo r = dispositivo_.Capacidades(c);
            EscreveStatus(e, r.Status, r.Detalhe);
            Escreve(e, c);
            return Responde(EMensagemScanner::Resposta, e);
        }
        case EMensagemScanner::Configura: {
            rConfiguracaoScan config, efetiva;
            Le(l, config);
            const rStatusDispositivo r = l.Completa() ? dispositivo_.Configura(config, efetiva) : Invalido();
            EscreveStatus(e, r.Status, r.Detalhe);
            Escreve(e, efetiva);
            return Responde(EMensagemScanner::Resposta, e);
        }
        case EMensagemScanner::LePagina:
            return LePagina();
        case EMensagemScanner::Termina:
            dispositivo_.Termina();
            EscreveStatus(e, EStatusScanner::Ok, {});
            Escreve(e, reserva_.Apara());
            return Responde(EMensagemScanner::Resposta, e);
        case EMensagemScanner::Devolve: {
            std::vector<uint32_t> numeros;
            Le(l, numeros);
            for (uint32_t n : numeros)
                reserva_.Devolve(n);
            return l.Completa();
        }
        case EMensagemScanner::Fecha:
            dispositivo_.Fecha();
            EscreveStatus(e, EStatusScanner::Ok, {});
            return Responde(EMensagemScanner::Resposta, e);
        default:
            return false;
        }
    }

    // Progress goes out at a new step of 5, at most every 50 ms, and, on a page of unknown length, at least every
    // second while bytes arrive: the window takes silence for a hang, and each frame wakes two of the window's
    // threads, which costs more than a fast device takes to read a page.
    bool LePagina() {
        using Relogio = std::chrono::steady_clock;
        int ultimo = -1;
        auto enviado = Relogio::now();
        bool canalOk = true;
        auto progresso = [&](int percentual) {
            const int passo = percentual - percentual % 5;
            const auto agora = Relogio::now();
            const auto desde = agora - enviado;
            if (desde < std::chrono::milliseconds(50) || (passo == ultimo && desde < std::chrono::seconds(1)))
                return;
            ultimo = passo;
            enviado = agora;
            TEscritaScanner p;
            p.I32(passo);
            canalOk = canalOk && Responde(EMensagemScanner::Progresso, p);
        };
        rPaginaScanner pagina;
        const rStatusDispositivo r = dispositivo_.LePagina(reserva_, pagina, cancelado_, progresso);
        TEscritaScanner e;
        EscreveStatus(e, r.Status, r.Detalhe);
        Escreve(e, pagina);
        return canalOk && Responde(EMensagemScanner::Pagina, e, r.Ok() ? reserva_.Memoria(pagina.Memoria).Fd() : -1);
    }

    const int canal_;
    TReservaPaginas reserva_;
    TDispositivoSane dispositivo_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<rFrameScanner> fila_;
    bool fim_ = false;
    std::atomic<bool> cancelado_{false};
};

} // namespace

int main(int argc, char** argv) {
    rArgumentos a;
    if (!LeArgumentos(argc, argv, a)) {
        std::fprintf(stderr, "uso: %s --canal <descritor> --pai <processo> [--opcao nome=valor]...\n", argv[0]);
        return 2;
    }
    // Dies with the thread that started it; a parent already gone leaves nobody to serve.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != static_cast<pid_t>(a.Pai))
        return 1;
    std::signal(SIGPIPE, SIG_IGN);
    TAuxiliarScanner auxiliar(a.Canal, std::move(a.Opcoes));
    return auxiliar.Executa();
}
