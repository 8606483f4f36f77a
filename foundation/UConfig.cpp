/*
 * Reads the station INI file into the rFonteCaptura, rLanguage and paper-size records, and writes
 * groups of its keys back. LoadConfig loads the file once as a ProfileFile and refuses it when the
 * file reports a problem or has no [Geral] Diretorio. Otherwise ReadRecord fills every field,
 * falling back to the default a fresh rFonteCaptura holds, and ReadTwainSettings settles output
 * type, bits, colors and multipage as one decision. The writers go key by key through
 * WriteProfileString or WriteProfileInteger and stop at the first failure. SaveUserCredentials
 * first makes the file unreadable to others before any credential is written.
 */
#include "foundation/UConfig.h"

#include "foundation/UProfile.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// One item of a comma text: quoted, with inner quotes doubled, when it holds a blank, a comma or a quote.
std::string CommaItem(const std::string& item) {
    // An item with no blank, tab, comma or quote is returned bare, e.g.
    // PATH=/home/x/CaptureData/db; with a space in the home folder it becomes "PATH=/home/x
    // y/CaptureData/db", and a b"c becomes "a b""c".
    if (item.find_first_of(" \t,\"") == std::string::npos)
        return item;
    std::string out = "\"";
    for (char c : item)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Only the bytes a to z change, whatever the locale, so accented letters and UTF-8 multibyte
// sequences pass through as they are.
std::string AsciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}

// d supplies the defaults; OutputType, BitsPerPixel, Colors and OutPutFileMultiPage are set
// together because each depends on the output type.
void ReadTwainSettings(const ProfileFile& ini, rFonteCaptura& c, const rFonteCaptura& d) {
    c.OutputType = ini.ReadString("TWAIN", "OutputType", d.OutputType);
    // Letter case counts here: stations with "jpg" have always scanned black and white.
    if (c.OutputType == "JPG") {
        c.BitsPerPixel = ini.ReadInteger("TWAIN", "BitsPerPixel", d.BitsPerPixel);
        // Only 24 keeps color: any other value, e.g. 16 or a missing key giving d's 8, becomes
        // 8-bit GRAY.
        if (c.BitsPerPixel == 24) {
            c.Colors = "RGB";
        } else {
            c.Colors = "GRAY";
            c.BitsPerPixel = 8;
        }
        // For JPG this is always 0, whatever the file says.
        c.OutPutFileMultiPage = MultiPaginaTwain(ini, c.OutputType);
        return;
    }
    // Every other type, including a lower-case "jpg", scans at 1 bit, and its Colors comes from
    // the file.
    c.BitsPerPixel = 1;
    c.Colors = ini.ReadString("TWAIN", "Colors", d.Colors);
    c.OutPutFileMultiPage = MultiPaginaTwain(ini, c.OutputType);
}

