// Package upload: cutting into parts, the upload service over one connection, FTP to a real server.
#include "server/DroppingHttpServer.h"
#include "serverlink/ExportacaoTestSupport.h"
#include "serverlink/ZRFileUploadWS.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <regex>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// environ is handed to posix_spawnp so the Python FTP server gets this process's environment,
// including the PATH that posix_spawnp searches when the interpreter is the bare name python3.
extern char** environ;

namespace {

struct CasoDivisao {
    int tamanhoEnvio;
    std::int64_t bytes; // -1: the part size, -2: the part size + 1
};

// For each TamanhoEnvioArquivo (in KB) and each package size, the part size has a floor of 10 KB
// and the package is cut into that many parts. For example, setting 11 gives 11264-byte parts, and
// a package of 11265 bytes gives one full part plus one of a single byte.
TEST(DivideArquivo, PartesPorTamanhoDoArquivoEDoEnvio) {
    EstacaoExportacao e;
    for (int envio : {0, 9, 10, 11}) {
        for (std::int64_t pedido : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{-2}}) {
            e.Estacao().Config.TamanhoEnvioArquivo = envio;
            const std::int64_t parte = TamanhoParteEnvio(e.Estacao());
            EXPECT_EQ(e.Estacao().Config.TamanhoEnvioArquivo, envio); // the configuration stays as loaded
            // The part size is max(envio, 10) * 1024, so settings 0 and 9 both give 10240, while
            // 11 gives 11264.
            EXPECT_EQ(parte, std::max(envio, 10) * 1024);
            const std::int64_t bytes = pedido == -1 ? parte : pedido == -2 ? parte + 1 : pedido;
            SCOPED_TRACE("TamanhoEnvioArquivo " + std::to_string(envio) + ", " + std::to_string(bytes) + " bytes");
            std::string conteudo;
            // Varying bytes mean a part written at the wrong offset changes the joined result.
            // With 0 bytes the package is empty.
            for (std::int64_t i = 0; i < bytes; ++i)
                conteudo += static_cast<char>(i * 7 + 3);
            const std::string origem = e.station->Base() + "pacote.zip";
            WriteFileBytes(origem, conteudo);
            // A part of an earlier attempt with more bytes is replaced.
            WriteFileBytes(e.Estacao().DirTemp + "5120._1", std::string(static_cast<size_t>(parte + 50), 'x'));
            // 0644 is set explicitly so it differs from the 0600 each part must end up with, even
            // where this stale file stood.
            chmod((e.Estacao().DirTemp + "5120._1").c_str(), 0644);
            const auto partes = DivideArquivo(origem, e.Estacao().DirTemp + "5120", parte);
            // An empty package still yields one empty part, and exactly parte bytes fit in one
            // part. parte + 1 spills one byte into a second part.
            const size_t esperadas = bytes <= parte ? 1 : 2;
            ASSERT_EQ(partes.size(), esperadas);
            std::string juntas;
            for (size_t i = 0; i < partes.size(); ++i) {
                // Parts are named after the base with "._" and a 1-based index, in order.
                EXPECT_EQ(partes[i], e.Estacao().DirTemp + "5120._" + std::to_string(i + 1));
                // As private as the package, also where an earlier part of another mode stood.
                struct stat st {};
                ASSERT_EQ(stat(partes[i].c_str(), &st), 0);
                // Only the permission bits are compared, so the file-type bits of st_mode do not
                // matter.
                EXPECT_EQ(st.st_mode & 0777, 0600u);
                const std::string bytesParte = ReadFileBytes(partes[i]);
                // Every part except the last holds exactly parte bytes, and the last one holds the
                // remainder.
                if (i + 1 < partes.size()) {
                    EXPECT_EQ(static_cast<std::int64_t>(bytesParte.size()), parte);
                }
                juntas += bytesParte;
            }
            EXPECT_EQ(juntas, conteudo);
            // Worked case for envio 10: 10241 bytes gives a first part of 10240 and a second of
            // exactly 1 byte.
            if (bytes == parte + 1) {
                EXPECT_EQ(ReadFileBytes(partes[1]).size(), 1u);
            }
        }
    }
}

