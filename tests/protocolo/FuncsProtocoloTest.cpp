// The receipt issue over a real station database and the loopback capture server: which processes a receipt
// takes, what the server's answer does, what is printed, and that a failure after numbering leaves nothing behind.
#include "EmissaoTestSupport.h"
#include "foundation/UUtils.h"
#include "protocolo/UFuncsProtocolo.h"
#include "protocolo/USessaoProtocolo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using Marcas = std::vector<std::pair<int, int>>;

// The trace messages from the first that begins with inicio up to the one before the first that begins with fim.
std::vector<std::string> TrechoTrace(const TestStation& estacao, const std::string& inicio, const std::string& fim) {
    // Collects the messages strictly between the two markers: the message that starts the section
    // is not kept, because the first branch swallows it, and if no message begins with fim the
    // section runs to the end of the trace. If no message begins with inicio, the result is empty.
    std::vector<std::string> trecho;
    bool dentro = false;
    for (const std::string& m : estacao.TraceMessages()) {
        // rfind with position 0 can only match at the start, so this is a prefix test. After the
        // start is found, later messages that also begin with inicio are kept like any other.
        if (!dentro && m.rfind(inicio, 0) == 0)
            dentro = true;
        else if (dentro && m.rfind(fim, 0) == 0)
            break;
        else if (dentro)
            trecho.push_back(m);
    }
    return trecho;
}

// Exact match against NoTrace(linha), whereas TemLinhaComecando tests a raw prefix. The two
// helpers therefore accept different spellings of the same expected text.
bool TemLinha(const TestStation& estacao, const std::string& linha) {
    // The trace is held once in m so that begin() and end() come from the same sequence.
    const auto m = estacao.TraceMessages();
    return std::find(m.begin(), m.end(), NoTrace(linha)) != m.end();
}

bool TemLinhaComecando(const TestStation& estacao, const std::string& inicio) {
    const auto m = estacao.TraceMessages();
    return std::any_of(m.begin(), m.end(), [&inicio](const std::string& l) { return l.rfind(inicio, 0) == 0; });
}

// Each case builds one class and one process, so the class flags (protocolo, confirma, ativa) and
// the process fields (status, protocoloId) bear only on that process. padrao and naImportacao
// state whether the process is expected with ProtocoloNaImportacao 0 or 1.
TEST(SelecaoProtocolo, TakesProcessesWhoseBatchTheServerHasOrHasImported) {
    struct Caso {
        int protocolo, ativa, protocoloId, status, confirma;
        bool padrao, naImportacao;
    };
    // Read from the table: status 2, 3, 5, 7 and 8 are taken only by default and only when
    // confirma is 0. Status 4 is taken in both modes, even with confirma 1. Status 1, protocolo 0,
    // ativa 0, or a process that already has protocolo id 5, is never taken.
    const Caso casos[] = {
        {1, 1, 0, 2, 0, true, false},  {1, 1, 0, 3, 0, true, false},  {1, 1, 0, 5, 0, true, false},
        {1, 1, 0, 7, 0, true, false},  {1, 1, 0, 8, 0, true, false},  {1, 1, 0, 4, 0, true, true},
        {1, 1, 0, 1, 0, false, false}, {1, 1, 0, 2, 1, false, false}, {1, 1, 0, 7, 1, false, false},
        {1, 1, 0, 4, 1, true, true},   {0, 1, 0, 4, 0, false, false}, {1, 0, 0, 4, 0, false, false},
        {1, 1, 5, 4, 0, false, false},
    };
    EstacaoEmissao e;
    std::vector<int> padrao, naImportacao;
    for (int i = 0; i < static_cast<int>(std::size(casos)); ++i) {
        const Caso& c = casos[i];
        // Class id 100+i and process id 1000+i; the name "Classe NN" keeps the classes in case
        // order when they are sorted by name.
        EstacaoEmissao::Classe(e.Db(), 100 + i, "Classe " + ZeroPad(i, 2), c.protocolo, c.confirma, c.ativa);
        // Processes are given batch 0 here, yet the expected batch list below is 900000 plus each
        // process id.
        EstacaoEmissao::Processo(e.Db(), 1000 + i, 100 + i, c.status, 0, c.protocoloId);
        if (c.padrao)
            padrao.push_back(1000 + i);
        if (c.naImportacao)
            naImportacao.push_back(1000 + i);
    }
    // Both passes read the same rows, so the first selection must not mark any process. Otherwise
    // the second pass would find nothing left.
    for (int configuracao : {0, 1}) {
        SessaoProtocolo sessao(nullptr);
        e.Prepara(sessao);
        sessao.Config.ProtocoloNaImportacao = configuracao;
        AProcessosProtocolo processos;
        std::string lotes;
        // Fills the rows and a comma-separated list of their batch ids. For configuration 0 the
        // ids expected are 1000 to 1005 and 1009, giving "901000,...,901005,901009".
        PegaProcessosProtocolo(sessao, processos, lotes);
        std::vector<int> escolhidos;
        std::string esperados;
        for (const rDadoProtocolo& p : processos)
            escolhidos.push_back(p.CaptureProcId);
        for (int id : configuracao ? naImportacao : padrao)
            esperados += (esperados.empty() ? "" : ",") + std::to_string(900000 + id);
        // Vector equality also checks order: the rows must come back in ascending id order,
        // matching the order of insertion.
        EXPECT_EQ(escolhidos, configuracao ? naImportacao : padrao) << "ProtocoloNaImportacao=" << configuracao;
        EXPECT_EQ(lotes, esperados);
    }
}

