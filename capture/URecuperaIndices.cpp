/*
 * Reads a process's saved index values back from CaptureProcsIndexValues and, when the process has
 * no rows there, rebuilds them from the first line of the index text kept in its zip package. The
 * loaders open their query through AbreComRecuperacao, which calls RecuperaIndices while the
 * result is empty. RecuperaIndices finds the package, reads the member through CarregaTextoPacote,
 * splits the header with SeparaCamposCabecalho and hands the fields to ReescreveIndices.
 * ReescreveIndices rejoins pieces split at blanks, checks every code and value, and inserts the
 * rows in one transaction. NomeCampo and ValorCampo split each "code=value" field.
 */
#include "capture/URecuperaIndices.h"

#include <algorithm>
#include <filesystem>

#include "capture/UZip.h"
#include "capture/Uvalidate.h"
#include "foundation/UChaves.h"
#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "foundation/UUtils.h"
#include "platform/Cp1252.h"

namespace {

// A blank here is any byte from 1 up to the space, so tabs and other control characters also
// separate fields. NUL is left out because SeparaCamposCabecalho already stops at it.
bool Branco(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= ' ';
}

// Runs the loader's query, restoring the rows from the package while there are none (at most three times).
int AbreComRecuperacao(const TEstacao& estacao, Database& db, Query& q, int ClassId, int CaptureProcId) {
    q.Open();
    // The result of RecuperaIndices is not looked at; the reopened query decides. Example: the
    // first open is empty, the first restoration writes the rows, the second open finds them, and
    // 1 is returned. A package that never yields rows gives four opens and 3.
    int restauracoes = 0;
    while (q.RecordCount() == 0 && restauracoes < 3) {
        ++restauracoes;
        RecuperaIndices(estacao, db, ClassId, CaptureProcId);
        q.Open();
    }
    return restauracoes;
}

aIndices LeIndices(Query& q, bool comFormato) {
    aIndices indices;
    // posicao counts every row read, so a null IndexCode on the third row becomes "SemIndexCode_2"
    // and such rows keep distinct codes.
    for (int posicao = 0; q.Next(); ++posicao) {
        rIndice indice;
        indice.IndexValue = q.Text("IndexValue");
        if (comFormato)
            indice.FormatType = q.Text("FormatType");
        indice.IndexCode = q.IsNull("IndexCode") ? "SemIndexCode_" + std::to_string(posicao) : q.Text("IndexCode");
        indices.push_back(std::move(indice));
    }
    return indices;
}

} // namespace

std::string NomeCampo(const std::string& Campo) {
    const size_t igual = Campo.find('=');
    // Example: "NOME=Ana" gives "NOME", while "Ana" and "=Ana" both give "".
    return igual == std::string::npos ? std::string() : Campo.substr(0, igual);
}

std::string ValorCampo(const std::string& Campo) {
    // Every occurrence of marca is dropped, not only the leading one. Example: "COD=12=3" gives
    // "12=3" and "COD=aCOD=b" gives "ab". A field with an empty name, such as "=x", loses every
    // "=" and gives "x".
    const std::string marca = NomeCampo(Campo) + "=";
    std::string valor;
    for (size_t i = 0; i < Campo.size();) {
        if (Campo.compare(i, marca.size(), marca) == 0) {
            i += marca.size();
        } else {
            valor += Campo[i++];
        }
    }
    return valor;
}

int PegaIndexIdPorCodigo(Database& db, const std::string& Codigo) {
    Query q(db);
    // A restored value of a field the server no longer sends keeps its IndexId.
    q.Add("select IndexId from IndexDef where Code = :Code order by Ativo desc ");
    q.Bind("CODE", Codigo);
    q.Open();
    // Only the first row is read; with the ordering above, an active definition wins over inactive
    // ones of the same code.
    return q.Next() ? q.Int("IndexId") : 0;
}

