/*
 * Tests the trace viewer, which shows a header made from the station's location and workstation
 * followed by the trace file's lines decoded to text. Closing the viewer empties the lines, and
 * each show reads the file again. Saving writes the header and lines as Windows-1252 with CRLF, to
 * the name returned by EscolheArquivo, which a subclass answers in advance here. Failures to open
 * or save reach the operator through the station's notifier, which NotificadorDeTeste records. The
 * free reader and writer, LeLinhasTexto and GravaLinhasTexto, are also checked directly.
 */
#include "foundation/UConfig.h"
#include "platform/Cp1252.h"
#include "station/TFrmTraceLog.h"
#include "support/ControlesJanela.h"
#include "support/QtTestApp.h"
#include "support/TestStation.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

using Linhas = std::vector<std::string>;

// The header's separator: 110 dashes.
const std::string Tracos(110, '-');

// Location code and name, station id and job name, a blank, the dashes and another blank, built
// from the values set in the fixture's constructor.
Linhas Cabecalho() {
    return {"Localização: 0042 - Loja Centro", "Estação: 7 - Balcão 2", "", Tracos, ""};
}

Linhas Juntas(Linhas a, const Linhas& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The viewer with the operator's answer to the save dialog given in advance.
struct TraceLogComResposta : TFrmTraceLog {
    using TFrmTraceLog::TFrmTraceLog;
    // Stands in for the save dialog. It counts each question and returns resposta, which starts
    // empty, so the first trigger in the save test acts as an operator who gave up.
    QString EscolheArquivo() override {
        ++perguntas;
        return QString::fromStdString(resposta);
    }
    std::string resposta;
    int perguntas = 0;
};

struct TraceLog : ::testing::Test {
    TraceLog() {
        // The widget application must exist before any viewer is built.
        TestApp();
        estacao.Estacao().Config.LocationCode = "0042";
        estacao.Estacao().Config.LocationName = "Loja Centro";
        estacao.Estacao().Config.NomeJob = "Balcão 2";
        estacao.Estacao().Config.StationId = 7;
    }
    std::string Arquivo() const { return pasta.path() + "trace.log"; }

    TestStation estacao;
    // Declared after estacao, so it is built after it and destroyed before it, clearing the
    // context's Caixas while the context still exists.
    NotificadorDeTeste notificador{estacao.Estacao()};
    TempDir pasta;
};

// CRLF, LF and a lone CR each end a line, a last line without an ending still counts, and a final
// ending adds no empty line. Traced: "a\r\rb\r\n\r\n" gives "a", "", "b", "". Bytes that are not
// UTF-8 come out as Windows-1252 text, while valid UTF-8 is kept.
TEST(LeLinhasTexto, FinsDeLinhaECodificacao) {
    struct Caso {
        std::string bytes;
        Linhas linhas;
    } casos[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\rb\r\n\r\n", {"a", "", "b", ""}},
        {"A\xe7\xe3o \x80", {"Ação €"}},
        {"j\xc3\xa1 UTF-8\r\n", {"já UTF-8"}},
    };
    TempDir pasta;
    for (const auto& c : casos) {
        WriteFileBytes(pasta.path() + "t.log", c.bytes);
        // Starts with "velha" to show the reader replaces the vector rather than appending to it;
        // the empty file leaves it empty.
        Linhas linhas{"velha"};
        const rResultado lido = LeLinhasTexto(pasta.path() + "t.log", linhas);
        ASSERT_TRUE(lido.Ok()) << lido.Mensagem;
        EXPECT_EQ(linhas, c.linhas) << c.bytes;
    }
}

TEST_F(TraceLog, MostraCabecalhoEArquivoEEsvaziaAoFechar) {
    WriteFileBytes(Arquivo(), "01/02/2024 10:00:00 Conex\xe3o OK\r\n01/02/2024 10:00:05 Erro :falhou | passo 2\r\n");
    TFrmTraceLog frm(estacao.Estacao(), nullptr, Arquivo());
    frm.show();
    EXPECT_EQ(frm.LinhasMemo(),
              Juntas(Cabecalho(), {"01/02/2024 10:00:00 Conexão OK", "01/02/2024 10:00:05 Erro :falhou | passo 2"}));
    EXPECT_TRUE(notificador.mensagens.empty());
    // Closing empties the memo even though the file is unchanged.
    frm.close();
    EXPECT_TRUE(frm.LinhasMemo().empty());

    // The next opening reads the file afresh.
    WriteFileBytes(Arquivo(), "nova linha\r\n");
    frm.show();
    EXPECT_EQ(frm.LinhasMemo(), Juntas(Cabecalho(), {"nova linha"}));
    frm.close();
}

// With no file, only the header shows and one message is sent. Its two parts are joined by "\r".
TEST_F(TraceLog, ArquivoAusenteMostraSoCabecalhoEAMensagem) {
    TFrmTraceLog frm(estacao.Estacao(), nullptr, Arquivo());
    frm.show();
    EXPECT_EQ(frm.LinhasMemo(), Cabecalho());
    ASSERT_EQ(notificador.mensagens.size(), 1u);
    EXPECT_EQ(notificador.mensagens[0], "Falha ao abrir arquivo trace.log\rErro: Não foi possível abrir o arquivo \"" +
                                            Arquivo() + "\": arquivo ou pasta não encontrado");
    frm.close();
}

TEST_F(TraceLog, SalvarComoGravaWindows1252ComCrLf) {
    WriteFileBytes(Arquivo(), "linha \xe0 toa\r\n");
    TraceLogComResposta frm(estacao.Estacao(), nullptr, Arquivo());
    frm.show();
    // The filter and the default name TraceLog.txt are set before any save.
    EXPECT_EQ(Controle<QFileDialog>(frm, "SaveDialog")->nameFilters(), QStringList{QStringLiteral("*.txt (*.txt)")});
    EXPECT_TRUE(Controle<QFileDialog>(frm, "SaveDialog")
                    ->selectedFiles()
                    .constFirst()
                    .endsWith(QStringLiteral("/TraceLog.txt")));

    // Giving up writes nothing.
    Controle<QAction>(frm, "SalvarComo1")->trigger();
    EXPECT_EQ(frm.perguntas, 1);

    // With an answer given, the file holds the header and the lines in Windows-1252 with CRLF, and
    // no message is sent.
    const std::string destino = pasta.path() + "copia.txt";
    frm.resposta = destino;
    Controle<QAction>(frm, "SalvarComo1")->trigger();
    EXPECT_TRUE(notificador.mensagens.empty());
    EXPECT_EQ(ReadFileBytes(destino),
              "Localiza\xe7\xe3o: 0042 - Loja Centro\r\nEsta\xe7\xe3o: 7 - Balc\xe3o 2\r\n\r\n" + Tracos +
                  "\r\n\r\nlinha \xe0 toa\r\n");
    frm.close();
}

TEST_F(TraceLog, FalhaAoSalvarMostraAMensagem) {
    TraceLogComResposta frm(estacao.Estacao(), nullptr, Arquivo());
    frm.show();
    // Drops anything the show reported, so the count below sees only the failed save.
    notificador.mensagens.clear();
    // A folder of that name stands where the file would go.
    const std::string destino = pasta.path() + "ocupado.txt";
    std::filesystem::create_directory(destino);
    // The writer, called directly, refuses a name taken by a folder.
    const rResultado gravado = GravaLinhasTexto(destino, frm.LinhasMemo());
    EXPECT_FALSE(gravado.Ok());
    EXPECT_EQ(gravado.Mensagem, "Não foi possível gravar o arquivo \"" + destino + "\": o nome é de uma pasta");

    const std::string semPasta = pasta.path() + "nao-existe/copia.txt";
    frm.resposta = semPasta;
    // Through the viewer, a save into a missing folder gives one message: the writer's reason
    // followed by " A operação não foi concluida".
    frm.SalvaTraceLog();
    ASSERT_EQ(notificador.mensagens.size(), 1u);
    EXPECT_EQ(notificador.mensagens[0], "Falha ao salvar arquivo\rErro: Não foi possível gravar o arquivo \"" +
                                            semPasta +
                                            "\": arquivo ou pasta não encontrado A operação não foi concluida");
    frm.close();
}

} // namespace