// The batch 5000000001 is larger than 2^32, so it survives only if LoteId and the batch list keep
// 64-bit values. ProcId is the class 10 the helper assigns.
TEST(SelecaoProtocolo, RowCarriesTheWholeBatchIdAndTheCaptureDate) {
    EstacaoEmissao e;
    EstacaoEmissao::Processo(e.Db(), 1, 10, 4, 5000000001LL);
    SessaoProtocolo sessao(nullptr);
    e.Prepara(sessao);
    AProcessosProtocolo processos;
    std::string lotes;
    ASSERT_TRUE(PegaProcessosProtocolo(sessao, processos, lotes));
    EXPECT_EQ(processos[0].LoteId, 5000000001LL);
    EXPECT_EQ(processos[0].ProcId, 10);
    EXPECT_EQ(processos[0].DataCaptura, "07/03/2024");
    EXPECT_EQ(lotes, "5000000001");
}

// Ids 1 to 75 sit in class 10 and ids 76 to 150 in class 11. The first receipt holds 101 rows: the
// 75 of class 11 followed by ids 1 to 26. The second receipt holds the remaining 49.
TEST(EmissaoProtocolo, OneHundredFiftyWaitingGiveOneHundredOneThenFortyNine) {
    EstacaoEmissao e;
    // "Apólices" comes before "Contratos": its processes, though numbered later, go first.
    EstacaoEmissao::Classe(e.Db(), 11, "Apólices");
    // Gives class 11 field 1, so that NUMESTOQUE values can be stored under that class.
    EstacaoEmissao::Campo(e.Db(), 11, 1, "");
    for (int id = 1; id <= 150; ++id) {
        const int classe = id <= 75 ? 10 : 11;
        EstacaoEmissao::Processo(e.Db(), id, classe);
        EstacaoEmissao::Valor(e.Db(), id, 1, "NUMESTOQUE", "E" + std::to_string(id), classe);
    }
    // The server hands out 42 and then 43 to the next two issues.
    e.ProximoProtocolo(42);
    CaixasDeTeste caixas;

    EXPECT_EQ(GeraProtocoloTipo(6, e.estacao->Ini(), &caixas), 42);
    std::vector<int> primeiro;
    for (int id = 76; id <= 150; ++id)
        primeiro.push_back(id);
    for (int id = 1; id <= 26; ++id)
        primeiro.push_back(id);
    std::string lotes;
    for (int id : primeiro)
        lotes += (lotes.empty() ? "" : ",") + std::to_string(900000 + id);
    // Only the first issue has run at this point, so exactly one request is expected. Its body
    // must carry the 101 batch ids, in the order printed, as one element's text.
    const auto pedidos = e.servidor.Requests("NewDeliveryProtocol");
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_NE(pedidos[0].Body.find(">" + lotes + "<"), std::string::npos);

    EXPECT_EQ(GeraProtocoloTipo(6, e.estacao->Ini(), &caixas), 43);
    // Once every process is marked, a third issue finds nothing: it returns -1 and shows a single
    // message box.
    EXPECT_EQ(GeraProtocoloTipo(6, e.estacao->Ini(), &caixas), -1);
    EXPECT_EQ(caixas.mensagens, std::vector<std::string>{"Não há Processos para Gerar protocolo"});

    for (const auto& [id, protocolo] : EstacaoEmissao::Marcas(e.Db())) {
        const bool noPrimeiro = std::find(primeiro.begin(), primeiro.end(), id) != primeiro.end();
        EXPECT_EQ(protocolo, noPrimeiro ? 42 : 43) << id;
    }
    EXPECT_EQ(EstacaoEmissao::Protocolos(e.Db()), (std::vector<int>{42, 43}));
    // The file name pads the number to seven digits, so 42 becomes Protocolo0000042.pdf.
    EXPECT_EQ(e.ArquivosRelatorios(), (std::vector<std::string>{"Protocolo0000042.pdf", "Protocolo0000043.pdf"}));
    // One "Página:" per page: 101 rows take 3 pages and 49 rows take 2.
    EXPECT_EQ(Conta(TextoPdf(e.Arquivo(42)), "Página:"), 3);
    EXPECT_EQ(Conta(TextoPdf(e.Arquivo(43)), "Página:"), 2);
}

