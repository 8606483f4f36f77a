// The work whose amount is fixed, at stations that keep 1,000, 10,000 and 50,000 processes: the clean-ups (cost per
// process deleted), a receipt of 101 processes (GeraProtocolo, time), each export pass (cost per process it handles)
// and the status window (both lists of N awaiting and N sent processes: time until shown, time until the widths of
// all rows are in, the longest wait of the window's event loop meanwhile, peak memory). Goals: every per-item cost
// within 1.5 times its cost at 1,000; the window at 50,000 shown within 1 s, under 150 MB, its loop never held 250 ms.
//
//   EscalaBench [rounds] [folder] [times]      (defaults: 5 rounds; a new folder under the system temporary folder,
//                                              removed at the end ("-" names it too); each size measured once a
//                                              round)
//
// Each size's stations are built once by child runs ("--cria") and copied for every measure, which runs in a child
// of its own ("--limpeza", "--protocolo", "--exportacao", "--janela") so that it starts as a station's program does.
// A warm-up round first, unprinted, of one measure of each size; a round measures every size `times` times, each
// larger size right beside a measure of 1,000, and a pair's round is the median of the ratios of those neighbours
// (the window: the median of each figure), so that neither a slow sync of the disk nor a burst of the machine's load
// moves the round.
//
// The rows are shaped as the program writes them: three classes as the demo server defines them (one with
// receipts, one whose receipts wait for the server's permission, one of attached files without receipts), five or
// four index values, three pages and the check items of each process. The stored processes were imported 60 days ago
// and are due for the clean-ups; the fixed work beside them: 100 concluded processes with their packages, 150
// imported ones awaiting a receipt.

#include "capture/USessaoCaptura.h"
#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "foundation/Udb.h"
#include "foundation/encrypt.h"
#include "platform/UMemoria.h"
#include "protocolo/UFuncsProtocolo.h"
#include "serverlink/UExportacao.h"
#include "serverlink/ULimpeza.h"
#include "serverlink/URodadaExportacao.h"
#include "serverlink/USoapTransport.h"
#include "serverlink/Upload_ZR.h"
#include "station/TFrmLotesEnviados.h"
#include "station/UCamposIndices.h"
#include "station/UPainelProcesso.h"
#include "tests/SessaoCapturaTeste.h"

#include "Processos.h"
#include "Rodadas.h"
#include "ServidorFilho.h"
#include "Sql.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using bench::Clock;
using bench::Segundos;