// d is a default-constructed record, so its ConfDb default comes from DefaultConfDb and the
// current home folder.
void ReadRecord(const ProfileFile& ini, const std::string& diretorio, rFonteCaptura& c) {
    const rFonteCaptura d;
    auto s = [&ini](const char* section, const char* key, const std::string& def) {
        return ini.ReadString(section, key, def);
    };
    auto i = [&ini](const char* section, const char* key, int def) { return ini.ReadInteger(section, key, def); };

    c.LimpaDadosSticky = i("Geral", "LimpaDadosSticky", d.LimpaDadosSticky);
    c.DisplayName = s("Geral", "DisplayName", d.DisplayName);
    c.TamanhoEnvioArquivo = i("Geral", "TamanhoEnvioArquivo", d.TamanhoEnvioArquivo);
    c.LimparSources = i("Geral", "LimparSources", d.LimparSources);
    // Only the exact value 1 turns this on; 2 or -1 leave it false.
    c.AltoVolume = i("Geral", "AltoVolume", 0) == 1;
    c.UrlWellcomeMessage = s("Geral", "UrlWellcomeMessage", d.UrlWellcomeMessage);
    c.IgnoreValidateTables = i("Geral", "IgnoreValidateTables", d.IgnoreValidateTables);
    c.TipoFonte = s("Geral", "TipoFonte", d.TipoFonte);
    c.LexmarkIp = s("LexMark", "Ip", d.LexmarkIp);
    c.NomeJob = s("LexMark", "NomeJob", d.NomeJob);
    c.Origem = s("Geral", "Origem", d.Origem);
    c.URL = s("WebService", "URL", d.URL);
    c.ConfDb = s("DB", "ConfDb", d.ConfDb);
    c.TraceEnabled = i("Geral", "TraceEnabled", d.TraceEnabled);
    c.URLEstatisticas = s("WebService", "URLEstatisticas", d.URLEstatisticas);
    // Zero, a negative value such as -5, or a missing key keeps the default, e.g. ConnectTimeout
    // 15 and TimeOut 120.
    auto positivo = [&i](const char* key, int def) {
        const int value = i("WebService", key, 0);
        return value > 0 ? value : def;
    };
    c.ConnectTimeout = positivo("ConnectTimeout", d.ConnectTimeout);
    c.TimeOut = positivo("TimeOut", d.TimeOut);
    c.SendFile = s("Upload", "SendFile", d.SendFile);
    c.EndFile = s("Upload", "EndFile", d.EndFile);
    c.UploadPort = i("Upload", "Port", d.UploadPort);
    c.ProxyUser = s("Proxy", "User", d.ProxyUser);
    c.ProxyPassWord = s("Proxy", "PassWord", d.ProxyPassWord);
    c.ProxyServer = s("Proxy", "Server", d.ProxyServer);
    c.ProxyNeed = i("Proxy", "ProxyNeed", d.ProxyNeed);
    c.OrigemClass = s("Geral", "OrigemClass", d.OrigemClass);
    // The directory comes from the caller, which has already checked that it is not empty.
    c.Diretorio = AddTrailingBackslash(diretorio);
    c.Extension = s("LexMark", "Extension", d.Extension);
    c.Diretorio2 = AddTrailingBackslash(s("Geral", "Diretorio2", d.Diretorio2));
    c.DiasLimpeza = i("Geral", "DiasLimpeza", d.DiasLimpeza);
    c.DiasLimpezaProtocolo = i("Geral", "DiasLimpezaProtocolo", d.DiasLimpezaProtocolo);
    c.WebCamInstaled = i("Geral", "WebCamInstaled", d.WebCamInstaled);
    c.GravarControle = i("Geral", "GravarControle", d.GravarControle);
    c.EnviarImagens = i("Geral", "EnviarImagens", d.EnviarImagens);
    c.EditProcVisible = i("Geral", "EditProcVisible", d.EditProcVisible);
    c.DeleteProcVisible = i("Geral", "DeleteProcVisible", d.DeleteProcVisible);
    c.ConfirmAfterSave = i("Geral", "ConfirmAfterSave", d.ConfirmAfterSave);
    c.MSGAfterSave = s("Geral", "MSGAfterSave", d.MSGAfterSave);
    c.NomeColuna = s("Protocolo", "NomeColuna", d.NomeColuna);
    c.Sec1 = s("WebService", "Sec1", d.Sec1);
    c.Sec2 = s("WebService", "Sec2", d.Sec2);
    c.LocationName = s("WorkStation", "LocationName", d.LocationName);
    c.LocationCode = s("WorkStation", "LocationCode", d.LocationCode);
    c.StationId = i("WorkStation", "Id", d.StationId);
    c.TempoExport = i("Geral", "TempoExport", d.TempoExport);
    c.EnableAutoUpdate = i("Geral", "EnableAutoUpdate", d.EnableAutoUpdate);
    c.DefinitionId = i("Geral", "DefinitionId", d.DefinitionId);
    c.CorrigirBase = i("Geral", "CorrigirBase", d.CorrigirBase);
    c.AnexarArquivos = i("Geral", "AnexarArquivos", d.AnexarArquivos);
    c.NumCheckStatus = i("Geral", "NumCheckStatus", d.NumCheckStatus);
    c.AtualizaNaEntrada = i("Geral", "AtualizaNaEntrada", d.AtualizaNaEntrada);
    c.LotesPorProtocolo = i("Geral", "LotesPorProtocolo", d.LotesPorProtocolo);
    ReadTwainSettings(ini, c, d);
    c.Resolution = i("TWAIN", "Resolution", d.Resolution);
    c.InstanciasXMLLocal = s("Geral", "InstanciasXMLLocal", d.InstanciasXMLLocal);
    c.InstanciasXMLRemoto = s("Geral", "InstanciasXMLRemoto", d.InstanciasXMLRemoto);
    c.Brightness = i("LexMark", "Brightness", d.Brightness);
    c.Contrast = i("LexMark", "Contrast", d.Contrast);
    c.TipoProtocolo = i("Geral", "TipoProtocolo", d.TipoProtocolo);
    c.Caption = s("Geral", "Caption", d.Caption);
    c.EnableFoto = i("Geral", "EnableFoto", d.EnableFoto);
    c.PageSize = s("TWAIN", "PageSize", d.PageSize);
    c.ReestruturarTabelas = i("Geral", "ReestruturarTabelas", d.ReestruturarTabelas);
    c.ShowPaperSize = i("TWAIN", "ShowPaperSize", d.ShowPaperSize);
    c.TempoSemResposta = i("TWAIN", "TempoSemResposta", d.TempoSemResposta);
    c.ShowExitMessage = i("Geral", "ShowExitMessage", d.ShowExitMessage);
    c.VerificaAcrobat = i("Geral", "VerificaAcrobat", d.VerificaAcrobat);
    c.TipoUpload = s("Geral", "TipoUpload", d.TipoUpload);
    c.FTPUserName = s("FTP", "UserName", d.FTPUserName);
    c.FTPPassWord = s("FTP", "PassWord", d.FTPPassWord);
    c.FTPURL = s("FTP", "URL", d.FTPURL);
    c.FTPDir = s("FTP", "DIR", d.FTPDir);
    c.DirRepositorio = s("Geral", "DirRepositorio", d.DirRepositorio);
    c.MSGCapturaDir = s("Geral", "MSGCapturaDir", d.MSGCapturaDir);
    c.EnabledColor = i("Geral", "EnabledColor", d.EnabledColor);
    c.CorrigirZips = i("Geral", "CorrigirZips", d.CorrigirZips);
    c.ProtocoloNaImportacao = i("Geral", "ProtocoloNaImportacao", d.ProtocoloNaImportacao);
    c.FaroviaURL = s("Farovia", "URL", d.FaroviaURL);
    c.FaroviaExecutar = i("Farovia", "Executar", d.FaroviaExecutar);
    c.FaroviaNamespaceHost = s("Farovia", "NamespaceHost", d.FaroviaNamespaceHost);
    c.LoginLocal = i("Geral", "LoginLocal", d.LoginLocal);
    c.LocationCodeFromUser = i("Geral", "LocationCodeFromUser", d.LocationCodeFromUser);
}