TEST(EmissaoProtocolo, ReceiptPrintsTheRowsWithTheirValues) {
    EstacaoEmissao e;
    // A document definition so that the code CS stored under DOCSOBRIGAPF prints as "Contrato
    // Social".
    ExecutaSql(e.Db(), "insert into DocDef (Ativo, DocId, DocName, CODE) values (1, 1, 'Contrato Social', 'CS')");
    for (int id = 1; id <= 91; ++id) {
        EstacaoEmissao::Processo(e.Db(), id);
        EstacaoEmissao::Valor(e.Db(), id, 1, "NUMESTOQUE", "E" + std::to_string(id));
    }
    EstacaoEmissao::Valor(e.Db(), 1, 2, "NUMPLACA", "ABC1D23");
    EstacaoEmissao::Valor(e.Db(), 1, 3, "DOCSOBRIGAPF", "CS");
    // A bare CNPJ stored under DOCSOBRIGAPJ prints formatted. It shares a cell with the
    // DOCSOBRIGAPF value, so the extracted words join as "Contrato Social12.345.678/0001-95".
    EstacaoEmissao::Valor(e.Db(), 1, 4, "DOCSOBRIGAPJ", "12345678000195");
    e.ProximoProtocolo(123);
    CaixasDeTeste caixas;
    ASSERT_EQ(GeraProtocoloTipo(6, e.estacao->Ini(), &caixas), 123);
    EXPECT_TRUE(caixas.mensagens.empty());

    const std::string arquivo = e.Arquivo(123);
    EXPECT_GE(PaginasPdf(arquivo), 3);
    const std::string texto = TextoPdf(arquivo);
    // The receipt number appears once per page header: 3 pages give 3 occurrences.
    EXPECT_EQ(Conta(texto, "0000123"), 3);
    EXPECT_EQ(Conta(texto, "Página:"), 3);
    // Region and counter text in the header come from the station the test support builds.
    EXPECT_NE(texto.find("Regional Sul"), std::string::npos);
    EXPECT_NE(texto.find("7 - Balcão 2"), std::string::npos);
    const std::vector<PalavraPdf> palavras = PalavrasPdf(arquivo);
    EXPECT_EQ(Textos(LeLinha(palavras, "001", {20, 50, 70, 70, 70, 270})),
              (std::vector<std::string>{"001", "07/03/2024", "Contratos", "E1", "ABC1D23",
                                        "Contrato Social12.345.678/0001-95"}));
    std::vector<std::string> sequencia;
    // Keeps only three-digit words that lie within x 23 to 43, where the sequence numbers print.
    // The 91 rows must be numbered 001 to 091 without gaps across pages.
    for (const PalavraPdf& p : palavras)
        if (p.XMin >= 23 && p.XMax <= 43 && std::regex_match(p.Texto, std::regex("\\d{3}")))
            sequencia.push_back(p.Texto);
    ASSERT_EQ(sequencia.size(), 91u);
    // The number also gives its position: "045" must be the 45th entry, at index 44.
    for (const char* linha : {"001", "045", "046", "091"})
        EXPECT_EQ(sequencia[static_cast<size_t>(std::stoi(linha) - 1)], linha);
    EXPECT_EQ(e.ArquivosRelatorios(), std::vector<std::string>{"Protocolo0000123.pdf"});

    // The whole trace, in order, for a successful issue. Nothing may be traced after the processes
    // are updated.
    const std::vector<std::string> esperadas = {"Inicia Protocolo - Versão:" + e.estacao->Estacao().VersaoPrograma,
                                                "Entrando em PegaProtocolo",
                                                "Entrando em PegaProcessosProtocolo",
                                                "Pegando Processos para Protocolo",
                                                "Entrando em PegaIdProtocolo",
                                                "Criado Protocolo 123",
                                                "Protocolo: 123 Criado",
                                                "Atualizando Processos do Protocolo"};
    EXPECT_EQ(e.estacao->TraceMessages(), esperadas);
}

