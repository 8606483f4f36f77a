/*
 * The trace-log window shows a header naming the station's location and job, followed by the lines
 * of the server-call trace file, and can save what it shows to a text file. Reading decodes the
 * file's bytes and splits them into lines; writing converts each line with Utf8ToCp1252 and ends
 * it with CRLF. Each non-spontaneous showing appends the header and file again, and done clears
 * the text, so every opening starts from an empty view.
 */
#include "station/TFrmTraceLog.h"

#include "foundation/UArquivos.h"
#include "foundation/UEstacao.h"
#include "platform/Cp1252.h"
#include "serverlink/UServerCalls.h"
#include "station/UNotificadorQt.h"
#include "station/UTextoJanela.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// Splits on CR, LF or CRLF, a CRLF pair counting as one break: "a\r\nb\n\nc" gives "a", "b", "",
// "c". A final break adds no empty line, a last unterminated line is still kept, and empty text
// gives no lines.
std::vector<std::string> SeparaLinhas(const std::string& texto) {
    std::vector<std::string> linhas;
    std::string linha;
    for (size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c != '\r' && c != '\n') {
            linha += c;
            continue;
        }
        // Skips the LF of a CRLF so the pair does not yield an extra empty line.
        if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n')
            ++i;
        linhas.push_back(std::move(linha));
        linha.clear();
    }
    if (!linha.empty())
        linhas.push_back(std::move(linha));
    return linhas;
}

} // namespace

// Five lines: location, station with job, a blank, a rule of 110 dashes, and another blank.
std::vector<std::string> CabecalhoTraceLog(const rFonteCaptura& config) {
    return {"Localização: " + config.LocationCode + " - " + config.LocationName,
            "Estação: " + std::to_string(config.StationId) + " - " + config.NomeJob, "", std::string(110, '-'), ""};
}

rResultado LeLinhasTexto(const std::string& arquivo, std::vector<std::string>& linhas) {
    std::string bytes;
    if (rResultado lido = LeBytesArquivo(arquivo, bytes); !lido.Ok())
        return lido;
    linhas = SeparaLinhas(DecodeTextBytes(bytes));
    return Sucesso();
}

rResultado GravaLinhasTexto(const std::string& arquivo, const std::vector<std::string>& linhas) {
    const std::string falha = "Não foi possível gravar o arquivo \"" + arquivo + "\": ";
    std::string bytes;
    for (const std::string& linha : linhas)
        bytes += Utf8ToCp1252(linha) + "\r\n";
    // Cleared so that a failing fopen reports its own errno rather than a stale one.
    errno = 0;
    std::FILE* f = std::fopen(arquivo.c_str(), "wb");
    if (!f)
        return Falha(ECodigoResultado::Arquivo, falha + MotivoErroArquivo(errno));
    const bool escrito = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Saved before fclose can overwrite errno; if the write succeeded but the close failed, the
    // close's errno is reported instead.
    const int erroEscrita = errno;
    const bool fechado = std::fclose(f) == 0;
    if (!escrito || !fechado)
        return Falha(ECodigoResultado::Arquivo, falha + MotivoErroArquivo(escrito ? errno : erroEscrita));
    return Sucesso();
}

// An empty arquivoTrace means the station's own trace file as given by ServerCallTraceFile.
TFrmTraceLog::TFrmTraceLog(const TEstacao& estacao, QWidget* parent, std::string arquivoTrace)
    : QDialog(parent), estacao_(estacao),
      arquivoTrace_(arquivoTrace.empty() ? ServerCallTraceFile(estacao) : std::move(arquivoTrace)) {
    setWindowTitle(QStringLiteral("Trace Log"));
    MainMenu1 = Nomeia(new QMenuBar(this), "MainMenu1");
    Arquivo1 = Nomeia(MainMenu1->addMenu(QStringLiteral("Arquivo")), "Arquivo1");
    SalvarComo1 = Nomeia(Arquivo1->addAction(QStringLiteral("Salvar Como")), "SalvarComo1");
    Fechar1 = Nomeia(Arquivo1->addAction(QStringLiteral("Fechar")), "Fechar1");
    connect(SalvarComo1, &QAction::triggered, this, &TFrmTraceLog::SalvarComo1Click);
    connect(Fechar1, &QAction::triggered, this, &TFrmTraceLog::Fechar1Click);

    Memo1 = Nomeia(new QPlainTextEdit(this), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    SaveDialog = Nomeia(new QFileDialog(this), "SaveDialog");
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setFileMode(QFileDialog::AnyFile);
    SaveDialog->setNameFilter(QStringLiteral("*.txt (*.txt)"));
    SaveDialog->selectFile(QStringLiteral("TraceLog.txt"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(Memo1);
    resize(565, 433);
}

void TFrmTraceLog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example on restoring the window;
    // reloading then would append the header and file a second time.
    if (!event->spontaneous())
        CarregaTraceLog();
}

void TFrmTraceLog::done(int resultado) {
    // CarregaTraceLog only appends, so the text must be cleared here for the next showing to start
    // empty.
    Memo1->clear();
    QDialog::done(resultado);
}

void TFrmTraceLog::CarregaTraceLog() {
    for (const std::string& linha : CabecalhoTraceLog(estacao_.Config))
        Memo1->appendPlainText(Q(linha));
    std::vector<std::string> linhas;
    // On a read failure the header stays in the view and only the message is added.
    if (const rResultado lido = LeLinhasTexto(arquivoTrace_, linhas); !lido.Ok()) {
        MostraMensagem(estacao_, "Falha ao abrir arquivo trace.log\rErro: " + lido.Mensagem);
        return;
    }
    // The lines are joined and appended at once; chop drops the last newline so no empty trailing
    // block appears, and an empty file appends nothing.
    QString texto;
    for (const std::string& linha : linhas)
        texto += Q(linha) + QLatin1Char('\n');
    texto.chop(1);
    if (!linhas.empty())
        Memo1->appendPlainText(texto);
}

// One string per text block; an empty document yields no lines at all rather than one empty line.
std::vector<std::string> TFrmTraceLog::LinhasMemo() const {
    std::vector<std::string> linhas;
    const QTextDocument* documento = Memo1->document();
    if (documento->isEmpty())
        return linhas;
    for (QTextBlock bloco = documento->begin(); bloco.isValid(); bloco = bloco.next())
        linhas.push_back(bloco.text().toStdString());
    return linhas;
}

QString TFrmTraceLog::EscolheArquivo() {
    // Returns an empty string when the dialog is cancelled or no file was chosen, which
    // SalvaTraceLog treats as nothing to do.
    if (SaveDialog->exec() != QDialog::Accepted || SaveDialog->selectedFiles().isEmpty())
        return {};
    return SaveDialog->selectedFiles().constFirst();
}

void TFrmTraceLog::SalvaTraceLog() {
    const QString arquivo = EscolheArquivo();
    if (arquivo.isEmpty())
        return;
    // The file name is passed as UTF-8 from toStdString; the saved lines are exactly what the view
    // currently shows, header included.
    if (const rResultado gravado = GravaLinhasTexto(arquivo.toStdString(), LinhasMemo()); !gravado.Ok())
        MostraMensagem(estacao_,
                       "Falha ao salvar arquivo\rErro: " + gravado.Mensagem + " A operação não foi concluida");
}

void TFrmTraceLog::SalvarComo1Click() {
    SalvaTraceLog();
}

void TFrmTraceLog::Fechar1Click() {
    close();
}
