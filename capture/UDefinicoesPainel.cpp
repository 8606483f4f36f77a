/*
 * Reads the index fields of the open process's class from IndexDef joined with ProcIndexDef, in
 * IndexOrder, and turns each row into a panel definition. A field that CampoOculto hides stays in
 * the result with Ativo false and gets no list or value. Every other field gets a running control
 * number, its list items when CampoLista says it is a list, and the value it starts with. List
 * items come from a LISTVAL text, from the Listas table through LISTBOXID or the ListBoxId column,
 * from the class's documents, or else from the type names. CarregaDefinicoesPainel turns any
 * exception of these reads into a failure result.
 */
#include "capture/UDefinicoesPainel.h"

#include <charconv>

#include "capture/USessaoCaptura.h"
#include "foundation/UDbEngine.h"
#include "foundation/UTextos.h"
#include "foundation/UUtils.h"

namespace {

bool Contem(const std::string& texto, const char* palavra) {
    return texto.find(palavra) != std::string::npos;
}

// Searching resumes at the erase position, so a trecho that the join forms with text before that
// position is kept: "aabb" without "ab" gives "ab".
std::string RemoveTodos(std::string texto, const std::string& trecho) {
    for (size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p))
        texto.erase(p, trecho.size());
    return texto;
}

// The codes are taken in ListaTypes order, one per type.
std::vector<std::string> CodigosTipos(const TDefinicoesCaptura& definicoes) {
    std::vector<std::string> codigos;
    for (const rType& tipo : definicoes.ListaTypes)
        codigos.push_back(tipo.TypeCode);
    return codigos;
}

// The order of the tests picks one source. A LISTVAL rule wins over a LISTBOXID rule, which wins
// over the ListBoxId column, then DOCTYPE, and the type names come last. Only a LISTBOXID number
// that cannot be read sets Aviso.
rItensLista ItensLista(TDefinicoesCaptura& definicoes, TProcessoCaptura& processo, Database& db, rIndice& campo,
                       const std::vector<std::string>& nomesTipos) {
    rItensLista lista;
    const std::string& regras = campo.FormatType;
    if (Contem(regras, "LISTVAL(")) {
        lista.Itens = ValoresListaFormato(regras);
    } else if (Contem(regras, "LISTBOXID(")) {
        lista.Aviso = CarregaListaFormato(db, regras, lista.Itens).Mensagem;
    } else if (campo.ListBoxId > 0) {
        lista.Itens = CarregaLista(db, campo.ListBoxId);
    } else if (Contem(regras, "DOCTYPE")) {
        lista.Itens = CarregaDocTypes(definicoes, db, processo.ProcessoAtual.Classe.ProcId);
        campo.IsDocType = true;
    } else {
        lista.Itens = nomesTipos;
    }
    // Document and type fields are stored as codes; the list shows names.
    if (campo.IsDocType) {
        for (const rDocTypes& doc : definicoes.ListaDocTypes)
            lista.Codigos.push_back(doc.code);
    } else if (campo.IsTypeIndex || Contem(regras, "TYPECODE")) {
        lista.Codigos = CodigosTipos(definicoes);
    }
    return lista;
}

// numero is the count of shown fields before this one, given by the caller. Ativo starts true, and
// the caller clears it for a hidden field.
rIndice LeCampo(const TProcessoCaptura& processo, const Query& q, int numero) {
    rIndice campo;
    campo.Type = q.Text("Type");
    campo.IndexSize = q.Int("IndexSize");
    campo.IsRequire = q.Int("isRequire");
    campo.IndexId = q.Int("IndexId");
    campo.IsSticky = q.Int("isSticky");
    campo.IndexCode = q.Text("IndexCode");
    campo.IndexName = q.Text("IndexName");
    campo.NumControle = numero;
    campo.FormatType = q.Text("FormatType");
    campo.ListBoxId = q.Int("ListBoxId");
    // A class without a type field names none; a field without a code is then no type field.
    const std::string& codigoTipo = processo.ProcessoAtual.Classe.TypeIndexCode;
    campo.IsTypeIndex = !codigoTipo.empty() && campo.IndexCode == codigoTipo;
    campo.Ativo = true;
    return campo;
}

} // namespace