namespace {

const std::vector<int> Tamanhos = {1000, 10000, 50000};
const int Concluidos = 100;
const int AguardandoRecibo = 150;
// Stored processes with a package and a queue mark: more than the clean-ups delete in one run.
const int ComPacote = 700;
const int Dias = 60;

using bench::Contagem;
using bench::Executa;

std::string Data(int diasAtras) {
    return DbDateText(DateOf(LocalNow() - std::chrono::days{diasAtras}));
}

// The station's configuration, its services at url.
// The station this run of the program measures: each mode runs in a program of its own.
TEstacao& Estacao() {
    static TEstacao estacao;
    return estacao;
}

void EscreveIni(const std::string& base, const std::string& url) {
    const std::string ini = base + "executaveis/station.ini";
    std::ofstream(ini, std::ios::binary)
        << "[Geral]\r\nDiretorio=" << base
        << "\r\nTraceEnabled=0\r\nTipoUpload=WS\r\nTamanhoEnvioArquivo=64\r\nDiasLimpeza=30\r\n"
           "DiasLimpezaProtocolo=30\r\nLotesPorProtocolo=100\r\n[DB]\r\nConfDb=PATH="
        << base << "db/\r\n[WorkStation]\r\nId=7\r\n[WebService]\r\nURL=" << url << CaptureTestServer::kServicePath
        << "\r\nSec1=" << EncryptText("operador", ini) << "\r\nSec2=" << EncryptText("senha123", ini)
        << "\r\n[Upload]\r\nSendFile=" << url << CaptureTestServer::kUploadPath << "\r\nEndFile=" << url
        << CaptureTestServer::kUploadPath << "\r\n";
}

// The station of the folder with its settings, database and working folders, as a program's start leaves them.
bool AbreEstacao(const std::string& base, const std::string& modo) {
    const std::string ini = base + "executaveis/station.ini";
    TEstacao& estacao = Estacao();
    if (!LoadConfig(ini, estacao).Ok())
        return false;
    estacao.IniFileName = ini;
    static const TraceDoPrograma trace(estacao.Config);
    fs::create_directories(base + "Tmp" + modo);
    if (!OpenDatabase(estacao, estacao.DB, base + "Tmp" + modo, false).Ok())
        return false;
    estacao.DirZip = base + "Zip/";
    estacao.DirTemp = base + "Temp/";
    estacao.DirRelatorios = base + "Relatorios/";
    estacao.DirImages = base + "Images/";
    estacao.SessionUserName = "operador";
    estacao.SessionPassword = "senha123";
    return true;
}

// The demo server's classes, as the synchronisation writes them.
void Definicoes() {
    Executa(
        Estacao().DB,
        "insert into ProcDef (ProcID, ProcName, Version, Code, Ativo, ProcType, Digitaliza, RequireFoto, Protocolo, "
        "ConfirmaProtocolo, CPIndexCode, TypeIndexCode) values "
        "(1, 'Cadastro de Cliente', '1', 'CAD', 1, 'DC', 1, 0, 1, 0, '', ''), "
        "(2, 'Contrato Empresarial', '1', 'CONTR', 1, 'DC', 1, 1, 1, 1, 'NUMCONTR', 'TIPO'), "
        "(3, 'Documentos Diversos', '1', 'DIV', 1, 'ANEXO', 0, 0, 0, 0, '', '')");
    Executa(Estacao().DB,
            "insert into IndexDef (IndexID, IndexName, IndexSize, CODE, Type, Ativo) values "
            "(1, 'CPF/CNPJ do Cliente', 14, 'CPFCNPJ', 'TX', 1), (2, 'Nome do Cliente', 60, 'NOME', 'TX', 1), "
            "(3, 'Data de Nascimento', 10, 'DATANASC', 'DT', 1), (4, 'Estado Civil', 20, 'ESTCIVIL', 'TX', 1), "
            "(5, 'Tipo de Documento', 3, 'TIPODOC', 'TX', 1), (6, 'CNPJ da Empresa', 14, 'CNPJ', 'TX', 1), "
            "(7, 'Data da Assinatura', 10, 'DATAASS', 'DT', 1), (8, 'Tipo de Contrato', 30, 'TIPOCONTR', 'TX', 1), "
            "(9, 'Número do Contrato', 10, 'NUMCONTR', 'NU', 1), (10, 'CPF do Titular', 11, 'CPF', 'TX', 1), "
            "(11, 'Observação', 100, 'OBS', 'TX', 1)");
    Executa(Estacao().DB,
            "insert into ProcIndexDef (Ativo, ProcId, IndexId, IsRequire, IndexOrder, IsSticky, FormatType, "
            "ListBoxId) values (1, 1, 1, 1, 1, 0, 'CPFCNPJ|DUPLDIG', 0), (1, 1, 2, 1, 2, 0, '', 0), "
            "(1, 1, 3, 0, 3, 0, '', 0), (1, 1, 4, 0, 4, 1, '', 1), (1, 1, 5, 1, 5, 0, 'DOCTYPE', 0), "
            "(1, 2, 6, 1, 1, 0, 'CNPJ', 0), (1, 2, 7, 1, 2, 0, '', 0), (1, 2, 8, 1, 3, 0, '', 2), "
            "(1, 2, 9, 0, 4, 0, 'INT', 0), (1, 3, 10, 1, 1, 0, 'CPF', 0), (1, 3, 11, 0, 2, 0, '', 0)");
    Executa(Estacao().DB,
            "insert into DocDef (Ativo, DocId, DocName, CODE) values (1, 1, 'Carteira de Identidade', 'RG'), "
            "(1, 2, 'Cartão do CPF', 'CPFD'), (1, 3, 'Comprovante de Residência', 'COMPR'), "
            "(1, 4, 'Contrato Assinado', 'CONTR'), (1, 5, 'Anexo', 'ANEXO')");
    Executa(Estacao().DB,
            "insert into ProcDocDef (Ativo, ProcId, DocId, IsRequire, IsOverriable, DocOrder) values "
            "(1, 1, 1, 1, 0, 1), (1, 1, 2, 0, 1, 2), (1, 1, 3, 1, 0, 3), (1, 2, 4, 1, 0, 1), (1, 3, 5, 0, 1, 1)");
    Executa(Estacao().DB,
            "insert into ProcCheckItens (Ativo, ProcId, CheckItemID, CheckItemName, Code, CheckItemOrder, isrequired, "
            "IsOverridable) values (1, 1, 1, 'Assinatura conferida', 'ASSIN', 1, 1, 0), "
            "(1, 1, 2, 'Documento original apresentado', 'ORIG', 2, 0, 1), (1, 2, 3, 'Firma reconhecida', 'FIRMA', 1, "
            "1, 0)");
    Executa(Estacao().DB,
            "insert into Sources (SourceId, SourceName, SourceCode, Ativo) values (1, 'Agência Centro', 'AG01', 1), "
            "(2, 'Malote Interno', 'MALOTE', 1)");
    Executa(Estacao().DB,
            "insert into TypeDef (TypeId, TypeName, TypeCode, Ativo) values (1, 'Novo Cadastro', 'NOVO', 1), "
            "(2, 'Atualização Cadastral', 'ATUAL', 1)");
    Executa(Estacao().DB,
            "insert into users (UserId, UserPwd, UserName, Ativo) values (1, 'E10ADC3949BA59ABBE56E057F20F883E', "
            "'operador', 1)");
}

struct rProcesso {
    int Id;
    int Classe;
    int Status;
    std::int64_t Lote;
    int Protocolo;
    std::string Envio;
    int Erros;
    std::string Texto;
};

// The rows of one concluded process, as the conclusion and the export run leave them.
class Gravador {
  public:
    Gravador() {
        proc_.Add("insert into CaptureProcs (CaptureProcId, ProcId, Version, Status, LoteId, UserName, DataHora, "
                  "ProtocoloId, ErrorCount, ErrorDesc, Hora, OnSave, DataUEnvio, HoraUEnvio) values (:Id, :Classe, '', "
                  ":Status, :Lote, 'operador', :DataHora, :Protocolo, :Erros, :Texto, '10:20:30', 0, :Envio, "
                  "'11:00:00')");
        valor_.Add("insert into CaptureProcsIndexValues (ProcId, CaptureProcId, IndexId, IndexValue, IndexCode) values "
                   "(:Classe, :Id, :IndexId, :Valor, :Codigo)");
        pagina_.Add(
            "insert into CaptureProcsImages (ProcId, CaptureProcId, DocId, PageNum, ImageFileName, DocType, "
            "DocCode, IsFoto, IsFile) values (:Classe, :Id, :Doc, :Pagina, :Arquivo, :Doc, :Codigo, 0, :Anexo)");
        check_.Add("insert into CaptureProcsChecks (ProcId, CaptureProcId, CheckItemCode, Response, Checked) values "
                   "(:Classe, :Id, :Codigo, '', '1')");
    }