// Credentials go only into a file no other user can read: one that others may read becomes the station user's
// alone first (traced, forced). A failure tells why it cannot be made so.
rResultado TightenForCredentials(const std::string& fileName) {
    const std::string path = ResolveProfilePath(fileName);
    struct stat st;
    // A missing file, or one without group or other read rights, is left alone; only the read bits
    // 0044 are tested, so a mode like 0620 stays as it is.
    if (stat(path.c_str(), &st) != 0 || (st.st_mode & 0044) == 0)
        return Sucesso();
    char modo[8];
    // The old mode is formatted before chmod so that the trace and the failure message show what
    // it was, e.g. 0644.
    std::snprintf(modo, sizeof modo, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    // 0600 replaces every permission bit, so any execute bits are lost as well.
    if (chmod(path.c_str(), 0600) != 0)
        return Falha(ECodigoResultado::Configuracao, path + " pode ser lido por outros usuários (modo " + modo +
                                                         ") e não pôde passar ao modo 0600: " + std::strerror(errno));
    Trace("Arquivo de configuração " + path + " podia ser lido por outros usuários (modo " + modo +
              "): passou ao modo 0600 para guardar as credenciais",
          true);
    return Sucesso();
}

} // namespace

std::string DefaultConfDb() {
    // E.g. with home /home/x the result is PATH=/home/x/CaptureData/db,"DEFAULT
    // DRIVER=PARADOX",ENABLE BCD=TRUE.
    return CommaItem("PATH=" + HomeFolder() + "/CaptureData/db") + ",\"DEFAULT DRIVER=PARADOX\",ENABLE BCD=TRUE";
}

