/*
 * Builds the advanced-settings dialog, fills it from the station's capture record each time it is
 * shown, and on "Ok" checks the fields, writes them into that record through AplicaConfigAvancada
 * and saves the station INI. Values go from estacao_.Config into the widgets in
 * CarregaConfigAvancado and ConfiguraFonteCaptura. They come back as an rConfigAvancada snapshot
 * from Valores, which SalvaConfigAvancadas applies and writes. The source radio buttons decide
 * which capture fields are enabled and which file type is shown, and an operator's file-type
 * choice decides whether the colour box is usable. The window position is restored on each show
 * and saved whenever the dialog closes, by either button.
 */
#include "station/TFrmConfigAvancadas.h"

#include "capture/USessaoCaptura.h"
#include "foundation/UEstacao.h"
#include "foundation/UProfile.h"
#include "foundation/UUtils.h"
#include "station/TFrmTraceLog.h"
#include "station/UNotificadorQt.h"
#include "station/UPosicaoJanela.h"
#include "station/UTextoJanela.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Reads a line edit's text as the std::string the rConfigAvancada fields hold.
std::string S(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// Filling the colour box and reading it back both compare against these two texts, so a change
// here applies to both.
const QString kTonsDeCinza = QStringLiteral("Tons de Cinza");
const QString kColorido = QStringLiteral("Colorido");

} // namespace

// Example: TipoArquivo "JPG" with the colour box enabled and "Colorido" chosen gives Colors "RGB"
// at 24 bits, and "Tons de Cinza" gives "GRAY" at 8. "JPG" with the box disabled leaves Colors and
// BitsPerPixel as the record had them. Any other type forces "BW" at 1 bit.
void AplicaConfigAvancada(const rConfigAvancada& v, rFonteCaptura& c, int multiPaginaTif) {
    static const char* const fontes[] = {"TWAIN", "LEXMARK", "DIRETORIO"};
    // A Fonte outside 0..2 is written as "TWAIN".
    c.TipoFonte = fontes[v.Fonte >= 0 && v.Fonte <= 2 ? v.Fonte : 0];
    // For TWAIN or folder sources the record keeps its earlier LexMark address and job name. This
    // matters because the dialog blanks those edits for the other sources.
    if (v.Fonte == 1) {
        c.LexmarkIp = v.Ip;
        c.NomeJob = v.NomeJob;
    }
    const bool jpg = v.TipoArquivo == "JPG";
    c.Extension = jpg ? "jpg" : "tif";
    c.OutputType = jpg ? "JPG" : "TIF";
    if (jpg && v.CoresHabilitado) {
        c.Colors = v.Colorido ? "RGB" : "GRAY";
        c.BitsPerPixel = v.Colorido ? 24 : 8;
    } else if (!jpg) {
        c.BitsPerPixel = 1;
        c.Colors = "BW";
    }
    // As loading derives it: a JPEG page cannot take further pages.
    c.OutPutFileMultiPage = jpg ? 0 : multiPaginaTif;
    // Both folders pass through AddTrailingBackslash, so an empty secondary folder is handed to it
    // as an empty string.
    c.Diretorio = AddTrailingBackslash(v.DirDados);
    c.Diretorio2 = AddTrailingBackslash(v.DirSecundario);
    c.URL = v.WSSincronia;
    c.ConfDb = v.ParametrosDb;
    c.TraceEnabled = v.TraceEnabled ? 1 : 0;
    // Both keys take the upload address. Loading shows only SendFile.
    c.SendFile = v.WsUpload;
    c.EndFile = v.WsUpload;
    // Assumes ValidaConfigs has already rejected negative or non-numeric text.
    c.DiasLimpeza = v.DiasLimpeza;
    c.WebCamInstaled = v.WebCam ? 1 : 0;
    c.GravarControle = v.GravarControle ? 1 : 0;
}