    void Grava(const rProcesso& p) {
        proc_.Bind("Id", p.Id);
        proc_.Bind("Classe", p.Classe);
        proc_.Bind("Status", p.Status);
        proc_.Bind("Lote", p.Lote);
        proc_.Bind("DataHora", p.Envio + " 10:20:30");
        proc_.Bind("Protocolo", p.Protocolo);
        proc_.Bind("Erros", p.Erros);
        proc_.Bind("Texto", p.Texto);
        if (p.Status == 1)
            proc_.Bind("Envio", nullptr);
        else
            proc_.Bind("Envio", p.Envio);
        proc_.ExecSQL();
        char cpf[16];
        std::snprintf(cpf, sizeof cpf, "%011d", 30000000 + p.Id);
        const std::string id = std::to_string(p.Id);
        const std::vector<std::pair<int, std::string>> valores =
            p.Classe == 1   ? std::vector<std::pair<int, std::string>>{{1, cpf},
                                                                       {2, "Cliente " + id + " da Silva"},
                                                                       {3, "1980-05-17"},
                                                                       {4, "Casado(a)"},
                                                                       {5, "RG"}}
            : p.Classe == 2 ? std::vector<std::pair<int, std::string>>{{6, std::string(cpf) + "001"},
                                                                       {7, "2024-02-01"},
                                                                       {8, "Locação"},
                                                                       {9, "1"}}
                            : std::vector<std::pair<int, std::string>>{{10, cpf}, {11, "Anexos do processo " + id}};
        const char* codigos[] = {"",     "CPFCNPJ", "NOME",      "DATANASC", "ESTCIVIL", "TIPODOC",
                                 "CNPJ", "DATAASS", "TIPOCONTR", "NUMCONTR", "CPF",      "OBS"};
        for (const auto& [indice, valor] : valores) {
            valor_.Bind("Classe", p.Classe);
            valor_.Bind("Id", p.Id);
            valor_.Bind("IndexId", indice);
            valor_.Bind("Valor", valor);
            valor_.Bind("Codigo", std::string(codigos[indice]));
            valor_.ExecSQL();
        }
        for (int pagina = 1; pagina <= 3; ++pagina) {
            char arquivo[40];
            std::snprintf(arquivo, sizeof arquivo, "%03d%03d%06d%02d.jpg", p.Classe, p.Classe, p.Id % 1000000, pagina);
            pagina_.Bind("Classe", p.Classe);
            pagina_.Bind("Id", p.Id);
            pagina_.Bind("Doc", p.Classe == 1 ? pagina : p.Classe + 2);
            pagina_.Bind("Pagina", pagina);
            pagina_.Bind("Arquivo", std::string(arquivo));
            pagina_.Bind("Codigo", std::string(p.Classe == 1 ? "RG" : p.Classe == 2 ? "CONTR" : "ANEXO"));
            pagina_.Bind("Anexo", p.Classe == 3 ? 1 : 0);
            pagina_.ExecSQL();
        }
        for (const char* codigo : {"ASSIN", "ORIG"}) {
            if (p.Classe == 3)
                break;
            check_.Bind("Classe", p.Classe);
            check_.Bind("Id", p.Id);
            check_.Bind("Codigo", std::string(p.Classe == 1 ? codigo : "FIRMA"));
            check_.ExecSQL();
            if (p.Classe == 2)
                break;
        }
    }

