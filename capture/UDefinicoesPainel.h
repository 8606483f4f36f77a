#pragma once
#include <string>
#include <vector>

#include "capture/UClasses.h"

// What the index panel of a class shows, read from the local definition tables before any control is made:
// the fields in IndexOrder, the items of each list field and the value each field starts with.

class Database;
struct TDefinicoesCaptura;
struct TProcessoCaptura;

// The items of a list field and the codes that its values are stored as.
struct rItensLista {
    std::vector<std::string> Itens;
    std::vector<std::string> Codigos;
    // Why the list could not be read, for the operator; "" when it was.
    std::string Aviso;
};

// One field of the class's panel.
struct rDefinicaoCampo {
    // Ativo false for a field without a control (filled in by the station); NumControle counts the others.
    rIndice Campo;
    rItensLista Lista;
    std::string ValorInicial;
};

// The active index fields of the class of the session's ProcessoAtual, with their lists and initial values. Reads
// the types of the class for its source (ListaTypes) and, for a "DOCTYPE" field, its documents (ListaDocTypes).
// A failure carries the database's words as its message.
rResultado CarregaDefinicoesPainel(TDefinicoesCaptura& definicoes, TProcessoCaptura& processo, Database& db,
                                   std::vector<rDefinicaoCampo>& campos);

// Fields holding "SOURCECODE" or "LOCATIONCODE", and the type field of a class without types, have no control.
bool CampoOculto(const TDefinicoesCaptura& definicoes, const rIndice& campo);
// The field is shown as a list box.
bool CampoLista(const rIndice& campo);

// ---- Lists ----

// The delimited-text rule of the lists: values separated by the delimiter or by blanks and control
// characters; a value that starts with a double quote runs to the closing quote ("" is a quote inside it)
// and keeps its blanks and delimiters. Two delimiters in a row and a last delimiter give empty values.
std::vector<std::string> TextoDelimitado(const std::string& texto, char delimitador);
// The values of the first rule word holding "LISTVAL": "LISTVAL(" and ")" removed, split at ";".
std::vector<std::string> ValoresListaFormato(const std::string& FormatType);
// The active values of a list (Listas), in ListOrder; a null value is an empty item. Errors reach the caller.
std::vector<std::string> CarregaLista(Database& db, int ListId);
// The number inside "LISTBOXID(n)"; false when it cannot be read.
bool LeIdentificacaoLista(const std::string& FormatType, int& ListId);
// CarregaLista of the LISTBOXID number into valores; a number that cannot be read fails with "Identificação de
// Lista Inválida" and gives no value.
rResultado CarregaListaFormato(Database& db, const std::string& FormatType, std::vector<std::string>& valores);

// ---- Initial values ----

// IndexValue of the first saved value of ProcessoAtual.IndicesGravados with that IndexCode, "dd/mm/yyyy"
// for a "DT" field; "" when there is none.
std::string PegaValorGravado(const TProcessoCaptura& processo, const std::string& IndexCode, const std::string& Type);
// The value a field starts with: its kept value (a new process) or its saved value (an edited process),
// replaced by a start parameter of its IndexCode that is not empty.
std::string ValorInicialCampo(const TDefinicoesCaptura& definicoes, const TProcessoCaptura& processo,
                              const rIndice& campo);