// A reply of "0" returns 0, while other failures return -1. 2147483653 is just above the int32
// maximum, so it is refused with its own message. A SOAP fault shows a box that begins with the
// program version and carries the fault text, while the trace records number 0.
TEST(EmissaoProtocolo, ServerAnswersWithoutAUsableNumberWriteNothing) {
    struct Caso {
        ScriptedReply resposta;
        int32_t resultado;
        std::string mensagem;
        std::string trace;
    };
    // Prefix of the fault box; the fault text follows it and is checked separately.
    const std::string versao = std::string("V.") + VERSAO_PROGRAMA + " - Id:7\r Falha ao Gerar Protocolo\rErro: ";
    const Caso casos[] = {
        {ScriptedReply::Result("0"), 0, "Falha ao gerar protocolo - Retorno:0", "Criado Protocolo 0"},
        {ScriptedReply::Result("-5"), -1, "Falha ao gerar protocolo - Retorno:-5", "Criado Protocolo -5"},
        {ScriptedReply::Result("2147483653"), -1,
         "Falha ao gerar protocolo - Retorno:2147483653 - número acima de 2147483647, protocolo não gerado",
         "Criado Protocolo 2147483653"},
        {ScriptedReply::SoapFault("Estação bloqueada"), -1, versao, "Criado Protocolo 0"},
    };
    // Each case gets a fresh station, so no mark or file from a previous case can satisfy the
    // checks.
    for (const Caso& c : casos) {
        EstacaoEmissao e;
        EstacaoEmissao::Processo(e.Db(), 1);
        EstacaoEmissao::Valor(e.Db(), 1, 1, "NUMESTOQUE", "E1");
        e.servidor.Script("NewDeliveryProtocol", c.resposta);
        CaixasDeTeste caixas;
        EXPECT_EQ(GeraProtocoloTipo(6, e.estacao->Ini(), &caixas), c.resultado) << c.mensagem;
        ASSERT_EQ(caixas.mensagens.size(), 1u) << c.mensagem;
        // Only the start is compared, since the box may carry more text after it.
        EXPECT_EQ(caixas.mensagens[0].substr(0, c.mensagem.size()), c.mensagem);
        EXPECT_TRUE(TemLinha(*e.estacao, c.trace)) << c.trace;
        // For numeric replies the box text is also traced word for word; for the fault case the
        // box must contain the server's fault text.
        if (c.resultado == 0 || c.mensagem.find("Retorno:") != std::string::npos) {
            EXPECT_TRUE(TemLinha(*e.estacao, c.mensagem));
        } else {
            EXPECT_NE(caixas.mensagens[0].find("Estação bloqueada"), std::string::npos);
        }
        // The one process keeps protocolo id 0, no receipt row exists and no file is written. The
        // update step is never reached.
        EXPECT_EQ(EstacaoEmissao::Marcas(e.Db()), (Marcas{{1, 0}})) << c.mensagem;
        EXPECT_TRUE(EstacaoEmissao::Protocolos(e.Db()).empty()) << c.mensagem;
        EXPECT_TRUE(e.ArquivosRelatorios().empty()) << c.mensagem;
        EXPECT_FALSE(TemLinha(*e.estacao, "Atualizando Processos do Protocolo"));
    }
}

