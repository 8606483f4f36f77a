/*
 * Keeps one local socket per window title in a per-user folder, so that programs of a station can
 * find and message each other. PastaInstancias finds or makes the folder, CaminhoSocket hashes a
 * title into a path there, and Sonda connects to tell a live holder from a file left behind by a
 * crash. TravaPasta's flock serialises removals and creations of sockets. MarcadorInstancia
 * listens on the path, admits only peers of the same user and turns framed messages into signals;
 * EnviaMensagem sends one frame of two quint32 values (type, length) followed by the data.
 */
#include "platform/UInstancias.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kEsperaConexaoMs = 1000;
// Largest payload a frame may announce; a larger length drops the connection.
constexpr quint32 kMaiorDado = 64 * 1024;

bool PastaSegura(const std::string& pasta) {
    struct stat st {};
    if (lstat(pasta.c_str(), &st) != 0)
        return false;
    // lstat, so a symbolic link is never taken for the folder; no group or other permission bits
    // may be set.
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// The account's home folder as the system knows it, not as the environment says.
std::string PastaPessoal() {
    struct passwd conta {};
    struct passwd* achada = nullptr;
    std::vector<char> memoria(16384);
    // A record that does not fit the 16384-byte buffer counts as no home folder.
    if (getpwuid_r(getuid(), &conta, memoria.data(), memoria.size(), &achada) != 0 || !achada || !conta.pw_dir)
        return {};
    return conta.pw_dir;
}

// Creates the folder 0700 when missing; an existing one must be this user's alone. Why it is not; "" when it is.
std::string CriaPastaSegura(const std::string& pasta) {
    if (mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST)
        return pasta + ": " + std::strerror(errno);
    if (PastaSegura(pasta))
        return {};
    return pasta + " não é uma pasta só deste usuário (modo 0700)";
}

std::string NomeMaquina() {
    char nome[256] = {};
    // One byte is held back so the name stays terminated even when cut short; '/' is replaced so
    // the host name cannot add folder levels.
    if (gethostname(nome, sizeof nome - 1) != 0 || !nome[0])
        return "local";
    std::string texto = nome;
    std::replace(texto.begin(), texto.end(), '/', '_');
    return texto;
}

std::string CaminhoSocket(const std::string& titulo) {
    const std::string pasta = PastaInstancias();
    if (pasta.empty())
        return {};
    QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(titulo), QCryptographicHash::Md5);
    // The name adds 26 characters to the folder: '/', 20 hex digits of the MD5 and ".sock".
    // PastaInstancias reserves exactly that room.
    return pasta + "/" + hash.toHex().left(20).toStdString() + ".sock";
}

// Serialises marker changes of all programs of this user, so a stale socket is never removed
// while another program is taking its place.
class TravaPasta {
  public:
    TravaPasta() {
        const std::string pasta = PastaInstancias();
        if (pasta.empty())
            return;
        // The lock lasts until the destructor closes the descriptor; if the file cannot be opened,
        // the caller goes on unlocked.
        fd_ = open((pasta + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            flock(fd_, LOCK_EX);
    }
    ~TravaPasta() {
        if (fd_ >= 0)
            close(fd_);
    }
    TravaPasta(const TravaPasta&) = delete;
    TravaPasta& operator=(const TravaPasta&) = delete;

  private:
    int fd_ = -1;
};

enum class Estado { Vivo, Ausente, Abandonado };

Estado Sonda(const std::string& caminho) {
    if (caminho.empty() || access(caminho.c_str(), F_OK) != 0)
        return Estado::Ausente;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(caminho));
    if (socket.waitForConnected(kEsperaConexaoMs)) {
        socket.disconnectFromServer();
        return Estado::Vivo;
    }
    // A refused connection means a socket file that nobody listens on, so it was left behind; a
    // timeout or any other error counts as live, so a busy holder's socket is never removed.
    return socket.error() == QLocalSocket::ConnectionRefusedError ? Estado::Abandonado : Estado::Vivo;
}

bool MesmoUsuario(qintptr descritor) {
    struct ucred cred {};
    socklen_t tamanho = sizeof cred;
    // SO_PEERCRED gives the credentials of the process at the other end of the connection.
    if (getsockopt(static_cast<int>(descritor), SOL_SOCKET, SO_PEERCRED, &cred, &tamanho) != 0)
        return false;
    return cred.uid == getuid();
}

} // namespace

