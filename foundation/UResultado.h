// The one way a failure crosses from one subsystem to another (store, server link, imaging, package): a code
// the caller can act on, the operator's text in Portuguese and a detail for the trace. Exceptions stay inside
// the unit that throws them.
#pragma once

#include <string>
#include <utility>

enum class ECodigoResultado {
    Ok,
    Falha,        // nothing more specific to say
    BancoDeDados, // the local database refused or failed
    Arquivo,      // a file or folder could not be read, written, renamed or removed
    Configuracao, // the INI or a definition is missing or invalid
    Servidor,     // the capture server could not be reached or answered with an error
    Ftp,          // the FTP server could not be reached or refused
    Pacote,       // a package or its index text is invalid
    Scanner,      // the device layer failed; Subcodigo holds its status
    Cancelado,    // the operator or a close request stopped it
};

struct rResultado {
    ECodigoResultado Codigo = ECodigoResultado::Ok;
    std::string Mensagem; // for the operator, Portuguese
    std::string Detalhe;  // for the trace: the lower layer's own words
    int Subcodigo = 0;    // the lower layer's own code where the caller needs it (scanner status, curl code...)
    bool Ok() const noexcept { return Codigo == ECodigoResultado::Ok; }
};

inline rResultado Sucesso() {
    return {};
}

inline rResultado Falha(ECodigoResultado codigo, std::string mensagem, std::string detalhe = {}, int subcodigo = 0) {
    return {codigo, std::move(mensagem), std::move(detalhe), subcodigo};
}
