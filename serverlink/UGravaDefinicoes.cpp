/*
 * Writes the class details a synchronisation receives into the definition tables and turns their
 * failures into rResultado values. Each Insere function runs one prepared insert through
 * InsereItensClasse, rebinding it per item and marking every row active. Check items pass
 * DefinicaoRecusada first, so a bad row is skipped and traced. FalhaDeXml and TextoFalhaDefinicao
 * tell a reply the SOAP layer could not read apart from a database failure. AtivaDefinicoes
 * empties the definition tables and relies on the caller's transaction to undo a partial run.
 */
#include "serverlink/UGravaDefinicoes.h"

#include "foundation/UTrace.h"
#include "serverlink/USoapCodec.h"

#include <algorithm>

namespace {

// Separates the headline of a failure message from its detail.
const std::string CR = "\r";

} // namespace

int FlagDefinicao(bool value) {
    return value ? 1 : 0;
}

bool DefinicaoRecusada(const char* definicao, std::int64_t id, std::initializer_list<std::string_view> textos) {
    // Every row passes here: the texts are shown only for a row refused, and each character is looked at once
    // (find_first_of would search the three characters for every one of them).
    const auto proibido = [](char c) { return c == '|' || c == '\r' || c == '\n'; };
    // Fast path: when no text holds a forbidden character, nothing is built or traced.
    if (std::none_of(textos.begin(), textos.end(),
                     [&](std::string_view t) { return std::any_of(t.begin(), t.end(), proibido); }))
        return false;
    // Each text is quoted and preceded by a space, with \r and \n written as two visible
    // characters. A code A|B and a name x, line break, y show as "A|B" "x\ny".
    std::string mostrados;
    for (const std::string_view texto : textos) {
        mostrados += " \"";
        for (const char c : texto)
            mostrados += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
        mostrados += "\"";
    }
    Trace(std::string("Definição recusada na sincronização - ") + definicao + " " + std::to_string(id) +
              " com \"|\" ou quebra de linha no código ou nome:" + mostrados,
          true);
    return true;
}

bool FalhaDeXml(const std::exception& e) {
    // Any exception other than a SoapError, or a SoapError of another kind, gives false.
    const auto* s = dynamic_cast<const SoapError*>(&e);
    return s && s->Kind() == SoapErrorKind::Xml;
}

std::string TextoFalhaDefinicao(const std::exception& e) {
    if (FalhaDeXml(e))
        return "Web Service retornou um erro" + CR + e.what();
    return e.what();
}

// Every item of one class into one table; `liga` binds an item, or refuses it by returning false.
template <class Item, class Liga>
void InsereItensClasse(Database& db, const char* sql, const std::vector<Item>& items, Liga liga) {
    // The statement is prepared once and reused, and each item's binds replace the previous item's
    // values before ExecSQL.
    Query q(db);
    q.Add(sql);
    // An exception from any insert stops the loop and leaves the earlier rows for the caller's
    // rollback. A refused item is simply not executed.
    for (const Item& item : items)
        if (liga(q, item))
            q.ExecSQL();
}

rResultado InsereDocumentosProcesso(Database& db, int classId, const std::vector<ZRWSDocType>& items) {
    try {
        InsereItensClasse(db,
                          " insert into ProcDocDef (Ativo, ProcId, DocId, IsRequire, IsOverriable, DocOrder) values "
                          "(1, :ProcId, :DocId, :IsRequire, :IsOverriable, :DocOrder)",
                          items, [classId](Query& q, const ZRWSDocType& d) {
                              q.Bind("ProcId", classId);
                              q.Bind("DocId", d.ID);
                              q.Bind("IsRequire", FlagDefinicao(d.IsRequired));
                              q.Bind("IsOverriable", FlagDefinicao(d.IsOverridable));
                              q.Bind("DocOrder", d.Order);
                              return true;
                          });
        return Sucesso();
    } catch (const std::exception& e) {
        // Whatever the failure, the result code is BancoDeDados; only the message changes for an
        // unreadable reply.
        return Falha(ECodigoResultado::BancoDeDados, TextoFalhaDefinicao(e), e.what());
    }
}

