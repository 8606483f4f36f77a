#pragma once
#include "foundation/UArquivos.h"
#include "foundation/UConfig.h"
#include "foundation/UDbEngine.h"
#include "foundation/UNotificador.h"
#include "platform/UDisco.h"

#include <string>
#include <vector>

// The station configuration file a start without one uses: a bare name, looked up in the profile folder.
inline constexpr const char* ArquivoIniPadrao = "rizividuzur.ini";

// What one program, or one call of a library entry, works on: the station's configuration, working folders,
// logged-in user, configuration file, version, database and the operator's messages. Made where the program or
// the entry starts and passed down, const where a routine only reads; nothing of it is shared with another
// context in the same process.
struct TEstacao {
    TEstacao() = default;
    TEstacao(const TEstacao&) = delete;
    TEstacao& operator=(const TEstacao&) = delete;

    rFonteCaptura Config;
    rLanguage Language;
    std::vector<ATypePaper> PaperSizes;

    // Working folders of the running program, each ending in "/".
    std::string DirImages;
    std::string DirRelatorios;
    std::string DirZip;
    std::string DirControle;
    std::string DirTemp;
    std::string DirCaptura;

    // The logged-in user.
    std::string SessionUserName;
    std::string SessionPassword;

    // The station configuration file (a bare name lives in the profile folder) and the program's version.
    std::string IniFileName = ArquivoIniPadrao;
    std::string VersaoPrograma = VERSAO_PROGRAMA;

    // The station's database, "station.db" in the folder of [DB] ConfDb.
    Database DB;

    // The operator's message boxes, in the modes with an operator in front of the screen; nullptr when nobody is
    // there to read them (export run, libraries without a window): the texts then go to the trace, forced.
    Notificador* Caixas = nullptr;
    // Where the login and version calls write their failures; "" for "trace.log" beside the program.
    std::string ServerCallTraceFile;

    // The question while a file resists deletion (ApagaArquivos); nullptr: nobody to ask.
    PerguntaApagarArquivo* PerguntaApagar = nullptr;

    // The free space of the station's disk; nullptr: the file system's own (EspacoLivre).
    const SondaEspacoLivre* Disco = nullptr;
};

// The free bytes of the folder's file system, measured by the context's Disco.
std::optional<uint64_t> EspacoLivre(const TEstacao& estacao, const std::string& pasta);

// "V." + VersaoPrograma + " - Estação: " + [WorkStation] Id: the first line of many failure messages.
std::string PrefixoVersao(const TEstacao& estacao);

// LoadConfig into the context's Config, Language and PaperSizes.
inline rResultado LoadConfig(const std::string& fileName, TEstacao& estacao) {
    return LoadConfig(fileName, estacao.Config, estacao.Language, estacao.PaperSizes);
}