  private:
    Query proc_{Estacao().DB}, valor_{Estacao().DB}, pagina_{Estacao().DB}, check_{Estacao().DB};
};

void GravaPacote(const std::string& base, int id, size_t bytes, std::mt19937& aleatorio) {
    std::string pacote(bytes, '\0');
    for (char& c : pacote)
        c = static_cast<char>(aleatorio());
    std::ofstream(base + "Zip/" + std::to_string(id) + ".zip", std::ios::binary) << pacote;
}

// N stored processes of the three classes, imported 60 days ago with their receipts (the classes that have them),
// then the fixed work: 100 concluded processes with packages of 20 KB, 150 imported ones awaiting a receipt.
void PreencheEstacao(const std::string& base, int n) {
    Definicoes();
    std::mt19937 aleatorio(7);
    Gravador g;
    const std::string antiga = Data(Dias);
    for (int id = 1; id <= n; ++id) {
        const int classe = 1 + (id - 1) % 3;
        const int protocolo = classe == 3 ? 0 : 900000 + id / 101;
        g.Grava({id, classe, 4, 100000 + id, protocolo, antiga, 0, "Importado"});
        if (id <= ComPacote) {
            GravaPacote(base, id, 1000, aleatorio);
            std::ofstream(base + "Zip/" + std::to_string(id) + ".inc", std::ios::binary)
                << std::to_string(100000 + id) << "\r\n";
        }
    }
    Executa(Estacao().DB, "insert into Protocolos (ProtocoloId, Data) select distinct ProtocoloId, '" + antiga +
                              "' from CaptureProcs where ProtocoloId > 0");
    for (int i = 1; i <= Concluidos; ++i) {
        const int id = n + i;
        g.Grava({id, 1 + (i - 1) % 2, 1, 0, 0, Data(0), 0, "Envio Dados"});
        GravaPacote(base, id, 20000, aleatorio);
    }
    for (int i = 1; i <= AguardandoRecibo; ++i) {
        const int id = n + Concluidos + i;
        g.Grava({id, 1, 4, 200000 + id, 0, Data(0), 0, "Importado"});
    }
}

// Class 1 with N processes awaiting transmission and N the server has, interleaved.
void PreencheJanela(int n) {
    Definicoes();
    Gravador g;
    const std::string envio = Data(2);
    for (int id = 1; id <= 2 * n; ++id) {
        if (id % 4 == 0)
            g.Grava({id, 1, 1, 0, 0, envio, id % 7, "Envio Dados"});
        else if (id % 4 == 2)
            g.Grava({id, 1, 2, 300000 + id, 0, envio, id % 5, "Envio Imagens"});
        else
            g.Grava({id, 1, id % 4 == 1 ? 3 : 4, 300000 + id, id % 3 ? 900000 + id / 101 : 0, envio, 0, "Importado"});
    }
}

int Cria(const std::string& base, const std::string& tipo, int n) {
    for (const char* pasta : {"executaveis", "db", "Zip", "Temp", "Relatorios", "Images"})
        fs::create_directories(base + pasta);
    EscreveIni(base, "http://127.0.0.1:1");
    if (!AbreEstacao(base, "Capture")) {
        std::fprintf(stderr, "a estação não abriu em %s\n", base.c_str());
        return 1;
    }
    const auto inicio = Clock::now();
    {
        Transaction t(Estacao().DB);
        if (tipo == "janela")
            PreencheJanela(n);
        else
            PreencheEstacao(base, n);
        t.Commit();
    }
    Estacao().DB.Close();
    std::fprintf(stderr, "%s de %d processos criada em %.1f s\n", tipo.c_str(), n, Segundos(Clock::now() - inicio));
    return 0;
}

// One measured value for the parent: MEDIDA<TAB>name<TAB>value.
void Medida(const std::string& nome, double valor) {
    std::printf("MEDIDA\t%s\t%.6g\n", nome.c_str(), valor);
    std::fflush(stdout);
}

int Limpeza(const std::string& base) {
    if (!AbreEstacao(base, "Muldrane"))
        return 1;
    const int antes = Contagem(Estacao().DB, "select count(*) from CaptureProcs");
    const auto inicio = Clock::now();
    const DbDateTime agora = LocalNow();
    Database& db = Estacao().DB;
    LimpaProtocolosAntigos(Estacao(), db, agora);
    LimpaProcessosComProtocolo(Estacao(), db, agora);
    LimpaProcessosSemProtocolo(Estacao(), db, agora);
    LimpaProcessosCancelados(Estacao(), db, agora);
    const double segundos = Segundos(Clock::now() - inicio);
    const int apagados = antes - Contagem(Estacao().DB, "select count(*) from CaptureProcs");
    if (apagados != 201) {
        std::fprintf(stderr, "a limpeza apagou %d processos, não 201\n", apagados);
        return 1;
    }
    Medida("limpeza", segundos * 1000 / apagados);
    return 0;
}

int Protocolo(const std::string& base) {
    const std::string ini = base + "executaveis/station.ini";
    if (!LoadConfig(ini, Estacao()).Ok())
        return 1;
    HttpGlobalInit();
    const auto inicio = Clock::now();
    const int numero = GeraProtocoloTipo(6, ini, nullptr);
    const double segundos = Segundos(Clock::now() - inicio);
    if (numero <= 0) {
        std::fprintf(stderr, "o recibo não foi emitido; veja %sexecutaveis/trace.log\n", base.c_str());
        return 1;
    }
    Medida("protocolo", segundos * 1000);
    return 0;
}

// Each pass with the fixed work it finds: 100 batches to create, their 100 packages to send, 100 statuses to ask,
// 50 receipt permissions, 100 batches queued again. A pass of a few hundredths of a second is about as long as one
// slow sync of the disk, which would make its figure: the passes that can be set up again (the status the pass
// before leaves, put back by an update outside the measure) run their same work again, to a tenth of a second
// or more each, and the figure is their time per process handled.
int Exportacao(const std::string& base, int n) {
    if (!AbreEstacao(base, "Muldrane"))
        return 1;
    HttpGlobalInit();
    Database& db = Estacao().DB;
    const RelogioLocal relogio;
    rRodadaExportacao rodada(Estacao(), db, relogio, "operador", "senha123");
    const std::string trabalho =
        "CaptureProcId > " + std::to_string(n) + " and CaptureProcId <= " + std::to_string(n + Concluidos);
    struct rPasso {
        const char* nome;
        std::function<bool()> passo;
        std::string feitos;
        int esperados;
        int vezes;
        std::string prepara; // before each time, outside the measure
    };
    const std::string prepara = "update CaptureProcs set Status = ";
    const std::vector<rPasso> passos = {
        {"exportacao_lotes", [&] { return CriaBatchs(rodada, 100); },
         "select count(*) from CaptureProcs where Status = 2 and " + trabalho, Concluidos, 1, ""},
        {"exportacao_envio", [&] { return EnviaImagensLotes(rodada, true); },
         "select count(*) from CaptureProcs where Status = 3 and " + trabalho, Concluidos, 1, ""},
        {"exportacao_status", [&] { return VerificaStatusLotes(rodada); },
         "select count(*) from CaptureProcs where Status in (4, 7) and " + trabalho, Concluidos, 5,
         prepara + "3 where " + trabalho},
        {"exportacao_permissao", [&] { return VerificaConfirmacaoProtocolos(rodada); },
         "select count(*) from CaptureProcs where Status = 4 and ProcId = 2 and " + trabalho, Concluidos / 2, 10,
         prepara + "7 where ProcId = 2 and " + trabalho},
        {"exportacao_fila", [&] { return ReenfileiraLotes(rodada); },
         "select count(*) from CaptureProcs where Status = 4 and " + trabalho, Concluidos, 2,
         prepara + "5 where " + trabalho},
    };
    for (const rPasso& p : passos) {
        double segundos = 0;
        bool feito = true;
        for (int vez = 0; feito && vez < p.vezes; ++vez) {
            if (!p.prepara.empty())
                Executa(db, p.prepara);
            const auto inicio = Clock::now();
            feito = p.passo();
            segundos += Segundos(Clock::now() - inicio);
        }
        const int feitos = Contagem(db, p.feitos);
        if (!feito || feitos != p.esperados) {
            std::fprintf(stderr, "%s: %d de %d processos; veja %sexecutaveis/trace.log\n", p.nome, feitos, p.esperados,
                         base.c_str());
            return 1;
        }
        Medida(p.nome, segundos * 1000 / (p.esperados * p.vezes));
    }
    return 0;
}

long PicoRssKiB() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss;
}