// Each case fails only after the number 42 is obtained. The box and the trace both carry the
// number and the error, the trace joining them with " - " instead of carriage returns. All marks,
// the Protocolos table and the reports folder must end as they began.
TEST(EmissaoProtocolo, FailureAfterNumberingLeavesTablesAndReportsFolderAsTheyWere) {
    struct Caso {
        const char* nome;
        std::function<void(EstacaoEmissao&)> prepara;
        std::string erro;
        std::vector<std::string> arquivos;
    };
    const Caso casos[] = {
        {"receipt file already there",
         [](EstacaoEmissao& e) { WriteFileBytes(e.Arquivo(42), "recibo anterior"); },
         "Já existe o arquivo de protocolo ",
         {"Protocolo0000042.pdf"}},
        {"second mark refused",
         [](EstacaoEmissao& e) {
             // Refuses the update of process 2 alone. Process 1 is marked first, so its mark must
             // be undone too for all three to read 0.
             ExecutaSql(e.Db(), "create trigger recusa before update of ProtocoloId on CaptureProcs when "
                                "new.CaptureProcId = 2 begin select raise(abort, 'marca recusada'); end");
         },
         "marca recusada",
         {}},
        {"receipt row refused",
         [](EstacaoEmissao& e) {
             // Every mark succeeds here, and the receipt row's insert is what fails; the marks
             // must still be rolled back.
             ExecutaSql(e.Db(), "create trigger recusa before insert on Protocolos begin select "
                                "raise(abort, 'protocolo recusado'); end");
         },
         "protocolo recusado",
         {}},
        {"receipts folder missing",
         [](EstacaoEmissao& e) { std::filesystem::remove_all(e.Relatorios()); },
         "Não foi possível criar o arquivo ",
         {}},
    };
    for (const Caso& c : casos) {
        EstacaoEmissao e;
        for (int id : {1, 2, 3}) {
            EstacaoEmissao::Processo(e.Db(), id);
            EstacaoEmissao::Valor(e.Db(), id, 1, "NUMESTOQUE", "E" + std::to_string(id));
        }
        e.ProximoProtocolo(42);
        // Runs after the rows and the next number are set, so each fault hits a fully prepared
        // issue.
        c.prepara(e);
        CaixasDeTeste caixas;
        EXPECT_EQ(GeraProtocoloTipo(6, e.estacao->Ini(), &caixas), -1) << c.nome;
        ASSERT_EQ(caixas.mensagens.size(), 1u) << c.nome;
        const std::string inicio = "Falha ao gerar protocolo\rProtocolo: 42\rErro: " + c.erro;
        EXPECT_EQ(caixas.mensagens[0].substr(0, inicio.size()), inicio) << c.nome;
        EXPECT_TRUE(TemLinhaComecando(*e.estacao, "Falha ao gerar protocolo - Protocolo: 42 - Erro: " + c.erro))
            << c.nome;
        EXPECT_EQ(EstacaoEmissao::Marcas(e.Db()), (Marcas{{1, 0}, {2, 0}, {3, 0}})) << c.nome;
        EXPECT_TRUE(EstacaoEmissao::Protocolos(e.Db()).empty()) << c.nome;
        if (std::filesystem::exists(e.Relatorios())) {
            EXPECT_EQ(e.ArquivosRelatorios(), c.arquivos) << c.nome;
        }
        if (!c.arquivos.empty()) {
            // A receipt file that was already there is neither overwritten nor deleted.
            EXPECT_EQ(ReadFileBytes(e.Arquivo(42)), "recibo anterior");
        }
    }
}

// Another program (the export run) holds the write lock past the station's busy time-out.
TEST(EmissaoProtocolo, BusyDatabaseAfterNumberingLeavesNothingBehind) {
    // The second argument passes a busy time-out to the station database, so the issue gives up
    // instead of waiting for the lock.
    EstacaoEmissao e("", "\"BUSY TIMEOUT=300\"");
    EstacaoEmissao::Processo(e.Db(), 1);
    e.ProximoProtocolo(42);
    Database outroPrograma;
    outroPrograma.SetParams({"PATH=" + e.estacao->DbDir()});
    // A transaction open on a second connection to the same database directory holds the lock
    // while the issue runs.
    Transaction trava(outroPrograma);
    CaixasDeTeste caixas;
    EXPECT_EQ(GeraProtocoloTipo(6, e.estacao->Ini(), &caixas), -1);
    ASSERT_EQ(caixas.mensagens.size(), 1u);
    // The exact SQLite text for a lock held past the time-out, after the number 42 was obtained.
    EXPECT_EQ(caixas.mensagens[0], "Falha ao gerar protocolo\rProtocolo: 42\rErro: database is locked");
    EXPECT_TRUE(e.ArquivosRelatorios().empty());
    // The lock is released before the tables are read back, so the checks are not blocked
    // themselves.
    trava.Commit();
    EXPECT_EQ(EstacaoEmissao::Marcas(e.Db()), (Marcas{{1, 0}}));
    EXPECT_TRUE(EstacaoEmissao::Protocolos(e.Db()).empty());
}

// A table that cannot be read is no "nothing to receipt": the operator sees the failure.
TEST(EmissaoProtocolo, SelectionFailureIsShownAsSuch) {
    EstacaoEmissao e;
    EstacaoEmissao::Processo(e.Db(), 1);
    // Renaming ProcDef makes the selection query fail. The box must say so and name the table,
    // rather than reporting that there is nothing to receipt.
    ExecutaSql(e.Db(), "alter table ProcDef rename to ProcDefAntiga");
    CaixasDeTeste caixas;
    EXPECT_EQ(GeraProtocoloTipo(6, e.estacao->Ini(), &caixas), -1);
    ASSERT_EQ(caixas.mensagens.size(), 1u);
    EXPECT_EQ(caixas.mensagens[0].rfind("Falha ao receber ID do Protocolo\rErro: ", 0), 0u) << caixas.mensagens[0];
    EXPECT_NE(caixas.mensagens[0].find("ProcDef"), std::string::npos);
    // The failure stops the issue before any request reaches the server.
    EXPECT_TRUE(e.servidor.Requests().empty());
}