std::vector<std::string> SeparaCamposCabecalho(const std::string& Linha) {
    std::vector<std::string> campos;
    // A NUL ends the text: no rule below would step over it.
    const size_t n = std::min(Linha.size(), Linha.find('\0'));
    size_t p = 0;
    while (p < n && Branco(Linha[p]))
        ++p;
    while (p < n) {
        std::string campo;
        if (Linha[p] == '"') {
            // A doubled quote inside stands for one.
            for (++p; p < n; ++p) {
                if (Linha[p] == '"') {
                    if (p + 1 < n && Linha[p + 1] == '"') {
                        campo += '"';
                        ++p;
                        continue;
                    }
                    ++p;
                    break;
                }
                campo += Linha[p];
            }
        } else {
            const size_t inicio = p;
            // An unquoted field runs up to a blank, a control byte or "|". So "Joao Silva" yields
            // two fields, "Joao" and "Silva", which ReescreveIndices joins back.
            while (p<n&& static_cast<unsigned char>(Linha[p])> ' ' && Linha[p] != '|')
                ++p;
            campo = Linha.substr(inicio, p - inicio);
        }
        campos.push_back(campo);
        while (p < n && Branco(Linha[p]))
            ++p;
        // Example: 12|345 |"a ""b"""| yields "12", "345", a "b" with its quotes, and an empty
        // fourth field. Two bars in a row also give an empty field, because the unquoted branch
        // stops at once on the second bar.
        if (p < n && Linha[p] == '|') {
            // Without this, a "|" as the very last character would add nothing, because the outer
            // loop ends there.
            if (p + 1 == n)
                campos.emplace_back();
            do
                ++p;
            while (p < n && Branco(Linha[p]));
        }
    }
    return campos;
}

bool ReescreveIndices(Database& db, int ClassId, int CaptureProcId, std::vector<std::string> Campos) {
    // A piece without a name was split from the value before it at a blank.
    for (size_t i = 6; i < Campos.size();) {
        if (!NomeCampo(Campos[i]).empty()) {
            ++i;
            continue;
        }
        if (i == 0)
            throw std::runtime_error("Cabeçalho de índices inválido");
        std::string parte = Campos[i];
        std::erase(parte, '=');
        Campos[i - 1] += " " + parte;
        Campos.erase(Campos.begin() + static_cast<long>(i));
        --i;
    }
    if (Campos.size() <= 6)
        throw std::runtime_error("Cabeçalho sem valores de índices");
    // The same check as the values typed at the conclusion: a restored value must not forge a field or a line of
    // the batch's index text either.
    for (size_t i = 6; i < Campos.size(); ++i) {
        const std::string codigo = NomeCampo(Campos[i]);
        std::string motivo = ValorForaDoTexto("O código do campo " + codigo, codigo);
        if (motivo.empty())
            motivo = ValorForaDoTexto("O campo " + codigo, ValorCampo(Campos[i]));
        if (!motivo.empty())
            throw std::runtime_error(motivo);
    }
    // The count and the inserts share one transaction. A process that already has any row is left
    // as it is, and false is returned without Commit.
    Transaction t(db);
    Query existentes(db);
    existentes.Add("select count(*) as Total from CaptureProcsIndexValues where CaptureProcId = :CaptureProcId");
    existentes.Bind("CaptureProcId", CaptureProcId);
    existentes.Open();
    if (existentes.Next() && existentes.Int("Total") > 0)
        return false;
    for (size_t i = 6; i < Campos.size(); ++i) {
        const std::string codigo = NomeCampo(Campos[i]);
        Query q(db);
        q.Add(" insert into CaptureProcsIndexValues (ProcId, CaptureprocId, IndexValue, IndexCode, IndexId ) ");
        q.Add(" values ");
        q.Add(" (:ProcId, :CaptureprocId, :IndexValue, :IndexCode, :IndexId ) ");
        q.Bind("ProcId", ClassId);
        q.Bind("CaptureProcId", CaptureProcId);
        // The lookup runs once per field inside the same transaction; a code with no definition is
        // stored with IndexId 0.
        q.Bind("IndexId", PegaIndexIdPorCodigo(db, codigo));
        q.Bind("IndexCode", codigo);
        q.Bind("IndexValue", ValorCampo(Campos[i]));
        q.ExecSQL();
    }
    t.Commit();
    return true;
}

bool CarregaTextoPacote(const std::string& senhaPacote, const std::string& ArquivoZip, const std::string& NomeTexto,
                        std::string& Texto) {
    std::error_code erro;
    // The error_code form of exists does not throw, and an unreadable path counts as missing.
    if (!std::filesystem::exists(ArquivoZip, erro)) {
        Trace("Falha ao carregar PRTXT, não encontrado arquivo " + ArquivoZip, true);
        return false;
    }
    try {
        TLeitorZip zip(ArquivoZip, senhaPacote);
        // A package without the member fails here without a trace; RecuperaIndices traces that
        // case.
        if (!zip.Contem(NomeTexto))
            return false;
        Texto = zip.Le(NomeTexto, MaiorTextoRecebido);
        return true;
    } catch (const std::exception& e) {
        Trace("Falha ao carregar PRTXT de " + ArquivoZip + ": " + e.what(), true);
        return false;
    }
}