// The status window measured alone: it asks nothing and issues no receipts.
class ServicosSemOperador : public ServicosLotesEnviados {
  public:
    bool Pergunta(const std::string&) override { return false; }
    bool AbreDocumento(const std::string&) override { return false; }
    bool EmiteProtocolos() override { return false; }
    int GeraProtocolo(const std::string&) override { return 0; }
    bool LeitorPdfInstalado() override { return false; }
};

int Janela(int argc, char** argv, const std::string& base) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication aplicacao(argc, argv);
    if (!AbreEstacao(base, "Capture"))
        return 1;
    TDefinicoesCaptura definicoes;
    TPainelIndices painel;
    TControladorCaptura controlador(Estacao(), definicoes, painel);
    ServicosSemOperador servicos;
    TFrmLotesEnviados status(Estacao(), definicoes, controlador, servicos);
    status.show();
    QCoreApplication::processEvents();

    // The longest the event loop went without turning, from the class choice until the widths are in.
    QElapsedTimer relogio;
    qint64 ultimo = 0;
    qint64 maiorEspera = 0;
    QTimer batida;
    batida.setInterval(5);
    QObject::connect(&batida, &QTimer::timeout, [&] {
        const qint64 agora = relogio.elapsed();
        maiorEspera = std::max(maiorEspera, agora - ultimo);
        ultimo = agora;
    });
    QEventLoop espera;
    bool ajustadas = false;
    QObject::connect(&status, &TFrmLotesEnviados::LargurasAjustadas, [&] {
        ajustadas = true;
        espera.quit();
    });
    QTimer::singleShot(120000, &espera, &QEventLoop::quit);

    relogio.start();
    batida.start();
    auto* classes = status.findChild<QComboBox*>(QStringLiteral("ComboBoxSelProcessos"));
    classes->setCurrentIndex(classes->findText(QStringLiteral("Cadastro de Cliente")));
    // Both lists painted with their first rows.
    status.grab();
    const double mostrada = static_cast<double>(relogio.nsecsElapsed()) / 1e9;
    const qint64 bloqueio = relogio.elapsed() - ultimo;
    if (!ajustadas)
        espera.exec();
    const double ajustada = static_cast<double>(relogio.nsecsElapsed()) / 1e9;
    maiorEspera = std::max(maiorEspera, bloqueio);
    if (!ajustadas) {
        std::fprintf(stderr, "as larguras das colunas não chegaram\n");
        return 1;
    }
    Medida("janela_mostra", mostrada);
    Medida("janela_larguras", ajustada);
    Medida("janela_resposta", static_cast<double>(maiorEspera));
    Medida("janela_memoria", static_cast<double>(PicoRssKiB()) / 1024);
    return 0;
}