// Example: "a ; b" gives {"a","b"}; "a;;b" gives {"a","","b"}; "\"x;y\" z" gives {"x;y","z"}. A
// NUL character ends the text like its end, and blanks before the first value are skipped.
std::vector<std::string> TextoDelimitado(const std::string& texto, char delimitador) {
    std::vector<std::string> valores;
    const size_t n = texto.size();
    auto fim = [&](size_t p) { return p >= n || texto[p] == '\0'; };
    auto branco = [&](size_t p) { return !fim(p) && static_cast<unsigned char>(texto[p]) <= ' '; };
    size_t p = 0;
    while (branco(p))
        ++p;
    while (!fim(p)) {
        std::string valor;
        // A quote counts as an opening only at the start of a value; elsewhere it is an ordinary
        // character. A quote that is never closed runs the value to the end. Text right after a
        // closing quote starts the next value: "\"a\"b" gives {"a","b"}.
        if (texto[p] == '"') {
            for (++p; !fim(p); ++p) {
                if (texto[p] != '"') {
                    valor += texto[p];
                } else if (p + 1 < n && texto[p + 1] == '"') {
                    valor += '"';
                    ++p;
                } else {
                    ++p;
                    break;
                }
            }
        } else {
            const size_t inicio = p;
            while (!fim(p) && !branco(p) && texto[p] != delimitador)
                ++p;
            valor = texto.substr(inicio, p - inicio);
        }
        valores.push_back(valor);
        while (branco(p))
            ++p;
        if (!fim(p) && texto[p] == delimitador) {
            // The trailing empty value appears only when the delimiter is the very last character:
            // "a;" gives {"a",""} but "a; " gives {"a"}.
            if (fim(p + 1))
                valores.emplace_back();
            do
                ++p;
            while (branco(p));
        }
    }
    return valores;
}

// Rule words are split at '|'. Every ")" is removed, including any inside a value:
// "LISTVAL(A;B;C)|X" gives {"A","B","C"}.
std::vector<std::string> ValoresListaFormato(const std::string& FormatType) {
    for (const std::string& regra : DivideTexto(FormatType, '|'))
        if (Contem(regra, "LISTVAL"))
            return TextoDelimitado(RemoveTodos(RemoveTodos(regra, "LISTVAL("), ")"), ';');
    return {};
}

std::vector<std::string> CarregaLista(Database& db, int ListId) {
    Query q(db);
    q.Add("select ListValue from Listas where ListId = :ListId and Ativo = 1 order by ListOrder");
    q.Bind("ListId", ListId);
    q.Open();
    std::vector<std::string> valores;
    // RecordCount serves only to reserve room; the rows are still read until Next returns false.
    valores.reserve(static_cast<size_t>(q.RecordCount()));
    while (q.Next())
        valores.push_back(q.Text("ListValue"));
    return valores;
}

// Example: "LISTBOXID( 12 )|X" becomes " 12 )|X" once the marker is removed, " 12 " at the first
// ')', and "12" when trimmed of spaces. from_chars must use the whole text, so "12a" or an empty
// number fails.
bool LeIdentificacaoLista(const std::string& FormatType, int& ListId) {
    const size_t inicio = FormatType.find("LISTBOXID(");
    if (inicio == std::string::npos)
        return false;
    std::string numero = RemoveTodos(FormatType.substr(inicio), "LISTBOXID(");
    numero = numero.substr(0, numero.find(')'));
    const size_t primeiro = numero.find_first_not_of(' ');
    if (primeiro == std::string::npos)
        return false;
    numero = numero.substr(primeiro, numero.find_last_not_of(' ') - primeiro + 1);
    const char* fim = numero.data() + numero.size();
    auto [onde, erro] = std::from_chars(numero.data(), fim, ListId);
    return erro == std::errc() && onde == fim;
}

rResultado CarregaListaFormato(Database& db, const std::string& FormatType, std::vector<std::string>& valores) {
    int id = 0;
    // valores is cleared first, so a failed read leaves it empty.
    valores.clear();
    if (!LeIdentificacaoLista(FormatType, id))
        return Falha(ECodigoResultado::Configuracao, "Identificação de Lista Inválida");
    valores = CarregaLista(db, id);
    return Sucesso();
}