// A package of many parts is cut on several threads: every part whole and in its place, and of parts that cannot
// be written the first one is named.
TEST(DivideArquivo, PacoteDeMuitasPartesInteiroEAPrimeiraFalhaNomeada) {
    EstacaoExportacao e;
    const std::int64_t parte = 10240;
    // 100 full parts of 10240 plus 5 bytes gives the 101 parts asserted below.
    std::string conteudo(static_cast<size_t>(parte * 100 + 5), '\0');
    for (size_t i = 0; i < conteudo.size(); ++i)
        conteudo[i] = static_cast<char>(i * 131 + i / 4099);
    const std::string origem = e.station->Base() + "pacote.zip";
    WriteFileBytes(origem, conteudo);
    const auto partes = DivideArquivo(origem, e.Estacao().DirTemp + "5120", parte);
    ASSERT_EQ(partes.size(), 101u);
    std::string juntas;
    for (size_t i = 0; i < partes.size(); ++i) {
        EXPECT_EQ(partes[i], e.Estacao().DirTemp + "5120._" + std::to_string(i + 1));
        juntas += ReadFileBytes(partes[i]);
    }
    // EXPECT_TRUE on == keeps a mismatch from printing both strings of about one megabyte.
    EXPECT_TRUE(juntas == conteudo);

    // Directories stand where parts 70, 40 and 90 would be written, so those writes fail. They are
    // listed out of order, so the expected message shows that the lowest-numbered failing part
    // (40) is the one named.
    for (const char* bloqueada : {"5121._70", "5121._40", "5121._90"})
        std::filesystem::create_directory(e.Estacao().DirTemp + bloqueada);
    try {
        DivideArquivo(origem, e.Estacao().DirTemp + "5121", parte);
        // Reached only if DivideArquivo returned instead of throwing.
        ADD_FAILURE() << "sem exceção";
    } catch (const std::runtime_error& erro) {
        // The message has the failing part's full path followed by ": " and then the reason, so
        // only that prefix is matched.
        EXPECT_NE(std::string(erro.what()).find("Falha ao gravar " + e.Estacao().DirTemp + "5121._40: "),
                  std::string::npos)
            << erro.what();
    }
}

TEST(DivideArquivo, ArquivoAusenteLancaExcecao) {
    EstacaoExportacao e;
    // A missing source package throws runtime_error; it does not return an empty part list.
    EXPECT_THROW(DivideArquivo(e.Estacao().DirZip + "999.zip", e.Estacao().DirTemp + "999", 10240), std::runtime_error);
}

