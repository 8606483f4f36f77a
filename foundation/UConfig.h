#pragma once
#include <string>
#include <vector>

#include "foundation/UResultado.h"

class ProfileFile;

// "PATH=<home>/CaptureData/db","DEFAULT DRIVER=PARADOX",ENABLE BCD=TRUE as a comma text.
std::string DefaultConfDb();

// The station configuration: one field per key of the station INI file.
struct rFonteCaptura {
    int LimpaDadosSticky = 0;
    std::string DisplayName = "Captura Eletrônica de Documentos - Ordalis";
    int TamanhoEnvioArquivo = 10;
    int LimparSources = 0;
    bool AltoVolume = false;
    std::string UrlWellcomeMessage;
    int IgnoreValidateTables = 0;
    std::string TipoFonte = "TWAIN";
    std::string LexmarkIp;
    std::string NomeJob;
    std::string Origem;
    std::string URL;
    std::string ConfDb = DefaultConfDb();
    int TraceEnabled = 0;
    std::string URLEstatisticas;
    // [WebService] seconds to establish a connection, and seconds a call may take in all; read with the rest of
    // the file, so that a call does not read the file again. A missing or non-positive value keeps the default.
    int ConnectTimeout = 15;
    int TimeOut = 120;
    std::string SendFile = "https://capture.example/HalcyraBPM/uploadwszr.php";
    std::string EndFile = "https://capture.example/HalcyraBPM/fimarquivo.php";
    int UploadPort = 443;
    std::string ProxyUser;
    std::string ProxyPassWord;
    std::string ProxyServer;
    int ProxyNeed = 0;
    std::string OrigemClass;
    std::string Diretorio;
    std::string Extension = "tif";
    std::string Diretorio2;
    int DiasLimpeza = 30;
    int DiasLimpezaProtocolo = 30;
    int WebCamInstaled = 0;
    int GravarControle = 0;
    int EnviarImagens = 1;
    int EditProcVisible = 0;
    int DeleteProcVisible = 0;
    int ConfirmAfterSave = 0;
    std::string MSGAfterSave = "Processo salvo";
    std::string NomeColuna = "DDD / N. da Linha";
    std::string Sec1;
    std::string Sec2;
    std::string LocationName;
    std::string LocationCode;
    int StationId = 0;
    int TempoExport = 60;
    int EnableAutoUpdate = 0;
    int DefinitionId = 0;
    int CorrigirBase = 0;
    int AnexarArquivos = 0;
    int NumCheckStatus = 100;
    int AtualizaNaEntrada = 0;
    int LotesPorProtocolo = 100;
    std::string OutputType = "JPG";
    std::string Colors = "BW";
    int BitsPerPixel = 8;
    int Resolution = 200;
    std::string InstanciasXMLLocal = "c:\\Capture\\Executaveis\\Instancias.xml";
    std::string InstanciasXMLRemoto = "https://capture.example/Instancias.xml";
    int Brightness = 3;
    int Contrast = 14;
    int TipoProtocolo = 0;
    std::string Caption;
    int EnableFoto = 0;
    std::string PageSize = "A4";
    int OutPutFileMultiPage = 1;
    int ReestruturarTabelas = 0;
    int ShowPaperSize = 0;
    // [TWAIN] TempoSemResposta: seconds the scanner may go without a sign of life (an answer, a part of a page)
    // before the scan is stopped; longer than one page takes at 600 dpi.
    int TempoSemResposta = 120;
    int ShowExitMessage = 1;
    int VerificaAcrobat = 1;
    std::string TipoUpload = "WS";
    std::string FTPUserName;
    std::string FTPPassWord;
    std::string FTPURL;
    std::string FTPDir;
    std::string DirRepositorio;
    std::string MSGCapturaDir = "Coloque as imagens no diretório";
    int EnabledColor = 1;
    int CorrigirZips = 0;
    int ProtocoloNaImportacao = 0;
    std::string FaroviaURL;
    int FaroviaExecutar = 0;
    // The host part of the confirmation service's namespace, http://<host>/Farovia/.
    std::string FaroviaNamespaceHost = "tempuri.org";
    int LoginLocal = 1;
    int LocationCodeFromUser = 0;
};

struct rLanguage {
    std::string LabelCliente = "Nome do Cliente";
    std::string LabelProcesso = "Processo";
};

struct ATypePaper {
    double Width = 0;
    double Height = 0;
    std::string Name;
};

// Fills config, language and paperSizes from the file. A failure with the reason as its message: "Não encontrado
// " + fileName when [Geral] Diretorio is empty or missing (nothing else is then read and the records keep what they
// held), or what is wrong with a file that is there but cannot be read.
rResultado LoadConfig(const std::string& fileName, rFonteCaptura& config, rLanguage& language,
                      std::vector<ATypePaper>& paperSizes);
// One key of a group that a writer saves.
struct ProfileValue {
    const char* section;
    const char* key;
    std::string value;
};
// Writes the keys in order and stops at the first that cannot be written: Configuracao with the reason.
rResultado WriteProfileValues(const std::string& fileName, const std::vector<ProfileValue>& values);
// The settings of the advanced settings window; on failure "Falha ao gravar configs" CR "Erro: " + reason.
rResultado SaveConfig(const rFonteCaptura& config, const std::string& fileName);
bool SaveDefinitionId(int definitionId, const std::string& fileName);
// user and pass arrive encrypted and are written as they are, with [WebService] Export=1.
rResultado SaveUserCredentials(const std::string& user, const std::string& pass, const std::string& fileName);
// True and the four values when the section's Salvo is 1; otherwise false and the values untouched.
bool LoadFormPosition(const std::string& section, int& top, int& left, int& width, int& height,
                      const std::string& fileName);
// Configuracao with the reason when a key cannot be written.
rResultado SaveFormPosition(const std::string& section, int top, int left, int width, int height,
                            const std::string& fileName);
// [TWAIN] OutPutFileMultiPage as the scanner settings take it: JPEG pages never share a file.
int MultiPaginaTwain(const ProfileFile& ini, const std::string& outputType);
// A4 first, then each [PaperSizes] PaperName<n> with positive Width and Height, until a name is missing.
std::vector<ATypePaper> LoadPaperSizes(const ProfileFile& ini);