TEST(EmissaoProtocolo, MissingConfigurationStopsBeforeTheServer) {
    EstacaoEmissao e;
    EstacaoEmissao::Processo(e.Db(), 1);
    CaixasDeTeste caixas;
    // A path next to the station file that is never created.
    const std::string ausente = e.estacao->Base() + "outra.ini";
    EXPECT_EQ(GeraProtocoloTipo(6, ausente, &caixas), -1);
    // The missing file is named in the box, and nothing is sent to the server.
    EXPECT_EQ(caixas.mensagens, std::vector<std::string>{"Falha carregando dados do INI Não encontrado " + ausente});
    EXPECT_TRUE(e.servidor.Requests().empty());
}

TEST(EmissaoProtocolo, ProxyIsTracedWithoutItsPassword) {
    EstacaoEmissao e;
    // A second capture server acts as the proxy. It requires these credentials and answers with
    // receipt 77, so a result of 77 proves the request went through it.
    CaptureTestServer proxy;
    ASSERT_TRUE(proxy.Start());
    proxy.RequireProxyAuthorization("usuarioproxy", "s3nh@proxy");
    proxy.EditData([](CaptureData& d) { d.NextReceipt = 77; });
    const std::string endereco = "127.0.0.1:" + std::to_string(proxy.Port());
    e.Grava("Proxy", "ProxyNeed", "1");
    e.Grava("Proxy", "Server", endereco);
    e.Grava("Proxy", "User", "usuarioproxy");
    e.Grava("Proxy", "PassWord", "s3nh@proxy");
    // The .invalid domain never resolves, so the web service can only be reached through the
    // proxy.
    e.Grava("WebService", "URL", "http://capture.invalid/ZRWSCapture/ZRWSCapture.asmx");
    EstacaoEmissao::Processo(e.Db(), 1);
    CaixasDeTeste caixas;
    EXPECT_EQ(GeraProtocoloTipo(6, e.estacao->Ini(), &caixas), 77);
    std::vector<std::string> linhas = TrechoTrace(*e.estacao, "Entrando em PegaIdProtocolo", "Criado Protocolo");
    // Trims to at most three lines without padding when there are fewer, so a short trace fails
    // the comparison as a short list.
    linhas.resize(std::min<size_t>(linhas.size(), 3));
    EXPECT_EQ(linhas, (std::vector<std::string>{"Gerar Protocolo: usando Proxy", "Proxy Server: " + endereco,
                                                "Proxy User: usuarioproxy"}));
    // The password must appear nowhere in the trace, not only in the three proxy lines.
    EXPECT_EQ(e.estacao->TraceText().find("s3nh@proxy"), std::string::npos);
}