rResultado LoadConfig(const std::string& fileName, rFonteCaptura& config, rLanguage& language,
                      std::vector<ATypePaper>& paperSizes) {
    // The file is read once; every key below comes from this copy, not from the disk.
    const ProfileFile ini = ProfileFile::Load(fileName);
    // A file that is there but cannot be read is not "not found": the operator is told what is wrong with it.
    if (!ini.Problem().empty()) {
        const std::string motivo = "Arquivo de configuração " + fileName + " " + ini.Problem();
        return Falha(ECodigoResultado::Configuracao, motivo, motivo);
    }
    const std::string diretorio = ini.ReadString("Geral", "Diretorio", "");
    // On this path nothing has been assigned yet, so config, language and paperSizes keep what
    // they held.
    if (diretorio.empty())
        return Falha(ECodigoResultado::Configuracao, "Não encontrado " + fileName);
    ReadRecord(ini, diretorio, config);
    const rLanguage d;
    language.LabelCliente = ini.ReadString("Language", "LabelCliente", d.LabelCliente);
    language.LabelProcesso = ini.ReadString("Language", "LabelProcesso", d.LabelProcesso);
    // The caller's list is replaced as a whole, not appended to.
    paperSizes = LoadPaperSizes(ini);
    return Sucesso();
}

int MultiPaginaTwain(const ProfileFile& ini, const std::string& outputType) {
    if (outputType == "JPG")
        return 0;
    // The fallback is the struct's own default of 1.
    return ini.ReadInteger("TWAIN", "OutPutFileMultiPage", rFonteCaptura{}.OutPutFileMultiPage);
}

std::vector<ATypePaper> LoadPaperSizes(const ProfileFile& ini) {
    // The 9 by 12 A4 entry is always present and always first, even when the file lists its own
    // A4.
    std::vector<ATypePaper> sizes{{9.0, 12.0, "A4"}};
    for (int n = 1;; ++n) {
        // "_Erro" marks a missing key: the scan starts at PaperName1 and ends at the first gap, so
        // with PaperName1 and PaperName3 present only PaperName1 is read.
        const std::string name = ini.ReadString("PaperSizes", "PaperName" + std::to_string(n), "_Erro");
        if (name == "_Erro")
            return sizes;
        // Each size is read from the section named after the paper; a name whose width or height
        // is not positive is skipped, but the scan goes on.
        const double width = ini.ReadFloat(name, "Width", 0);
        const double height = ini.ReadFloat(name, "Height", 0);
        if (width > 0 && height > 0)
            sizes.push_back({width, height, name});
    }
}

rResultado WriteProfileValues(const std::string& fileName, const std::vector<ProfileValue>& values) {
    for (const ProfileValue& item : values) {
        // Keys written before a failure stay written; the file may end up partly updated.
        if (rResultado gravado = WriteProfileString(fileName, item.section, item.key, item.value); !gravado.Ok())
            return gravado;
    }
    return Sucesso();
}