// The part's base64 is put into the request without the XML writer: the bytes stay those the writer makes, for
// every padding of the last group and for names that need escaping or look like the element's end.
TEST(ZRFileUploadWSSoap, PedidoUploadIgualAoDoEscritorXml) {
    // A default SoapEndpoint is enough because only the text of the envelope is compared and
    // nothing is sent.
    const ZRFileUploadWSSoap servico{SoapEndpoint{}};
    // "parte" has 5 bytes, and 5 mod 3 = 2, so its base64 ends in a single '=' pad.
    EXPECT_EQ(servico.EnvelopeUpload("9._1", "parte"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
              "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
              "<soap:Body><Upload xmlns=\"http://tempuri.org/\"><fileName>9._1</fileName>"
              "<fileContent>cGFydGU=</fileContent></Upload></soap:Body></soap:Envelope>");
    std::string parte(10 * 1024, '\0');
    for (size_t i = 0; i < parte.size(); ++i)
        parte[i] = static_cast<char>(i * 131 + i / 7);
    // The SoapClient writer builds the expected envelope, and the hand-built envelope must match
    // it byte for byte.
    const SoapClient escritor(SoapEndpoint{}, {kZRFileUploadNamespace, kZRFileUploadNamespace}, false);
    // The second name holds &, <, > and a double quote, and it embeds a closing fileContent tag.
    // Its escaped form must be the writer's escaping exactly.
    for (const std::string nome : {"5001._1", "a&b<c>\"A</fileContent>"}) {
        // Lengths 0, 1, 2, 3 and 10240 give empty base64, two '=' pads, one '=', no padding, and
        // (since 10240 mod 3 = 1) two pads again on a full-size part.
        for (const std::string& conteudo :
             {std::string(), std::string("a"), std::string("ab"), std::string("abc"), parte}) {
            SCOPED_TRACE(nome + ", " + std::to_string(conteudo.size()) + " bytes");
            EXPECT_EQ(servico.EnvelopeUpload(nome, conteudo), escritor.Envelope("Upload", [&](pugi::xml_node op) {
                soap::Write(op, "fileName", nome);
                soap::Write(op, "fileContent", CodificaBase64(conteudo));
            }));
        }
    }
}

TEST(EnviaArquivoWS, PartesEmOrdemNumaSoConexaoEMergeComONomeDoLote) {
    EstacaoExportacao e;
    // Tracing is turned on so the trace lines checked at the end of the test are written.
    e.Estacao().Config.TraceEnabled = 1;
    e.Processo(7);
    std::string conteudo;
    // The non-constant pattern lets the reassembled file reveal parts merged in the wrong order.
    for (int i = 0; i < 25000; ++i)
        conteudo += static_cast<char>(i % 251);
    WriteFileBytes(e.Pacote(7), conteudo);
    ASSERT_TRUE(EnviaArquivoWS(e.Rodada(), e.Pacote(7), "5120").Ok());

    const CaptureData d = e.server.DataCopy();
    ASSERT_EQ(d.UploadedFiles.count("5120.zip"), 1u);
    EXPECT_EQ(d.UploadedFiles.at("5120.zip"), conteudo);
    // After Merge, the server keeps no loose parts, only the file under its final name.
    EXPECT_TRUE(d.UploadParts.empty());
    const auto uploads = e.server.Requests("Upload");
    const auto merges = e.server.Requests("Merge");
    ASSERT_EQ(uploads.size(), 3u);
    ASSERT_EQ(merges.size(), 1u);
    // This collects the client-side ports of the Upload requests. A single port means every part
    // went over the same kept-alive connection.
    std::set<int> portas;
    for (const auto& r : uploads) {
        EXPECT_EQ(r.Namespace, "http://tempuri.org/");
        EXPECT_EQ(r.Header("SOAPAction"), "\"http://tempuri.org/Upload\"");
        EXPECT_EQ(r.Header("Content-Type"), "text/xml");
        EXPECT_EQ(r.Target, "/ZRFileUploadWS/ZRFileUploadWS.asmx");
        portas.insert(r.RemotePort);
    }
    // The first request carries part 1 and the third carries part 3, so parts go up in numeric
    // order.
    EXPECT_NE(uploads[0].Body.find("<fileName>5120._1</fileName>"), std::string::npos);
    EXPECT_NE(uploads[2].Body.find("<fileName>5120._3</fileName>"), std::string::npos);
    EXPECT_EQ(merges[0].Target, "/ZRFileUploadWS/fimarquivo.asmx");
    EXPECT_EQ(merges[0].Header("SOAPAction"), "\"http://tempuri.org/Merge\"");
    // Merge lists the part names in order, then the final name, which is the batch name with .zip.
    EXPECT_NE(merges[0].Body.find("<fileNames><string>5120._1</string><string>5120._2</string><string>5120._3</string>"
                                  "</fileNames><finalFileName>5120.zip</finalFileName>"),
              std::string::npos);
    EXPECT_EQ(portas.size(), 1u) << "cada parte abriu uma conexão";
    // Merge goes out on a connection of its own, which the transport never sends twice.
    EXPECT_EQ(portas.count(merges[0].RemotePort), 0u);
    // Parts are deleted from the temp folder once the upload succeeds.
    EXPECT_TRUE(std::filesystem::is_empty(e.Estacao().DirTemp));
    EXPECT_EQ(e.TraceComecando("Total de arquivos 2").size(), 1u);
    EXPECT_EQ(e.TraceComecando("Retorno Merge 5120.zip OK").size(), 1u);
}

// A server that drops the connection of Merge: the transport does not send it again, the upload fails.
TEST(EnviaArquivoWS, MergeNuncaReenviadoQuandoAConexaoCai) {
    EstacaoExportacao e;
    e.Processo(7, 1, 2, 0, std::string(25000, 'z'));
    // One dropping server answers both endpoints, SendFile for parts and EndFile for Merge.
    DroppingHttpServer hostil;
    e.Estacao().Config.SendFile = hostil.Url("/ZRFileUploadWS/ZRFileUploadWS.asmx");
    e.Estacao().Config.EndFile = hostil.Url("/ZRFileUploadWS/fimarquivo.asmx");
    // Only the Merge request has its connection dropped. Count("Merge") being 1 below shows it was
    // not sent again.
    hostil.Drop("Merge");
    EXPECT_FALSE(EnviaArquivoWS(e.Rodada(), e.Pacote(7), "5120").Ok());
    EXPECT_EQ(hostil.Count("Upload"), 3);
    EXPECT_EQ(hostil.Count("Merge"), 1);
    EXPECT_FALSE(e.TraceComecando("Falha Gerando arquivo no Servidor ").empty()) << e.station->TraceText();
    // Parts are removed even when Merge fails.
    EXPECT_TRUE(std::filesystem::is_empty(e.Estacao().DirTemp));
}

TEST(EnviaArquivoWS, ParteRecusadaEncerraSemMergeESemDeixarPartes) {
    EstacaoExportacao e;
    e.Processo(7, 1, 2, 0, std::string(25000, 'z'));
    // The first part is answered "OK".
    e.server.Script("Upload", ScriptedReply::Result("OK"), 1);
    // The second part is refused. Any reply other than OK ends the upload, so part 3 and Merge are
    // never sent, giving the two Upload requests counted below.
    e.server.Script("Upload", ScriptedReply::Result("ER - disco cheio"), 1);
    EXPECT_FALSE(EnviaArquivoWS(e.Rodada(), e.Pacote(7), "5120").Ok());
    EXPECT_TRUE(e.server.Requests("Merge").empty());
    EXPECT_EQ(e.server.Requests("Upload").size(), 2u);
    EXPECT_EQ(e.TraceComecando("ZRWsCapture.Upload - Erro no envio de arquivo: ER - disco cheio").size(), 1u);
    // The temp folder is empty, including part 3, which was cut but never sent.
    EXPECT_TRUE(std::filesystem::is_empty(e.Estacao().DirTemp));
}

// An accepted part is deleted while the next one goes up, not at the end; a part the server has not yet accepted
// stays.
TEST(EnviaArquivoWS, ParteAceitaApagadaEnquantoASeguinteSobe) {
    EstacaoExportacao e;
    e.Processo(7, 1, 2, 0, std::string(25000, 'z'));
    // The first two parts are answered at once.
    e.server.Script("Upload", ScriptedReply::Delayed(std::chrono::milliseconds(0)), 2);
    // The third part's reply is held for 600 ms. This opens a window in which the loop below sees
    // the request arrive while the upload is still waiting.
    e.server.Script("Upload", ScriptedReply::Delayed(std::chrono::milliseconds(600)), 1);
    rResultado envio;
    std::thread enviando([&] { envio = EnviaArquivoWS(e.Rodada(), e.Pacote(7), "5120"); });
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls until the third Upload reaches the server. The 20 s limit ends the test instead of
    // hanging if it never comes.
    while (e.server.Requests("Upload").size() < 3 && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read during the held reply: part 1 was already accepted and is gone, while part 3 is not yet
    // accepted and is still on disk.
    const bool primeiraApagada = !FileExists(e.Estacao().DirTemp + "5120._1");
    const bool terceiraPresente = FileExists(e.Estacao().DirTemp + "5120._3");
    enviando.join();
    EXPECT_TRUE(envio.Ok()) << envio.Mensagem;
    EXPECT_TRUE(primeiraApagada);
    EXPECT_TRUE(terceiraPresente);
    // After the upload returns, no parts remain.
    EXPECT_TRUE(std::filesystem::is_empty(e.Estacao().DirTemp));
}

TEST(EnviaArquivoWS, SemPastaTempUsaAPastaDosPacotesEPacoteAusenteDaFalso) {
    EstacaoExportacao e;
    // Removing the Temp folder makes PastaPartes fall back to DirZip, as checked on the next line.
    std::filesystem::remove_all(e.station->Base() + "Temp");
    EXPECT_EQ(PastaPartes(e.Estacao()), e.Estacao().DirZip);
    // Package 42 was never written, so the upload fails before any request is made.
    EXPECT_FALSE(EnviaArquivoWS(e.Rodada(), e.Pacote(42), "42").Ok());
    EXPECT_TRUE(e.server.Requests("Upload").empty());
    e.Processo(7);
    EXPECT_TRUE(EnviaArquivoWS(e.Rodada(), e.Pacote(7), "5001").Ok());
    // Parts cut into DirZip are deleted after success, but the package itself is kept.
    EXPECT_FALSE(FileExists(e.Estacao().DirZip + "5001._1"));
    EXPECT_TRUE(FileExists(e.Pacote(7)));
}

TEST(LimpaDiretorioTemp, EsvaziaAPastaMasNuncaADosPacotes) {
    EstacaoExportacao e;
    e.Processo(7);
    WriteFileBytes(e.Estacao().DirTemp + "5120._1", "a");
    WriteFileBytes(e.Estacao().DirTemp + "outro.txt", "b");
    std::filesystem::create_directories(e.Estacao().DirTemp + "sub");
    // Files in the folder are deleted, but subdirectories are left in place.
    LimpaDiretorioTemp(e.Estacao(), e.Estacao().DirTemp);
    EXPECT_FALSE(FileExists(e.Estacao().DirTemp + "5120._1"));
    EXPECT_FALSE(FileExists(e.Estacao().DirTemp + "outro.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(e.Estacao().DirTemp + "sub"));

    // The Zip folder, given both as a path built from Base and as DirZip, is refused. Each call
    // logs one error line and deletes nothing, which gives the count of 2.
    LimpaDiretorioTemp(e.Estacao(), e.station->Base() + "Zip");
    LimpaDiretorioTemp(e.Estacao(), e.Estacao().DirZip);
    EXPECT_TRUE(FileExists(e.Pacote(7)));
    EXPECT_EQ(e.TraceComecando("Erro apagando arquivos do diretorio ").size(), 2u);
}

// pyftpdlib, logging every command, on a loopback ephemeral port: one user, a temporary folder, and a login
// that answers the password after the given delay.
const char* const kServidorFtp = R"(
import logging, sys, time
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer
raiz, atraso = sys.argv[1], float(sys.argv[2])
class Atendente(FTPHandler):
    def ftp_PASS(self, line):
        time.sleep(atraso)
        return FTPHandler.ftp_PASS(self, line)
usuarios = DummyAuthorizer()
usuarios.add_user("ftpuser", "ftp senha", raiz, perm="elradfmwMT")
Atendente.authorizer = usuarios
config_logging(level=logging.DEBUG)
FTPServer(("127.0.0.1", 0), Atendente).serve_forever()
)";

// Runs the pyftpdlib script as a child process. stdout and stderr go to ftp.log, and the port
// chosen by the OS is read from that log. The destructor stops the child.
class ServidorFtp {
  public:
    explicit ServidorFtp(double atrasoLogin = 0) {
        std::filesystem::create_directories(Raiz() + "entrada/sub");
        // /usr/bin/python3 is used when it can import pyftpdlib; otherwise python3 is looked up on
        // PATH.
        const std::string python =
            RunCommand("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") == 0 ? "/usr/bin/python3" : "python3";
        // The script reads the served root and the login delay from argv[1] and argv[2].
        std::vector<std::string> args = {python, "-c", kServidorFtp, Raiz(), std::to_string(atrasoLogin)};
        std::vector<char*> argv;
        // argv points into the strings of args, so args must outlive the posix_spawnp call.
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        // fd 1 is opened on the log, then fd 2 is duplicated from it, so pyftpdlib's logging lands
        // in the same file.
        posix_spawn_file_actions_addopen(&acoes, 1, Log().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&acoes, 1, 2);
        // posix_spawnp returns an error number instead of setting errno, which is why erro is
        // tested directly.
        const int erro = posix_spawnp(&pid_, argv[0], &acoes, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&acoes);
        if (erro != 0)
            throw std::runtime_error("pyftpdlib não iniciou");
        const std::regex inicio(R"(starting FTP server on 127\.0\.0\.1:(\d+))");
        // The server binds port 0, so its port is known only from the start line in the log. The
        // log is polled up to 200 times at 50 ms intervals, about 10 s in all.
        for (int i = 0; i < 200 && porta_ == 0; ++i) {
            std::smatch m;
            const std::string log = ReadFileBytes(Log());
            if (std::regex_search(log, m, inicio))
                porta_ = std::stoi(m[1]);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (porta_ == 0)
            throw std::runtime_error("pyftpdlib não abriu uma porta: " + ReadFileBytes(Log()));
    }
    // SIGTERM stops serve_forever, and waitpid reaps the child so no zombie is left.
    ~ServidorFtp() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    ServidorFtp(const ServidorFtp&) = delete;
    ServidorFtp& operator=(const ServidorFtp&) = delete;

    // This is the folder served to ftpuser, and uploaded files appear under it.
    std::string Raiz() const { return pasta_.path() + "raiz/"; }
    std::string Log() const { return pasta_.path() + "ftp.log"; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(porta_); }

  private:
    TempDir pasta_;
    pid_t pid_ = -1;
    int porta_ = 0;
};

struct CasoFtp {
    const char* nome;
    const char* senha;
    const char* dir;
    bool enviado;
    // remoto is nullptr when the upload must fail and store nothing.
    const char* remoto; // relative to the served folder
};

TEST(EnviaArquivoFTP, ServidorReal) {
    ServidorFtp ftp;
    // The second case overwrites the file stored at the root by an earlier case. "" and "/" both
    // mean the served root.
    const CasoFtp casos[] = {
        {"na pasta", "ftp senha", "entrada", true, "entrada/5120.zip"},
        {"na raiz, substituindo", "ftp senha", "", true, "5120.zip"},
        {"de novo na raiz", "ftp senha", "/", true, "5120.zip"},
        {"senha errada", "errada", "entrada", false, nullptr},
        {"pasta inexistente", "ftp senha", "naoexiste", false, nullptr},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EstacaoExportacao e;
        e.Estacao().Config.FTPURL = "ftp://" + ftp.Host() + "/";
        e.Estacao().Config.FTPUserName = "ftpuser";
        e.Estacao().Config.FTPPassWord = c.senha;
        e.Estacao().Config.FTPDir = c.dir;
        // The case name makes each case's file distinct, so the overwrite is visible. CR LF and
        // 0x1a would be changed by an ASCII-mode transfer, so equality shows a binary transfer.
        const std::string conteudo = std::string(c.nome) + std::string(70000, '\x01') + "\r\n\x1a fim";
        e.Processo(7, 1, 2, 5120, conteudo);
        const auto inicio = std::chrono::steady_clock::now();
        EXPECT_EQ(EnviaArquivoFTP(e.Estacao(), e.Pacote(7), "5120").Ok(), c.enviado);
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));
        if (c.remoto) {
            EXPECT_EQ(ReadFileBytes(ftp.Raiz() + c.remoto), conteudo);
        } else {
            // A failed case must not create the file in the missing folder.
            EXPECT_FALSE(FileExists(ftp.Raiz() + "naoexiste/5120.zip"));
            const auto falhas = e.TraceComecando("Falha ao Enviar aquivo " + e.Pacote(7) + " Erro: ");
            ASSERT_EQ(falhas.size(), 1u);
            // The configured password must not appear in the trace line.
            EXPECT_EQ(falhas[0].find("ftp senha"), std::string::npos);
            EXPECT_NE(falhas[0].find("Falha FTP: "), std::string::npos) << falhas[0];
        }
    }
    const std::string log = ReadFileBytes(ftp.Log());
    // The server log shows active mode (EPRT or PORT) and never PASV, binary TYPE I, and a STOR of
    // the bare file name after the directory change.
    EXPECT_TRUE(log.find("EPRT") != std::string::npos || log.find("PORT") != std::string::npos) << log;
    EXPECT_EQ(log.find("PASV"), std::string::npos);
    EXPECT_NE(log.find("TYPE I"), std::string::npos);
    EXPECT_NE(log.find("STOR 5120.zip"), std::string::npos);
}

// An FTP failure ends that package only: it says nothing of the capture server, and the run goes on.
TEST(EnviaArquivoFTP, ServidorAusenteFalhaNoPrazo) {
    EstacaoExportacao e;
    e.Processo(7, 1, 2, 5120);
    // The address has no scheme, and nothing listens on port 1.
    e.Estacao().Config.FTPURL = "127.0.0.1:1";
    const auto inicio = std::chrono::steady_clock::now();
    // The failure is classed as Ftp rather than as a capture-server failure.
    EXPECT_EQ(EnviaArquivoFTP(e.Estacao(), e.Pacote(7), "5120").Codigo, ECodigoResultado::Ftp);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
    // The round's ServidorInacessivel flag stays false, so other packages and the run continue.
    EXPECT_FALSE(e.Rodada().ServidorInacessivel);
    EXPECT_EQ(e.TraceComecando("Falha ao Enviar aquivo " + e.Pacote(7) +
                               " Erro: Não foi possível conectar ao "
                               "servidor FTP 127.0.0.1:1: ")
                  .size(),
              1u);
}

// The 1000 ms are for the TCP connection alone: a login that takes 1.5 s stores the package, a wrong password
// is told as such, and the folder of [FTP] DIR is reached with one directory change.
TEST(EnviaArquivoFTP, LoginLentoSenhaErradaEUmaMudancaDePasta) {
    // The server waits 1.5 s before answering PASS.
    ServidorFtp ftp(1.5);
    for (const char* senha : {"ftp senha", "errada"}) {
        SCOPED_TRACE(senha);
        EstacaoExportacao e;
        e.Estacao().Config.FTPURL = "ftp://" + ftp.Host() + "/";
        e.Estacao().Config.FTPUserName = "ftpuser";
        e.Estacao().Config.FTPPassWord = senha;
        // The folder is two levels deep, so the log can show whether it was reached in one CWD or
        // step by step.
        e.Estacao().Config.FTPDir = "entrada/sub";
        e.Processo(7, 1, 2, 5120);
        const bool certa = std::string(senha) == "ftp senha";
        const rResultado envio = EnviaArquivoFTP(e.Estacao(), e.Pacote(7), "5120");
        EXPECT_EQ(envio.Ok(), certa);
        EXPECT_FALSE(e.Rodada().ServidorInacessivel);
        if (certa) {
            EXPECT_EQ(ReadFileBytes(ftp.Raiz() + "entrada/sub/5120.zip"), ReadFileBytes(e.Pacote(7)));
            continue;
        }
        const auto falhas = e.TraceComecando("Falha ao Enviar aquivo " + e.Pacote(7) + " Erro: ");
        ASSERT_EQ(falhas.size(), 1u);
        // 530 is the FTP reply for a login that was not accepted, and it is carried into both the
        // trace and the result detail.
        EXPECT_NE(falhas[0].find("530"), std::string::npos) << falhas[0];
        // A refused login is the FTP server's answer: the capture server stays reachable.
        EXPECT_EQ(envio.Codigo, ECodigoResultado::Ftp);
        EXPECT_NE(envio.Detalhe.find("530"), std::string::npos) << envio.Detalhe;
    }
    const std::string log = ReadFileBytes(ftp.Log());
    // The full path appears in one CWD, and no CWD to "entrada" alone appears as a separate step.
    EXPECT_NE(log.find("CWD entrada/sub"), std::string::npos) << log;
    EXPECT_EQ(log.find("CWD entrada\n"), std::string::npos) << log;
}

} // namespace