// Writes the copied station to the disk before a measure. A station's files were written long before its run; a
// copy still in the page cache makes the run's first sync of the database (a checkpoint, the close) write the whole
// file, a cost that grows with the file and does not belong to the work measured, and the packages, the settings and
// the removed previous copy, left to the kernel's writeback, would reach the disk at some moment of some measure and
// hold its syncs.
bool GravaNoDisco(const std::string& pasta) {
    const int fd = open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool gravado = syncfs(fd) == 0;
    close(fd);
    return gravado;
}

// Runs a measuring child on a fresh copy of the station, on that processor (-1: any); its MEDIDA values are added to
// medidas. False when it failed.
bool Mede(const std::string& programa, const std::string& modelo, const std::string& copia, const std::string& url,
          const std::vector<std::string>& argumentos, std::map<std::string, std::vector<double>>& medidas,
          int processador) {
    fs::remove_all(copia);
    fs::copy(modelo, copia, fs::copy_options::recursive);
    EscreveIni(copia, url);
    if (!GravaNoDisco(copia))
        return false;
    const std::string saida = copia + "medidas.txt";
    std::vector<std::string> args = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > \"" + saida + "\"", programa};
    args.insert(args.end(), argumentos.begin(), argumentos.end());
    bench::rTempos tempos;
    if (!bench::Executa(args, tempos, false, 0, processador))
        return false;
    std::ifstream linhas(saida);
    std::string rotulo, nome;
    double valor = 0;
    while (linhas >> rotulo >> nome >> valor)
        if (rotulo == "MEDIDA")
            medidas[nome].push_back(valor);
    return true;
}