// The first saved value with that code wins. Dates are saved in ISO form and shown in the
// Brazilian form.
std::string PegaValorGravado(const TProcessoCaptura& processo, const std::string& IndexCode, const std::string& Type) {
    for (const rIndice& gravado : processo.ProcessoAtual.IndicesGravados)
        if (gravado.IndexCode == IndexCode)
            return Type == "DT" ? IsoDateToBr(gravado.IndexValue) : gravado.IndexValue;
    return {};
}

// A sticky field takes its kept value only in a new process. In an edited process it takes the
// saved value like any other field. A sticky field with no kept value starts empty unless a
// parameter fills it.
std::string ValorInicialCampo(const TDefinicoesCaptura& definicoes, const TProcessoCaptura& processo,
                              const rIndice& campo) {
    std::string valor;
    if (campo.IsSticky == 1 && !processo.EditandoProcesso) {
        for (const rIndexStickys& guardado : definicoes.Sticks.Valores) {
            if (guardado.IndexId == campo.IndexId) {
                valor = campo.Type == "DT" ? IsoDateToBr(guardado.Valor) : guardado.Valor;
                break;
            }
        }
    } else {
        valor = PegaValorGravado(processo, campo.IndexCode, campo.Type);
    }
    std::string parametro = PegaParametro(definicoes.Parametros, campo.IndexCode);
    return parametro.empty() ? valor : parametro;
}

// The type field is hidden only when no type was read for the class, since its list would be
// empty.
bool CampoOculto(const TDefinicoesCaptura& definicoes, const rIndice& campo) {
    return Contem(campo.FormatType, "SOURCECODE") || Contem(campo.FormatType, "LOCATIONCODE") ||
           (campo.IsTypeIndex && definicoes.ListaTypes.empty());
}

bool CampoLista(const rIndice& campo) {
    const std::string& regras = campo.FormatType;
    return Contem(regras, "LISTVAL(") || Contem(regras, "LISTBOXID(") || Contem(regras, "DOCTYPE") ||
           campo.ListBoxId > 0 || campo.IsTypeIndex;
}

namespace {

// The types are read before the rows are walked because CampoOculto looks at ListaTypes for the
// type field, and a list field with no other source shows nomesTipos.
std::vector<rDefinicaoCampo> LeDefinicoesPainel(TDefinicoesCaptura& definicoes, TProcessoCaptura& processo,
                                                Database& db) {
    const int ProcId = processo.ProcessoAtual.Classe.ProcId;
    Query q(db);
    q.Add(" select IndexDef.IndexId, IndexName, IndexSize, Type, FormatType, ProcIndexDef.isRequire, isSticky, "
          "code as IndexCode, IndexOrder, ListBoxId ");
    q.Add(" from IndexDef, ProcIndexDef where ProcId= :ProcId and ProcIndexDef.IndexId = IndexDef.IndexId and "
          "ProcIndexDef.Ativo = 1 and IndexDef.Ativo = 1");
    q.Add(" order by IndexOrder ");
    q.Bind("ProcId", ProcId);
    q.Open();
    const std::vector<std::string> nomesTipos = CarregaTypes(definicoes, db, processo.ProcessoAtual.SourceId, ProcId);
    std::vector<rDefinicaoCampo> lidas;
    // A hidden field takes the current count without raising it, so with fields A (hidden), B and
    // C, A and B both get 0 and C gets 1.
    int numero = 0;
    while (q.Next()) {
        rDefinicaoCampo definicao;
        definicao.Campo = LeCampo(processo, q, numero);
        rIndice& campo = definicao.Campo;
        if (CampoOculto(definicoes, campo)) {
            campo.Ativo = false;
        } else {
            ++numero;
            if (CampoLista(campo))
                definicao.Lista = ItensLista(definicoes, processo, db, campo, nomesTipos);
            definicao.ValorInicial = ValorInicialCampo(definicoes, processo, campo);
        }
        lidas.push_back(std::move(definicao));
    }
    return lidas;
}

} // namespace

// campos is assigned only after the whole read succeeds, so a failure leaves the caller's vector
// as it was.
rResultado CarregaDefinicoesPainel(TDefinicoesCaptura& definicoes, TProcessoCaptura& processo, Database& db,
                                   std::vector<rDefinicaoCampo>& campos) {
    try {
        campos = LeDefinicoesPainel(definicoes, processo, db);
        return Sucesso();
    } catch (const std::exception& e) {
        return FalhaExcecao(e, ECodigoResultado::Falha, e.what());
    }
}