bool RecuperaIndices(const TEstacao& estacao, Database& db, int ClassId, int CaptureProcId) {
    const std::string processo = std::to_string(CaptureProcId);
    const std::string classe = std::to_string(ClassId);
    Trace("Recuperando Indices - CaptureProcId: " + processo + " Classe: " + classe, true);
    const std::string falha =
        "Falha Recuperando Indices - CaptureProcId: " + processo + " Classe: " + classe + " Erro: ";
    // A library that did not set up the working folders.
    const std::string pastaZip = estacao.DirZip.empty() ? estacao.Config.Diretorio + "Zip/" : estacao.DirZip;
    try {
        const std::string pacote = pastaZip + processo + ".zip";
        const std::string nomeTexto = classe + ".txt";
        // This exists takes no error code, so a filesystem error throws and is traced by the catch
        // below.
        if (!std::filesystem::exists(pacote)) {
            Trace(falha + "Não foi encontrado " + pacote, true);
            return false;
        }
        std::string bytes;
        if (!CarregaTextoPacote(SenhaPacote(estacao.IniFileName), pacote, nomeTexto, bytes)) {
            Trace(falha + "Não foi encontrado " + nomeTexto + " em " + pacote, true);
            return false;
        }
        const std::string texto = DecodeTextBytes(bytes);
        // Only the first line, up to the first CR or LF, is the header. Example: "A|123|..."
        // followed by CR LF splits with "123" at position 1.
        const std::string linha = texto.substr(0, texto.find_first_of("\r\n"));
        const std::vector<std::string> campos = SeparaCamposCabecalho(linha);
        // A package holding another process's index text must not give this process that process's values.
        if (campos.size() < 2 || campos[1] != processo) {
            Trace(falha + "o cabeçalho do índice é do processo " + (campos.size() < 2 ? std::string() : campos[1]) +
                      ", não deste",
                  true);
            return false;
        }
        if (!ReescreveIndices(db, ClassId, CaptureProcId, campos)) {
            Trace(falha + "o processo já possui índices gravados", true);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        Trace(falha + e.what(), true);
        return false;
    }
}

rResultado CarregaIndicesFormatados(const TEstacao& estacao, Database& db, int ClassId, int CaptureProcId,
                                    aIndices& Indices) {
    try {
        Query q(db);
        q.Add("select distinct IV.*, FormatType from CaptureProcsIndexValues as IV, ProcIndexDef as ID where "
              "ID.ProcId = IV.ProcId and IV.CaptureProcId = :CaptureProcId and IV.IndexId = ID.IndexId and Ativo = 1");
        q.Bind("CaptureProcId", CaptureProcId);
        const int restauracoes = AbreComRecuperacao(estacao, db, q, ClassId, CaptureProcId);
        // The trace only records that nothing was found; the call still succeeds, with Indices
        // emptied.
        if (q.RecordCount() == 0)
            Trace("Não foi possivel encontrar indices para o CaptureProcId:" + std::to_string(CaptureProcId) +
                      " ClassId:" + std::to_string(ClassId) +
                      " Tentativas de Recuperar:" + std::to_string(restauracoes),
                  true);
        // Indices is assigned only after the query succeeded, so on an exception the caller's
        // array keeps its contents.
        Indices = LeIndices(q, true);
        return Sucesso();
    } catch (const std::exception& e) {
        return FalhaExcecao(e, ECodigoResultado::Falha, e.what());
    }
}

void CarregaIndicesGravados(const TEstacao& estacao, Database& db, int ClassId, int CaptureProcId, aIndices& Indices) {
    Query q(db);
    q.Add("select distinct IV.* from CaptureProcsIndexValues as IV where IV.CaptureProcId = :CaptureProcId");
    q.Bind("CaptureProcId", CaptureProcId);
    // There is no try here: a database error reaches the caller, and the restoration count is
    // dropped.
    AbreComRecuperacao(estacao, db, q, ClassId, CaptureProcId);
    Indices = LeIndices(q, false);
}