// A round of a size against the reference size, from measures taken in pairs: the i-th of each was run one right
// after the other, so that the disk's syncs, which wander from one measure to the next by more than the sizes
// differ, slowed both alike. Two medians taken apart would throw the pairing away, and a round would swing with
// whichever size a slow disk caught more often.
void ImprimeRodadaPareada(const std::string& id, const std::vector<double>& medidas,
                          const std::vector<double>& referencias) {
    const bench::rParDeExecucoes par = bench::ParMediano(medidas, referencias);
    bench::ImprimeRodada(id, par.Medida, par.Referencia);
}

} // namespace

int main(int argc, char** argv) {
    RetemMemoriaLiberada(); // as the station's program does
    if (argc == 5 && std::string(argv[1]) == "--cria")
        return Cria(argv[2], argv[3], std::atoi(argv[4]));
    if (argc == 3 && std::string(argv[1]) == "--limpeza")
        return Limpeza(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--protocolo")
        return Protocolo(argv[2]);
    if (argc == 4 && std::string(argv[1]) == "--exportacao")
        return Exportacao(argv[2], std::atoi(argv[3]));
    if (argc == 3 && std::string(argv[1]) == "--janela")
        return Janela(argc, argv, argv[2]);

    const int rodadas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int vezes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    const bool temporaria = argc < 3 || std::string(argv[2]) == "-";
    std::string pasta = temporaria ? (fs::temp_directory_path() / "escala-bench-XXXXXX").string() : argv[2];
    if (temporaria && !mkdtemp(pasta.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    pasta += "/";
    const std::string programa = fs::read_symlink("/proc/self/exe").string();
    for (int n : Tamanhos)
        for (const char* tipo : {"estacao", "janela"}) {
            const std::string modelo = pasta + tipo + "-" + std::to_string(n) + "/";
            bench::rTempos tempos;
            if (!fs::exists(modelo + "db/" + Database::FileName) &&
                !bench::Executa({programa, "--cria", modelo, tipo, std::to_string(n)}, tempos))
                return 1;
        }

    const char* const PorItem[] = {"limpeza",          "protocolo",         "exportacao_lotes",
                                   "exportacao_envio", "exportacao_status", "exportacao_permissao",
                                   "exportacao_fila"};
    const std::map<std::string, std::string> Descricao = {{"limpeza", "limpeza, por processo apagado"},
                                                          {"protocolo", "recibo de 101 processos (GeraProtocolo)"},
                                                          {"exportacao_lotes", "criação de lotes, por lote"},
                                                          {"exportacao_envio", "envio de pacotes de 20 KB, por pacote"},
                                                          {"exportacao_status", "consulta de status, por processo"},
                                                          {"exportacao_permissao", "permissão de recibo, por processo"},
                                                          {"exportacao_fila", "reenfileiramento, por processo"}};
    for (const char* id : PorItem)
        for (int n : {Tamanhos[1], Tamanhos[2]})
            bench::ImprimePar(std::string(id) + "_" + std::to_string(n / 1000) + "k",
                              Descricao.at(id) + ", " + std::to_string(n) + " processos guardados",
                              std::to_string(Tamanhos[0]) + " processos guardados", "razão <= 1.5", "ms");
    const std::string janela = ", " + std::to_string(Tamanhos[2]) + " + " + std::to_string(Tamanhos[2]) + " processos";
    bench::ImprimePar("janela_mostra", "janela de status: as duas listas mostradas" + janela, "-", "valor < 1", "s");
    bench::ImprimePar("janela_larguras", "janela de status: larguras de todas as linhas" + janela, "-", "-", "s");
    bench::ImprimePar("janela_resposta", "janela de status: maior espera do laço de eventos" + janela, "-",
                      "valor < 250", "ms");
    bench::ImprimePar("janela_memoria", "janela de status: pico de memória" + janela, "-", "valor < 150", "MB");

    // A round measures every size `vezes` times, the sizes interleaved and the one that goes first changing, so that
    // a burst of the machine's load touches them alike; the window once. The sizes of one kind of measure, and the
    // server they talk to, run on one processor, the one this program was given just before, as they are compared
    // with each other; the window wherever the scheduler puts it.
    const bool feito = bench::ExecutaRodadas(rodadas, [&](bool invertida, bool imprime) {
        bench::ServidorFilho servidor;
        if (!servidor.Inicia()) {
            std::fprintf(stderr, "servidor de teste não iniciou\n");
            return false;
        }
        std::map<int, std::map<std::string, std::vector<double>>> medidas;
        const std::string copia = pasta + "medida/";
        // The warm-up only has to warm the caches: one measure of each size. Each kind of measure takes the sizes
        // in a row, the reference in the middle, so that it lies next in time to both measures it is compared with.
        for (int vez = 0; vez < (imprime ? vezes : 1); ++vez) {
            std::vector<int> ordem = {Tamanhos[1], Tamanhos[0], Tamanhos[2]};
            if (invertida != (vez % 2 == 1))
                std::reverse(ordem.begin(), ordem.end());
            for (const char* modo : {"--limpeza", "--protocolo", "--exportacao"}) {
                const int processador = bench::ProcessadorAtual();
                if (!servidor.FixaProcessador(processador)) {
                    std::fprintf(stderr, "o servidor de teste não ficou no processador %d\n", processador);
                    return false;
                }
                for (int n : ordem) {
                    const std::string modelo = pasta + "estacao-" + std::to_string(n) + "/";
                    std::vector<std::string> argumentos = {modo, copia};
                    if (std::string(modo) == "--exportacao")
                        argumentos.push_back(std::to_string(n));
                    if (!Mede(programa, modelo, copia, servidor.BaseUrl(), argumentos, medidas[n], processador)) {
                        std::fprintf(stderr, "a medida %s de %d processos falhou (%s)\n", modo, n, copia.c_str());
                        return false;
                    }
                }
            }
        }
        const std::string modeloJanela = pasta + "janela-" + std::to_string(Tamanhos[2]) + "/";
        if (!Mede(programa, modeloJanela, copia, servidor.BaseUrl(), {"--janela", copia}, medidas[0], -1)) {
            std::fprintf(stderr, "a medida da janela de status falhou\n");
            return false;
        }
        if (!imprime)
            return true;
        for (const char* id : PorItem)
            for (int n : {Tamanhos[1], Tamanhos[2]})
                ImprimeRodadaPareada(std::string(id) + "_" + std::to_string(n / 1000) + "k", medidas[n][id],
                                     medidas[Tamanhos[0]][id]);
        for (const char* id : {"janela_mostra", "janela_larguras", "janela_resposta", "janela_memoria"})
            bench::ImprimeRodada(id, bench::Mediana(medidas[0][id]));
        return true;
    });
    fs::remove_all(pasta + "medida/");
    if (temporaria)
        fs::remove_all(pasta);
    return feito ? 0 : 1;
}