TEST(DadosProtocolo, RowsGetTheirClassNameAndValuesEvenWhenNoneAreSaved) {
    EstacaoEmissao e;
    // Class 12 is created active and set to need a receipt, with the extra "XX" argument. Its rows
    // still get no class name below.
    EstacaoEmissao::Classe(e.Db(), 12, "Classe de outro tipo", 1, 0, 1, "XX");
    EstacaoEmissao::Processo(e.Db(), 1);
    EstacaoEmissao::Valor(e.Db(), 1, 2, "NUMPLACA", "ABC1D23");
    EstacaoEmissao::Processo(e.Db(), 2);
    EstacaoEmissao::Processo(e.Db(), 3, 12);
    EstacaoEmissao::Valor(e.Db(), 3, 1, "NUMESTOQUE", "E3", 12);
    // The codes are listed in the order in which each row's Valores will hold them.
    AProtIndices codigos{{"NUMESTOQUE", {}, {}}, {"NUMPLACA", {}, {}}};
    PegaDadosIndices(e.Db(), codigos);
    EXPECT_EQ(codigos[0].IndexName, "Campo NUMESTOQUE");
    EXPECT_EQ(codigos[1].Type, "TX");

    // Rows are built by hand so that population is tested apart from selection. Ids 1 and 2 use
    // class 10 and id 3 uses class 12.
    AProcessosProtocolo processos(3);
    for (int i = 0; i < 3; ++i) {
        processos[static_cast<size_t>(i)].CaptureProcId = i + 1;
        processos[static_cast<size_t>(i)].ProcId = i < 2 ? 10 : 12;
    }
    SessaoProtocolo sessao(nullptr);
    e.Prepara(sessao);
    ASSERT_TRUE(PopulaDadosProcessosProtocolo(sessao, processos, codigos));
    EXPECT_EQ(processos[0].NomeClasse, "Contratos");
    EXPECT_EQ(processos[0].Valores, (std::vector<std::string>{"", "ABC1D23"}));
    EXPECT_EQ(processos[1].NomeClasse, "Contratos");
    // A process with no saved values still gets one empty value per code. It also leaves a trace
    // naming the process, its class and the three attempts made.
    EXPECT_EQ(processos[1].Valores, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(processos[2].NomeClasse, "");
    // Class 12 defines no NUMESTOQUE field: its saved value is not one of the class's.
    EXPECT_EQ(processos[2].Valores, (std::vector<std::string>{"", ""}));
    // The row still holds one index per code even though neither value is printed.
    EXPECT_EQ(processos[2].Indices.size(), 2u);
    EXPECT_TRUE(TemLinha(*e.estacao, "Não foi possivel encontrar indices para o CaptureProcId:2 ClassId:10 "
                                     "Tentativas de Recuperar:3"));
}

TEST(DadosProtocolo, PrintableValueFollowsTheFieldsFormatAndType) {
    EstacaoEmissao e;
    ExecutaSql(e.Db(), "insert into DocDef (Ativo, DocId, DocName, CODE) values (1, 1, 'Contrato Social', 'CS'), "
                       "(0, 2, 'Definição antiga', 'RG')");
    struct Caso {
        std::string valor, formato, tipo, esperado;
    };
    // Only the exact format names CPF, CNPJ and CPFCNPJ reformat, and only when the digit count
    // fits: ten digits for CPF stay as typed. "CPF|OBRIGATORIO" is left raw. DOCTYPE maps a stored
    // code to its document name, inactive definitions included.
    const Caso casos[] = {
        {"2024-03-07", "", "DT", "07/03/2024"},
        {"12345678909", "CPF", "TX", "123.456.789-09"},
        {"12345678000195", "CNPJ", "TX", "12.345.678/0001-95"},
        {"12345678000195", "CPFCNPJ", "TX", "12.345.678/0001-95"},
        {"1234567890", "CPF", "TX", "1234567890"},
        {"12345678909", "CPF|OBRIGATORIO", "TX", "12345678909"},
        {"CS", "DOCTYPE", "TX", "Contrato Social"},
        // A definition the server no longer sends still names what was stored under it.
        {"RG", "DOCTYPE", "TX", "Definição antiga"},
        {"XX", "LISTA DOCTYPE", "TX", ""},
    };
    for (const Caso& c : casos) {
        rIndice gravado;
        gravado.IndexCode = "CAMPO";
        gravado.IndexValue = c.valor;
        gravado.FormatType = c.formato;
        // Starts non-empty to show that the output is overwritten even when the result is empty.
        std::string valor = "anterior";
        EXPECT_TRUE(PegaValorIndice(e.Db(), {gravado}, "CAMPO", valor, c.tipo));
        EXPECT_EQ(valor, c.esperado) << c.valor << " " << c.formato;
    }
    std::string valor;
    // An empty index list is still a success and yields an empty value.
    EXPECT_TRUE(PegaValorIndice(e.Db(), {}, "CAMPO", valor, "DT"));
    EXPECT_EQ(valor, "");
}

// Definitions the server no longer sends still print the values stored under them: a date field day/month/year
// and a document by its name.
TEST(DadosProtocolo, DeactivatedDefinitionsPrintTheirValuesAsBefore) {
    EstacaoEmissao e;
    // NUMPLACA is turned into an inactive date field. Its stored "2024-03-05" must print as
    // 05/03/2024, and the lookup must still find its definition.
    ExecutaSql(e.Db(), "update IndexDef set Type = 'DT', Ativo = 0 where CODE = 'NUMPLACA'");
    ExecutaSql(e.Db(), "insert into DocDef (Ativo, DocId, DocName, CODE) values (0, 1, 'Contrato Social', 'CS')");
    EstacaoEmissao::Processo(e.Db(), 1);
    EstacaoEmissao::Valor(e.Db(), 1, 1, "NUMESTOQUE", "E1");
    EstacaoEmissao::Valor(e.Db(), 1, 2, "NUMPLACA", "2024-03-05");
    EstacaoEmissao::Valor(e.Db(), 1, 3, "DOCSOBRIGAPF", "CS");
    rIndices placa;
    PegaDadosIndiceDef(e.Db(), "NUMPLACA", placa);
    EXPECT_EQ(placa.IndexName, "Campo NUMPLACA");
    EXPECT_EQ(placa.Type, "DT");

    e.ProximoProtocolo(124);
    CaixasDeTeste caixas;
    ASSERT_EQ(GeraProtocoloTipo(6, e.estacao->Ini(), &caixas), 124);
    EXPECT_TRUE(caixas.mensagens.empty());
    EXPECT_EQ(Textos(LeLinha(PalavrasPdf(e.Arquivo(124)), "001", {20, 50, 70, 70, 70, 270})),
              (std::vector<std::string>{"001", "07/03/2024", "Contratos", "E1", "05/03/2024", "Contrato Social"}));
}

TEST(LayoutsProtocolo, EveryLayoutIssuesItsReceiptFromItsOwnCodes) {
    struct Caso {
        int tipo;
        // A value the rows print; "" for the layouts that print none.
        std::string valor;
        std::vector<std::string> passos;
    };
    // Layouts 0 to 9 each issue receipt 42 from the same data. Layouts 2 and 3 print no stored
    // value at all. Only layouts 1 and 7 trace extra steps between creation and the update of the
    // processes.
    const Caso casos[] = {
        {0, "V-DDDNUMERO", {}},
        {1,
         "V-DDDNUMEROV-NUMGTV",
         {"Criando Protocolo ONDRI", "Entrando em PegaDadosIndices", "Entrando em PopulaDadosProcessosProtocolo",
          "Entrando em CriaPdfProtocoloOndri", "PDF - Protocolo: 42 Criado"}},
        {2, "", {}},
        {3, "", {}},
        {4, "V-DDDNUMERO", {}},
        {5, "V-CONSULT", {}},
        {6, "V-NUMPLACA", {}},
        {7,
         "V-NUMNF",
         {"Criando Protocolo Brasco", "Entrando em PegaDadosIndices", "Entrando em PopulaDadosProcessosProtocolo",
          "PDF - Protocolo: 42 Criado"}},
        {8, "V-DATARECEBIMENTO", {}},
        {9, "V-GRUPOCTRC", {}},
    };
    // Thirteen extra indexes, ids 20 to 32, are defined as text fields of class 10. Each process
    // stores "V-" plus the code under each of them.
    const std::vector<std::string> extras = {"DDDNUMERO", "NUMGTV",     "CNPJ",     "DATAASS",         "TIPODEDOC",
                                             "CONSULT",   "CPFCNPJ",    "NUMNF",    "DATARECEBIMENTO", "SERIE",
                                             "NUMDOC",    "TPDOC_ZUND", "GRUPOCTRC"};
    for (const Caso& c : casos) {
        EstacaoEmissao e;
        for (size_t i = 0; i < extras.size(); ++i) {
            const int id = 20 + static_cast<int>(i);
            EstacaoEmissao::Indice(e.Db(), id, extras[i], "TX");
            EstacaoEmissao::Campo(e.Db(), 10, id, "");
        }
        for (int processo : {1, 2}) {
            EstacaoEmissao::Processo(e.Db(), processo);
            EstacaoEmissao::Valor(e.Db(), processo, 2, "NUMPLACA", "V-NUMPLACA");
            for (size_t i = 0; i < extras.size(); ++i)
                EstacaoEmissao::Valor(e.Db(), processo, 20 + static_cast<int>(i), extras[i], "V-" + extras[i]);
        }
        e.ProximoProtocolo(42);
        CaixasDeTeste caixas;
        ASSERT_EQ(GeraProtocoloTipo(c.tipo, e.estacao->Ini(), &caixas), 42) << c.tipo;
        const std::string texto = TextoPdf(e.Arquivo(42));
        EXPECT_GE(PaginasPdf(e.Arquivo(42)), 1) << c.tipo;
        // The first page's header appears exactly once whatever the page count.
        EXPECT_EQ(Conta(texto, "Página: 1"), 1) << c.tipo;
        if (c.valor.empty())
            EXPECT_EQ(texto.find("V-"), std::string::npos) << c.tipo;
        else
            EXPECT_EQ(Conta(texto, c.valor), 2) << c.tipo;
        EXPECT_EQ(TrechoTrace(*e.estacao, "Protocolo: 42 Criado", "Atualizando Processos do Protocolo"), c.passos)
            << c.tipo;
        // Both processes end marked with 42 in every layout.
        EXPECT_EQ(EstacaoEmissao::Marcas(e.Db()), (Marcas{{1, 42}, {2, 42}})) << c.tipo;
    }
}

} // namespace