rResultado InsereIndicesProcesso(Database& db, int classId, const std::vector<ZRWSIndex26>& items) {
    try {
        InsereItensClasse(db,
                          " insert into ProcIndexDef (Ativo, ProcId, IndexId, IsRequire, IndexOrder, IsSticky, "
                          "FormatType, ListBoxId) values (1, :ProcId, :IndexId, :IsRequire, :IndexOrder, :IsSticky, "
                          ":FormatType, :ListBoxId)",
                          items, [classId](Query& q, const ZRWSIndex26& i) {
                              q.Bind("ProcId", classId);
                              q.Bind("IndexId", i.IndexID);
                              q.Bind("IsRequire", FlagDefinicao(i.IsRequired));
                              q.Bind("IndexOrder", i.IndexOrder);
                              // The index's format mask is stored in the FormatType column.
                              q.Bind("FormatType", i.IndexFormatMask);
                              q.Bind("ListBoxId", i.ListBoxID);
                              q.Bind("IsSticky", FlagDefinicao(i.IsSticky));
                              return true;
                          });
        return Sucesso();
    } catch (const std::exception& e) {
        return Falha(ECodigoResultado::BancoDeDados, "Erro ao inserir Indice de Processo " + CR + "Erro: " + e.what(),
                     e.what());
    }
}

rResultado InsereCheckItensProcesso(Database& db, int classId, const std::vector<ZRWSCheckItem>& items) {
    try {
        InsereItensClasse(db,
                          "insert into ProcCheckItens (Ativo, ProcId, CheckItemID, CheckItemName, Code, "
                          "CheckItemOrder, isrequired, IsOverridable ) values   (1, :ProcId, :CheckItemID, "
                          ":CheckItemName, :Code, :CheckItemOrder, :isrequired, :IsOverridable ) ",
                          items, [classId](Query& q, const ZRWSCheckItem& c) {
                              // A refused check item is left out before anything is bound, and the
                              // remaining items still go in.
                              if (DefinicaoRecusada("Item de verificação", c.ID, {c.Code, c.Name}))
                                  return false;
                              q.Bind("ProcId", classId);
                              q.Bind("CheckItemId", c.ID);
                              q.Bind("CheckItemName", c.Name);
                              q.Bind("Code", c.Code);
                              q.Bind("CheckItemOrder", c.Order);
                              q.Bind("isRequired", FlagDefinicao(c.IsRequired));
                              q.Bind("IsOverridable", FlagDefinicao(c.IsOverridable));
                              return true;
                          });
        return Sucesso();
    } catch (const std::exception& e) {
        // An unreadable reply is reported as a server failure, and anything else as a database
        // one.
        if (FalhaDeXml(e))
            return Falha(ECodigoResultado::Servidor, "Web Service retornou um erro" + CR + e.what(), e.what());
        return Falha(ECodigoResultado::BancoDeDados,
                     "Erro ao inserrir CheckItem de PRocesso" + CR + "Erro: " + e.what(), e.what());
    }
}

void AtivaDefinicoes(Database& db) {
    // Without a where clause SQLite empties each table at once instead of row by row.
    static const char* const tabelas[] = {"ProcDef",          "IndexDef", "DocDef", "ProcDocDef", "ProcIndexDef",
                                          "ProcCheckItens",   "users",    "listas", "Sources",    "TypeDef",
                                          "SourcesProcsTypes"};
    // One query is reused for every table, and Clear drops the previous statement before each
    // delete.
    Query q(db);
    // Tables are emptied in the listed order. A failure stops at that table, and the exception
    // reaches the caller.
    for (const char* tabela : tabelas) {
        q.Clear();
        q.Add(std::string("delete from ") + tabela);
        q.ExecSQL();
    }
}