rResultado SaveConfig(const rFonteCaptura& c, const std::string& fileName) {
    // OutputType is written from Extension in upper case, e.g. tif gives TIF, so the next load
    // takes the non-JPG branch, which uses 1 bit.
    rResultado gravado = WriteProfileValues(fileName, {
                                                          {"Geral", "TipoFonte", c.TipoFonte},
                                                          {"LexMark", "Ip", c.LexmarkIp},
                                                          {"LexMark", "NomeJob", c.NomeJob},
                                                          {"LexMark", "Extension", c.Extension},
                                                          {"TWAIN", "BitsPerPixel", std::to_string(c.BitsPerPixel)},
                                                          {"TWAIN", "OutputType", AsciiUpper(c.Extension)},
                                                          {"Geral", "Diretorio", c.Diretorio},
                                                          {"Geral", "Diretorio2", c.Diretorio2},
                                                          {"WebService", "URL", c.URL},
                                                          {"DB", "ConfDb", c.ConfDb},
                                                          {"Geral", "TraceEnabled", std::to_string(c.TraceEnabled)},
                                                          {"Upload", "SendFile", c.SendFile},
                                                          {"Upload", "EndFile", c.EndFile},
                                                          {"Geral", "DiasLimpeza", std::to_string(c.DiasLimpeza)},
                                                          {"Geral", "WebCamInstaled", std::to_string(c.WebCamInstaled)},
                                                          {"Geral", "GravarControle", std::to_string(c.GravarControle)},
                                                      });
    if (!gravado.Ok())
        gravado.Mensagem = "Falha ao gravar configs\rErro: " + gravado.Detalhe;
    return gravado;
}

bool SaveDefinitionId(int definitionId, const std::string& fileName) {
    // The bool drops the reason the write failed.
    return WriteProfileInteger(fileName, "Geral", "DefinitionId", definitionId).Ok();
}

rResultado SaveUserCredentials(const std::string& user, const std::string& pass, const std::string& fileName) {
    // A failure to narrow the file's rights stops the chain, so no credential reaches a file
    // others can read.
    rResultado gravado = TightenForCredentials(fileName);
    if (gravado.Ok())
        gravado = WriteProfileString(fileName, "WebService", "Sec1", user);
    if (gravado.Ok())
        gravado = WriteProfileString(fileName, "WebService", "Sec2", pass);
    if (gravado.Ok())
        gravado = WriteProfileInteger(fileName, "WebService", "Export", 1);
    if (gravado.Ok())
        return gravado;
    // The failing step's message becomes the detail under a fixed message.
    return Falha(ECodigoResultado::Configuracao, "Falha ao gravar Configuração de Usuário", gravado.Mensagem);
}

bool LoadFormPosition(const std::string& section, int& top, int& left, int& width, int& height,
                      const std::string& fileName) {
    const ProfileFile ini = ProfileFile::Load(fileName);
    // Without Salvo=1 the four values are not read at all, even when the file holds them.
    if (ini.ReadInteger(section, "Salvo", 0) != 1)
        return false;
    // The caller's current values are the fallback for any single missing key.
    top = ini.ReadInteger(section, "Top", top);
    left = ini.ReadInteger(section, "Left", left);
    width = ini.ReadInteger(section, "Width", width);
    height = ini.ReadInteger(section, "Height", height);
    return true;
}

rResultado SaveFormPosition(const std::string& section, int top, int left, int width, int height,
                            const std::string& fileName) {
    // Salvo is written last, so a position being saved for the first time is marked as saved only
    // after all four values are written.
    const std::pair<const char*, int> items[] = {
        {"Top", top}, {"Left", left}, {"Width", width}, {"Height", height}, {"Salvo", 1}};
    for (const auto& [key, value] : items) {
        if (rResultado gravado = WriteProfileInteger(fileName, section, key, value); !gravado.Ok())
            return gravado;
    }
    return Sucesso();
}