std::string PastaInstancias(std::string* erro) {
    std::string motivo;
    auto falha = [&] {
        if (erro)
            *erro = motivo;
        return std::string();
    };
    // The socket names (20 hexadecimal digits and ".sock") must fit the address of a local socket.
    auto cabe = [&](const std::string& pasta) {
        // sun_path must also hold the terminating zero, hence the strict comparison.
        if (pasta.size() + 26 < sizeof(sockaddr_un::sun_path))
            return pasta;
        motivo = pasta + ": caminho longo demais para os marcadores";
        return falha();
    };
    if (const char* propria = std::getenv(VariavelPastaInstancias); propria && *propria) {
        if (*propria != '/') {
            motivo = std::string(VariavelPastaInstancias) + " não é um caminho absoluto: " + propria;
            return falha();
        }
        motivo = CriaPastaSegura(propria);
        return motivo.empty() ? cabe(propria) : falha();
    }
    const std::string pessoal = PastaPessoal();
    struct stat st {};
    if (pessoal.empty() || pessoal.front() != '/' || stat(pessoal.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        motivo = "o usuário " + std::to_string(getuid()) + " não tem pasta pessoal (" + pessoal + ")";
        return falha();
    }
    // Another user who may write in the home folder could replace the folders below it.
    if ((st.st_uid != getuid() && st.st_uid != 0) || (st.st_mode & 022) != 0) {
        // Root may own the home folder; group or other write permission is refused whoever the
        // owner is.
        motivo = "a pasta pessoal " + pessoal + " pode ser alterada por outros usuários";
        return falha();
    }
    const std::string base = pessoal + (pessoal.back() == '/' ? "" : "/") + ".ordalis";
    const std::string pasta = base + "/instancias-" + NomeMaquina();
    // base is made first, since mkdir creates only the last level.
    motivo = CriaPastaSegura(base);
    if (motivo.empty())
        motivo = CriaPastaSegura(pasta);
    if (!motivo.empty())
        return falha();
    return cabe(pasta);
}

bool MarcadorExiste(const std::string& titulo) {
    const std::string caminho = CaminhoSocket(titulo);
    Estado estado = Sonda(caminho);
    if (estado != Estado::Abandonado)
        return estado == Estado::Vivo;
    TravaPasta trava;
    // Probed again under the lock, because another program may have replaced the stale socket
    // since the first probe.
    if (Sonda(caminho) == Estado::Abandonado)
        unlink(caminho.c_str());
    return false;
}

bool EnviaMensagem(const std::string& titulo, TipoMensagem tipo, const std::string& dado) {
    const std::string caminho = CaminhoSocket(titulo);
    if (caminho.empty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(caminho));
    if (!socket.waitForConnected(kEsperaConexaoMs))
        return false;
    QByteArray quadro;
    QDataStream out(&quadro, QIODevice::WriteOnly);
    // QDataStream writes each quint32 big-endian, so the header is the eight bytes LeMensagens
    // expects.
    out << static_cast<quint32>(tipo) << static_cast<quint32>(dado.size());
    quadro.append(dado.data(), static_cast<qsizetype>(dado.size()));
    socket.write(quadro);
    // Counted as sent when the write finished in time or nothing is left queued.
    bool ok = socket.waitForBytesWritten(kEsperaConexaoMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kEsperaConexaoMs);
    return ok;
}

bool EsperaMarcadorSumir(const std::string& titulo, int milissegundos) {
    QElapsedTimer relogio;
    relogio.start();
    // Each round may also remove a socket left by a crash; the check repeats every 100 ms.
    while (MarcadorExiste(titulo)) {
        if (relogio.elapsed() >= milissegundos)
            return false;
        QThread::msleep(100);
    }
    return true;
}

MarcadorInstancia::MarcadorInstancia(QObject* parent) : QObject(parent) {}

MarcadorInstancia::~MarcadorInstancia() {
    Libera();
}

bool MarcadorInstancia::Assume(const std::string& titulo) {
    // Already holding the same title is success, with no new socket.
    if (servidor_ && titulo == titulo_)
        return true;
    Libera();
    const std::string caminho = CaminhoSocket(titulo);
    if (caminho.empty())
        return false;
    // The lock covers probe, removal and listen, so two starts cannot both remove and claim one
    // path.
    TravaPasta trava;
    Estado estado = Sonda(caminho);
    if (estado == Estado::Vivo)
        return false;
    if (estado == Estado::Abandonado)
        unlink(caminho.c_str());
    auto* servidor = new QLocalServer(this);
    // UserAccessOption limits the socket file to this user.
    servidor->setSocketOptions(QLocalServer::UserAccessOption);
    if (!servidor->listen(QString::fromStdString(caminho))) {
        delete servidor;
        return false;
    }
    connect(servidor, &QLocalServer::newConnection, this, &MarcadorInstancia::NovaConexao);
    servidor_ = servidor;
    titulo_ = titulo;
    return true;
}

void MarcadorInstancia::Libera() {
    if (!servidor_)
        return;
    servidor_->close();
    delete servidor_;
    servidor_ = nullptr;
    titulo_.clear();
}

void MarcadorInstancia::NovaConexao() {
    while (QLocalSocket* socket = servidor_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer of another user is cut off; the disconnected connection above then deletes the
        // socket.
        if (!MesmoUsuario(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { LeMensagens(socket); });
        // Data may arrive before readyRead is connected, so any that is already buffered is read
        // at once.
        LeMensagens(socket);
    }
}

void MarcadorInstancia::LeMensagens(QLocalSocket* socket) {
    constexpr qint64 kCabecalho = 8;
    while (socket->bytesAvailable() >= kCabecalho) {
        // peek leaves the header in the buffer until the whole frame has arrived, so a partial
        // frame waits for the next readyRead.
        QByteArray cabecalho = socket->peek(kCabecalho);
        QDataStream in(cabecalho);
        quint32 tipo = 0, tamanho = 0;
        in >> tipo >> tamanho;
        if (tamanho > kMaiorDado) {
            socket->abort();
            return;
        }
        if (socket->bytesAvailable() < kCabecalho + tamanho)
            return;
        socket->skip(kCabecalho);
        QByteArray dado = socket->read(tamanho);
        // A type outside the enum is still read and dropped, which keeps the stream aligned on
        // frame boundaries.
        switch (static_cast<TipoMensagem>(tipo)) {
        case TipoMensagem::Arquivo:
        case TipoMensagem::ArquivoApagar:
            emit ArquivoRecebido(QString::fromUtf8(dado),
                                 static_cast<TipoMensagem>(tipo) == TipoMensagem::ArquivoApagar);
            break;
        case TipoMensagem::Fechar:
            emit FechamentoPedido();
            break;
        case TipoMensagem::Restaurar:
            emit RestauracaoPedida();
            break;
        }
    }
}

MarcadorInstancia& TituloAplicacao() {
    // Built on first use and kept until the program ends.
    static MarcadorInstancia marcador;
    return marcador;
}

bool DefineTituloAplicacao(const std::string& titulo) {
    return TituloAplicacao().Assume(titulo);
}