TFrmConfigAvancadas::TFrmConfigAvancadas(TEstacao& estacao, TDefinicoesCaptura& definicoes, ServicosConfig& servicos,
                                         QWidget* parent)
    : QDialog(parent), estacao_(estacao), definicoes_(definicoes), servicos_(servicos) {
    setObjectName(QStringLiteral("FrmConfigAvancadas"));
    setWindowTitle(QStringLiteral("Configurações Avançadas"));
    // The flag set omits Qt::WindowCloseButtonHint, so the title bar has no close button and the
    // dialog is left through "Ok" or "Cancelar".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    resize(461, 581);
    auto* raiz = new QVBoxLayout(this);

    auto* geral = new QFormLayout;
    EditDirSecundario = Nomeia(new QLineEdit(this), "EditDirSecundario");
    EditDirSecundario->setMaxLength(50);
    EditDirDados = Nomeia(new QLineEdit(this), "EditDirDados");
    EditParametrosDb = Nomeia(new QLineEdit(this), "EditParametrosDb");
    EditDiasLimpeza = Nomeia(new QLineEdit(this), "EditDiasLimpeza");
    geral->addRow(QStringLiteral("Diretório Secundário"), EditDirSecundario);
    geral->addRow(QStringLiteral("Diretório Dados"), EditDirDados);
    geral->addRow(QStringLiteral("Parâmetros do Banco de Dados"), EditParametrosDb);
    geral->addRow(QStringLiteral("Limpeza do Banco (Dias)"), EditDiasLimpeza);
    raiz->addLayout(geral);
    CheckBoxTraceEnabled = Nomeia(new QCheckBox(QStringLiteral("Gravar Log"), this), "CheckBoxTraceEnabled");
    CheckBoxWebCam = Nomeia(new QCheckBox(QStringLiteral("Webcam Instalada"), this), "CheckBoxWebCam");
    CheckBoxGravarControle =
        Nomeia(new QCheckBox(QStringLiteral("Armazenar dados de Controle"), this), "CheckBoxGravarControle");
    for (QCheckBox* caixa : {CheckBoxTraceEnabled, CheckBoxWebCam, CheckBoxGravarControle})
        raiz->addWidget(caixa);

    auto* grupoServicos = new QGroupBox(QStringLiteral("WebServices"), this);
    auto* formServicos = new QFormLayout(grupoServicos);
    EditWSSincronia = Nomeia(new QLineEdit(grupoServicos), "EditWSSincronia");
    EditWsUpload = Nomeia(new QLineEdit(grupoServicos), "EditWsUpload");
    formServicos->addRow(QStringLiteral("Sincronia:"), EditWSSincronia);
    formServicos->addRow(QStringLiteral("Upload:"), EditWsUpload);
    raiz->addWidget(grupoServicos);

    auto* captura = new QGroupBox(QStringLiteral("Configurações de captura"), this);
    auto* formCaptura = new QVBoxLayout(captura);
    auto* fontes = new QHBoxLayout;
    RadioButtonTwain = Nomeia(new QRadioButton(QStringLiteral("Twain"), captura), "RadioButtonTwain");
    RadioButtonLexmark = Nomeia(new QRadioButton(QStringLiteral("Lexmark"), captura), "RadioButtonLexmark");
    RadioButtonDiretorio = Nomeia(new QRadioButton(QStringLiteral("Diretório"), captura), "RadioButtonDiretorio");
    auto* grupo = new QButtonGroup(this);
    for (QRadioButton* r : {RadioButtonTwain, RadioButtonLexmark, RadioButtonDiretorio}) {
        fontes->addWidget(r);
        grupo->addButton(r);
    }
    formCaptura->addLayout(fontes);
    auto* dados = new QFormLayout;
    LabelIp = Nomeia(new QLabel(QStringLiteral("Endereço IP do Scanner"), captura), "LabelIp");
    EditIp = Nomeia(new QLineEdit(captura), "EditIp");
    LabelNomeJob = Nomeia(new QLabel(QStringLiteral("Texto do Job de Captura"), captura), "LabelNomeJob");
    EditNomeJob = Nomeia(new QLineEdit(captura), "EditNomeJob");
    ComboBoxTipoArquivo = Nomeia(new QComboBox(captura), "ComboBoxTipoArquivo");
    // Items are later chosen by their text, "TIF" or "JPG", not by index.
    ComboBoxTipoArquivo->addItems({QStringLiteral("TIF"), QStringLiteral("JPG")});
    ComboBoxBitsPerPixel = Nomeia(new QComboBox(captura), "ComboBoxBitsPerPixel");
    ComboBoxBitsPerPixel->addItems({kTonsDeCinza, kColorido});
    dados->addRow(LabelIp, EditIp);
    dados->addRow(LabelNomeJob, EditNomeJob);
    dados->addRow(QStringLiteral("Tipo Arquivo"), ComboBoxTipoArquivo);
    dados->addRow(QStringLiteral("Cores:"), ComboBoxBitsPerPixel);
    formCaptura->addLayout(dados);
    ButtonSelScanner = Nomeia(new QPushButton(QStringLiteral("Selecionar Scanner"), captura), "ButtonSelScanner");
    formCaptura->addWidget(ButtonSelScanner, 0, Qt::AlignLeft);
    raiz->addWidget(captura);
    raiz->addStretch();

    auto* botoes = new QHBoxLayout;
    ButtonViewTrace = Nomeia(new QPushButton(QStringLiteral("Ver Trace.log"), this), "ButtonViewTrace");
    Button1 = Nomeia(new QPushButton(QStringLiteral("Ok"), this), "Button1");
    Button2 = Nomeia(new QPushButton(QStringLiteral("Cancelar"), this), "Button2");
    botoes->addWidget(ButtonViewTrace);
    botoes->addStretch();
    botoes->addWidget(Button1);
    botoes->addWidget(Button2);
    raiz->addLayout(botoes);

    // Each click passes that button's position to HabilitaDadosDeCaptura. That call re-enables the
    // capture fields and resets the file type from the record for that source.
    connect(RadioButtonTwain, &QRadioButton::clicked, this, [this] { HabilitaDadosDeCaptura(0); });
    connect(RadioButtonLexmark, &QRadioButton::clicked, this, [this] { HabilitaDadosDeCaptura(1); });
    connect(RadioButtonDiretorio, &QRadioButton::clicked, this, [this] { HabilitaDadosDeCaptura(2); });
    // The operator's choice only: loading the window sets the list without this.
    connect(ComboBoxTipoArquivo, &QComboBox::activated, this, [this] { ComboBoxTipoArquivoChange(); });
    connect(ButtonSelScanner, &QPushButton::clicked, this, [this] { ButtonSelScannerClick(); });
    connect(ButtonViewTrace, &QPushButton::clicked, this, [this] { ButtonViewTraceClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Cancel rejects without touching the record. done still saves the window position.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Reloading on every show discards whatever was typed and then cancelled on an earlier opening.
void TFrmConfigAvancadas::showEvent(QShowEvent* e) {
    CarregaConfigAvancado();
    CarregaPosicaoJanela(this, estacao_.IniFileName);
    QDialog::showEvent(e);
}

// accept and reject both end here, so the position is saved however the dialog closes.
void TFrmConfigAvancadas::done(int resultado) {
    SalvaPosicaoJanela(this, estacao_.IniFileName);
    QDialog::done(resultado);
}

// The colour box is enabled only when OutputType is "JPG". Index -1 leaves it blank for TIF.
void TFrmConfigAvancadas::CarregaConfigAvancado() {
    const rFonteCaptura& c = estacao_.Config;
    EditDirSecundario->setText(Q(c.Diretorio2));
    EditDirDados->setText(Q(c.Diretorio));
    EditParametrosDb->setText(Q(c.ConfDb));
    EditDiasLimpeza->setText(QString::number(c.DiasLimpeza));
    CheckBoxTraceEnabled->setChecked(c.TraceEnabled == 1);
    CheckBoxWebCam->setChecked(c.WebCamInstaled == 1);
    CheckBoxGravarControle->setChecked(c.GravarControle == 1);
    EditWSSincronia->setText(Q(c.URL));
    EditWsUpload->setText(Q(c.SendFile));
    const bool jpg = c.OutputType == "JPG";
    ComboBoxBitsPerPixel->setEnabled(jpg);
    // BitsPerPixel 24 selects "Colorido". Any other depth, 8 or 1, selects "Tons de Cinza".
    ComboBoxBitsPerPixel->setCurrentIndex(
        !jpg ? -1 : ComboBoxBitsPerPixel->findText(c.BitsPerPixel == 24 ? kColorido : kTonsDeCinza));
    // Runs last because it sets the file-type box and the LexMark fields for the current source.
    ConfiguraFonteCaptura();
}

// An unknown TipoFonte ticks no button and lays the fields out as TWAIN (posicao 0). Valores then
// gives Fonte 0, so saving writes "TWAIN".
void TFrmConfigAvancadas::ConfiguraFonteCaptura() {
    int posicao = 0;
    QRadioButton* marcado = nullptr;
    if (estacao_.Config.TipoFonte == "LEXMARK") {
        posicao = 1;
        marcado = RadioButtonLexmark;
    } else if (estacao_.Config.TipoFonte == "TWAIN") {
        marcado = RadioButtonTwain;
    } else if (estacao_.Config.TipoFonte == "DIRETORIO") {
        posicao = 2;
        marcado = RadioButtonDiretorio;
    }
    if (marcado) {
        marcado->setChecked(true);
    } else {
        // No button ticked: the group lets one go only while it is not exclusive.
        for (QRadioButton* r : {RadioButtonTwain, RadioButtonLexmark, RadioButtonDiretorio}) {
            r->setAutoExclusive(false);
            r->setChecked(false);
            r->setAutoExclusive(true);
        }
    }
    HabilitaDadosDeCaptura(posicao);
}

// Only posicao 1 enables and fills the IP and job fields, and only posicao 0 enables the scanner
// choice.
void TFrmConfigAvancadas::HabilitaDadosDeCaptura(int posicao) {
    const bool lexmark = posicao == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{EditIp, EditNomeJob, LabelIp, LabelNomeJob})
        w->setEnabled(lexmark);
    ButtonSelScanner->setEnabled(posicao == 0);
    // The type the source really produces: TWAIN pages follow [TWAIN] OutputType, the LexMark job and the folder
    // [LexMark] Extension. A station whose two keys disagree (a TWAIN station registered by the wizard keeps the
    // default "tif") would otherwise be switched to TIF by a plain "Ok".
    const bool jpg = posicao == 0 ? estacao_.Config.OutputType == "JPG" : estacao_.Config.Extension != "tif";
    // setCurrentText emits no activated signal, so the colour box keeps the state
    // CarregaConfigAvancado gave it from OutputType.
    ComboBoxTipoArquivo->setCurrentText(jpg ? QStringLiteral("JPG") : QStringLiteral("TIF"));
    // Other sources show blank fields. Their record values survive because validation and
    // AplicaConfigAvancada use these fields for Lexmark only.
    EditIp->setText(lexmark ? Q(estacao_.Config.LexmarkIp) : QString());
    EditNomeJob->setText(lexmark ? Q(estacao_.Config.NomeJob) : QString());
}

// Choosing TIF blanks and disables the colour box. Choosing JPG, even when JPG was already shown,
// enables it and resets it to "Tons de Cinza".
void TFrmConfigAvancadas::ComboBoxTipoArquivoChange() {
    const bool tif = ComboBoxTipoArquivo->currentText() == QStringLiteral("TIF");
    ComboBoxBitsPerPixel->setEnabled(!tif);
    ComboBoxBitsPerPixel->setCurrentIndex(tif ? -1 : ComboBoxBitsPerPixel->findText(kTonsDeCinza));
}

// Exceptions from the scanner choice are dropped without a message, and the dialog stays open.
void TFrmConfigAvancadas::ButtonSelScannerClick() {
    try {
        servicos_.SelecionaScanner(this);
    } catch (const std::exception&) {
    }
}

// The log window is created once, owned by this dialog, and shown modally again on later clicks.
void TFrmConfigAvancadas::ButtonViewTraceClick() {
    if (!traceLog_)
        traceLog_ = new TFrmTraceLog(estacao_, this);
    traceLog_->exec();
}

// Saving runs only after every check passes. A failure in either step leaves the dialog open.
void TFrmConfigAvancadas::Button1Click() {
    if (ValidaConfigs() && SalvaConfigAvancadas())
        accept();
}

void TFrmConfigAvancadas::Falha(QWidget* controle) {
    MostraMensagem(estacao_, "Valor Inválido");
    controle->setFocus(Qt::OtherFocusReason);
}

// The four required fields are checked in this order, and only the first empty one is reported.
// Whitespace-only text passes, and the secondary folder may stay empty.
bool TFrmConfigAvancadas::ValidaConfigs() {
    for (QLineEdit* edit : {EditWSSincronia, EditWsUpload, EditDirDados, EditParametrosDb}) {
        if (edit->text().isEmpty()) {
            Falha(edit);
            return false;
        }
    }
    // A negative age would make the next clean-up take every imported process as old enough to go.
    bool numero = false;
    // Example: " 30 " gives 30 and "0" gives 0, both accepted. An empty field or "abc" leaves
    // numero false, and "-1" is below zero, so all three are refused.
    if (EditDiasLimpeza->text().trimmed().toInt(&numero) < 0 || !numero) {
        Falha(EditDiasLimpeza);
        return false;
    }
    // The scanner IP and job name are required only for the Lexmark source.
    if (!RadioButtonLexmark->isChecked())
        return true;
    for (QLineEdit* edit : {EditIp, EditNomeJob}) {
        if (edit->text().isEmpty()) {
            Falha(edit);
            return false;
        }
    }
    return true;
}

// Snapshots the widgets with no checks of its own, so call ValidaConfigs first.
rConfigAvancada TFrmConfigAvancadas::Valores() const {
    rConfigAvancada v;
    v.DirSecundario = S(EditDirSecundario);
    v.DirDados = S(EditDirDados);
    v.ParametrosDb = S(EditParametrosDb);
    // toInt gives 0 for text it cannot read.
    v.DiasLimpeza = EditDiasLimpeza->text().trimmed().toInt();
    v.TraceEnabled = CheckBoxTraceEnabled->isChecked();
    v.WebCam = CheckBoxWebCam->isChecked();
    v.GravarControle = CheckBoxGravarControle->isChecked();
    v.WSSincronia = S(EditWSSincronia);
    v.WsUpload = S(EditWsUpload);
    // Fonte is 0 both for TWAIN and when no button is ticked.
    v.Fonte = RadioButtonLexmark->isChecked() ? 1 : RadioButtonDiretorio->isChecked() ? 2 : 0;
    v.Ip = S(EditIp);
    v.NomeJob = S(EditNomeJob);
    v.TipoArquivo = ComboBoxTipoArquivo->currentText().toStdString();
    // A disabled colour box means the record's colours are left as they are.
    v.CoresHabilitado = ComboBoxBitsPerPixel->isEnabled();
    // With the box blank (index -1) the text is empty, so Colorido is false.
    v.Colorido = ComboBoxBitsPerPixel->currentText() == kColorido;
    return v;
}

bool TFrmConfigAvancadas::SalvaConfigAvancadas() {
    // The TIFF multipage setting is read from the INI on disk before the record changes.
    const int multiPaginaTif = MultiPaginaTwain(ProfileFile::Load(estacao_.IniFileName), "TIF");
    AplicaConfigAvancada(Valores(), estacao_.Config, multiPaginaTif);
    // The definitions are updated from the new record before it is written, so the running program
    // follows the new settings even when the write then fails.
    DefineImagemPrograma(definicoes_, estacao_.Config);
    // On failure the in-memory record already holds the new values. The message is shown and the
    // dialog stays open.
    const rResultado gravado = SaveConfig(estacao_.Config, estacao_.IniFileName);
    if (gravado.Ok())
        return true;
    MostraMensagem(estacao_, gravado.Mensagem);
    return false;
}
