#include "serverlink/USincronize.h"

#include "foundation/UConfig.h"
#include "foundation/UDbEngine.h"
#include "foundation/UTrace.h"
#include "serverlink/Upload_ZR.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <variant>

namespace {

const std::string CR = "\r";

// The window of the run under way; null outside a run and for a loader called by itself.
ProgressoSincronizacao* progressoAtual = nullptr;

void BombeiaJanela() {
    if (progressoAtual)
        progressoAtual->ProcessaMensagens();
}

// While a window shows the run, the server call runs on a thread of its own and the window keeps handling
// its events for as long as the server takes. The database is only ever used on the caller's thread.
template <class Chamada> auto ChamaServidor(Chamada chamada) -> decltype(chamada()) {
    if (!progressoAtual)
        return chamada();
    auto futuro = std::async(std::launch::async, std::move(chamada));
    while (futuro.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        progressoAtual->ProcessaMensagens();
    return futuro.get();
}

const SoapError* ComoSoap(const std::exception& e) {
    return dynamic_cast<const SoapError*>(&e);
}

bool ErroXml(const std::exception& e) {
    const SoapError* s = ComoSoap(e);
    return s && s->Kind() == SoapErrorKind::Xml;
}

bool FalhaSoap(const std::exception& e) {
    const SoapError* s = ComoSoap(e);
    return s && s->Kind() == SoapErrorKind::Fault;
}

// The elements to read: as many as the count says, never beyond the array's end.
template <class T> size_t Quantos(std::int32_t count, const std::vector<T>& items) {
    return count <= 0 ? 0 : std::min(static_cast<size_t>(count), items.size());
}

int Flag(bool value) {
    return value ? 1 : 0;
}

void Executa(const std::string& sql) {
    Query q;
    q.Add(sql);
    q.ExecSQL();
}

// ---- classes ----

using RespostaClasses = std::variant<ZRWSClass28Definition, ZRWSClass27Definition, ZRWSClass26Definition>;

template <class Definicao>
using OperacaoClasses = Definicao (ZRWSCaptureSoap::*)(const std::string&, const std::string&, const std::string&);

std::string TextoFalhaClasses(const std::exception& e) {
    if (ErroXml(e))
        return "Web Service retornou um erro" + CR + e.what() + CR;
    return "Falha ao Carregar Definições de processos" + CR + "Erro:" + e.what();
}

template <class Definicao>
bool BuscaProcessos(const std::string& userName, const std::string& password, std::string& message, bool* semOperacao,
                    OperacaoClasses<Definicao> operacao, std::optional<Definicao>& resposta) {
    if (semOperacao)
        *semOperacao = false;
    try {
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap();
        resposta = ChamaServidor([&] { return (servico.*operacao)(userName, password, ""); });
        if (!resposta->ErrorMessage.empty()) {
            message = resposta->ErrorMessage;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        if (semOperacao)
            *semOperacao = FalhaSoap(e);
        message = TextoFalhaClasses(e);
        return false;
    }
}

template <class Definicao> bool GravaProcessos(const Definicao& def, std::string& message) {
    using Classe = typename decltype(Definicao::Classes)::value_type;
    constexpr bool comTipo = std::is_same_v<Classe, ZRWSClass28>;
    constexpr bool comConfirmacao = !std::is_same_v<Classe, ZRWSClass26>;
    try {
        Transaction t;
        Executa("delete from ProcDef where Ativo = 0");
        Query q;
        if constexpr (comTipo) {
            q.Add(" insert into ProcDef (ProcID, ProcName, Version, Code, ativo, ProcType, Digitaliza, RequireFoto, "
                  "Protocolo, ConfirmaProtocolo, CPIndexCode, TypeIndexCode) ");
            q.Add(" values ");
            q.Add(" (:ProcId, :ProcName, :Version, :Code, :Ativo, :ProcType, :Digitaliza, :RequireFoto, :Protocolo, "
                  ":ConfirmaProtocolo, :CPIndexCode, :TypeIndexCode) ");
        } else {
            // TypeIndexCode keeps its column default.
            q.Add(" insert into ProcDef (ProcID, ProcName, Version, Code, ativo, ProcType, Digitaliza, RequireFoto, "
                  "Protocolo, ConfirmaProtocolo, CPIndexCode) ");
            q.Add(" values ");
            q.Add(" (:ProcId, :ProcName, :Version, :Code, :Ativo, :ProcType, :Digitaliza, :RequireFoto, :Protocolo, "
                  ":ConfirmaProtocolo, :CPIndexCode) ");
        }
        for (size_t i = 0; i < Quantos(def.numClasses, def.Classes); ++i) {
            const Classe& c = def.Classes[i];
            if (!c.IsCapture)
                continue;
            q.Bind("ProcId", c.ClassID);
            q.Bind("ProcName", c.ClassName);
            q.Bind("Version", "");
            q.Bind("Code", c.ClassCode);
            q.Bind("Ativo", 0);
            q.Bind("ProcType", c.ClassType);
            q.Bind("Protocolo", Flag(c.HasDeliveryProtocol));
            q.Bind("Digitaliza", Flag(c.HasImageCapture));
            q.Bind("RequireFoto", Flag(c.RequiresPhoto));
            if constexpr (comConfirmacao) {
                q.Bind("ConfirmaProtocolo", Flag(!c.DeliveryProtocolConfirmIndexCode.empty()));
                q.Bind("CPIndexCode", c.DeliveryProtocolConfirmIndexCode);
            } else {
                q.Bind("ConfirmaProtocolo", 0);
                q.Bind("CPIndexCode", "");
            }
            if constexpr (comTipo)
                q.Bind("TypeIndexCode", c.TypeIndexCode);
            q.ExecSQL();
        }
        t.Commit();
        return true;
    } catch (const std::exception& e) {
        message = TextoFalhaClasses(e);
        return false;
    }
}

// The newest class operation first; an older one only when the server does not know the newer.
bool BuscaTiposProcesso(const std::string& userName, const std::string& password, std::string& message,
                        std::optional<RespostaClasses>& resposta) {
    const std::string anterior = message;
    bool semOperacao = false;
    std::optional<ZRWSClass28Definition> r28;
    if (BuscaProcessos(userName, password, message, &semOperacao, &ZRWSCaptureSoap::GetClass28Definition, r28)) {
        resposta = std::move(*r28);
        return true;
    }
    if (!semOperacao)
        return false;
    Trace(message);
    std::optional<ZRWSClass27Definition> r27;
    if (BuscaProcessos(userName, password, message, &semOperacao, &ZRWSCaptureSoap::GetClass27Definition, r27)) {
        resposta = std::move(*r27);
    } else {
        if (!semOperacao)
            return false;
        Trace(message);
        std::optional<ZRWSClass26Definition> r26;
        if (!BuscaProcessos(userName, password, message, nullptr, &ZRWSCaptureSoap::GetClass26Definition, r26))
            return false;
        resposta = std::move(*r26);
    }
    message = anterior;
    return true;
}

// ---- the definition tables of one shape ----

// The message of the index fields' and documents' loaders and of InsereDocumentosProcesso.
std::string TextoFalhaSimples(const std::exception& e) {
    if (ErroXml(e))
        return "Web Service retornou um erro" + CR + e.what();
    return e.what();
}

std::string TextoFalhaErro(const std::exception& e) {
    return std::string("Erro: ") + e.what();
}

// The elements a reply counts, never beyond its array's end.
template <class T> std::vector<T> Primeiros(const std::vector<T>& items, std::int32_t count) {
    return std::vector<T>(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(Quantos(count, items)));
}

// One definition table as the server sends it and the station stages it. Each loader is a download (its
// service call and the reply's ErrorMessage) and a staging write; a run downloads everything first and writes
// everything in the one transaction of its final pass, so that nothing of a failed or interrupted run stays in
// the tables.
template <class Definicao, class Item> struct rTabelaDefinicao {
    Definicao (*Chama)(ZRWSCaptureSoap& servico, const std::string& userName, const std::string& password);
    bool Bombeia;       // lets the window handle its events before the call
    bool ExaminaErro;   // stops on the reply's ErrorMessage
    const char* Rotulo; // when set, traced with " #1" before the client is made and " #2" after
    std::string (*TextoFalha)(const std::exception& e);
    const char* Apaga;  // the staged rows
    const char* Insere; // one row, its values bound by Liga
    std::vector<Item> (*Itens)(const Definicao& def);
    void (*Liga)(Query& q, const Item& item);
};

template <class Definicao, class Item>
bool Baixa(const rTabelaDefinicao<Definicao, Item>& tabela, const std::string& userName, const std::string& password,
           std::string& message, std::optional<Definicao>& resposta) {
    try {
        if (tabela.Bombeia)
            BombeiaJanela();
        if (tabela.Rotulo)
            Trace(std::string(tabela.Rotulo) + " #1");
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap();
        if (tabela.Rotulo)
            Trace(std::string(tabela.Rotulo) + " #2");
        resposta = ChamaServidor([&] { return tabela.Chama(servico, userName, password); });
        if (tabela.ExaminaErro && !resposta->ErrorMessage.empty()) {
            message = resposta->ErrorMessage;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        message = tabela.TextoFalha(e);
        return false;
    }
}

// Deletes the table's staged rows, then stages one row per element. Inside a run's transaction this is a
// savepoint.
template <class Definicao, class Item>
bool Grava(const rTabelaDefinicao<Definicao, Item>& tabela, const Definicao& def, std::string& message) {
    try {
        Transaction t;
        Executa(tabela.Apaga);
        Query q;
        q.Add(tabela.Insere);
        for (const Item& item : tabela.Itens(def)) {
            tabela.Liga(q, item);
            q.ExecSQL();
        }
        t.Commit();
        return true;
    } catch (const std::exception& e) {
        message = tabela.TextoFalha(e);
        return false;
    }
}

const rTabelaDefinicao<ZRWSIndexDefinition, ZRWSIndex> Indices{
    [](ZRWSCaptureSoap& s, const std::string& u, const std::string& p) { return s.GetIndexDefinition(u, p, ""); },
    false,
    true,
    "Carregando Indices",
    TextoFalhaSimples,
    "delete from IndexDef where Ativo = 0 ",
    " insert into IndexDef (Ativo, IndexID, IndexName, indexSize, CODE, Type) values (0, :IndexID, :IndexName, "
    ":Size, :CODE, :Type)",
    [](const ZRWSIndexDefinition& d) { return Primeiros(d.Indices, d.numIndices); },
    [](Query& q, const ZRWSIndex& i) {
        Trace("Carregando Indice " + i.IndexName);
        q.Bind("IndexID", i.IndexID);
        q.Bind("IndexName", i.IndexName);
        q.Bind("Type", i.IndexDataType);
        q.Bind("Size", i.IndexSize);
        q.Bind("CODE", i.IndexCode);
    }};

const rTabelaDefinicao<ZRWSDocTypeDefinition, ZRWSDocType> Documentos{
    [](ZRWSCaptureSoap& s, const std::string& u, const std::string& p) { return s.GetDocTypeDefinition(u, p, ""); },
    false,
    true,
    nullptr,
    TextoFalhaSimples,
    "delete from DocDef where Ativo = 0 ",
    " insert into DocDef (Ativo, DocId, DocName, CODE) values (0, :DocID, :DocName, :CODE)",
    [](const ZRWSDocTypeDefinition& d) {
        std::vector<ZRWSDocType> tipos = Primeiros(d.DocTypes, d.numDocTypes);
        // A class always has at least one kind of document.
        if (tipos.empty()) {
            tipos.resize(1);
            tipos[0].ID = 1;
            tipos[0].Name = "Documento";
            tipos[0].Code = "DOC";
        }
        return tipos;
    },
    [](Query& q, const ZRWSDocType& d) {
        q.Bind("DocID", d.ID);
        q.Bind("DocName", d.Name);
        q.Bind("CODE", d.Code);
    }};

struct rItemLista {
    std::int32_t ListId;
    ZRWSListBoxItem Item;
};

const rTabelaDefinicao<ZRWSListBoxDefinition, rItemLista> Listas{
    [](ZRWSCaptureSoap& s, const std::string& u, const std::string& p) { return s.GetListBoxDefinition(u, p, 0); },
    true,
    true,
    nullptr,
    TextoFalhaErro,
    "delete from Listas where Ativo = 0",
    "insert into Listas (ListId, ListValue, ListOrder, Ativo) values (:ListId, :ListValue, :ListOrder, 0) ",
    [](const ZRWSListBoxDefinition& d) {
        std::vector<rItemLista> itens;
        for (const ZRWSListBox& lista : Primeiros(d.ListBoxes, d.numListBoxes))
            for (const ZRWSListBoxItem& item : lista.ListBoxItems)
                itens.push_back({lista.ListBoxID, item});
        return itens;
    },
    [](Query& q, const rItemLista& i) {
        q.Bind("ListId", i.ListId);
        q.Bind("ListValue", i.Item.ItemText);
        q.Bind("ListOrder", i.Item.ItemOrder);
    }};

const rTabelaDefinicao<ZRWSSourceUserDefinition, ZRWSSourceUser> Usuarios{
    [](ZRWSCaptureSoap& s, const std::string& u, const std::string& p) {
        return s.GetUsersDefinition(u, p, static_cast<std::int64_t>(Config.StationId));
    },
    true,
    true,
    nullptr,
    TextoFalhaErro,
    "delete from users where Ativo = 0",
    "insert into users (UserId, UserPwd, UserName, Ativo) values (:UserId, :UserPwd, :UserName, 0) ",
    [](const ZRWSSourceUserDefinition& d) { return Primeiros(d.SourceUsers, d.numUsers); },
    [](Query& q, const ZRWSSourceUser& u) {
        q.Bind("UserId", u.UserID);
        q.Bind("UserName", u.UserName);
        q.Bind("UserPwd", u.UserPWDHash);
    }};

// Sources, types and their links do not stop on the reply's ErrorMessage: a reply without elements leaves
// the table without rows.
const rTabelaDefinicao<ZRWSSourceDefinition, ZRWSSource> Origens{
    [](ZRWSCaptureSoap& s, const std::string& u, const std::string& p) { return s.GetSourceDefinition(u, p, ""); },
    true,
    false,
    nullptr,
    TextoFalhaErro,
    "delete from Sources where Ativo = 0",
    "insert into Sources (SourceId, SourceName, SourceCode, Ativo) values (:SourceId, :SourceName, :SourceCode, 0) ",
    [](const ZRWSSourceDefinition& d) { return Primeiros(d.Sources, d.numSources); },
    [](Query& q, const ZRWSSource& s) {
        q.Bind("SourceId", s.SourceID);
        q.Bind("SourceName", s.SourceName);
        q.Bind("SourceCode", s.SourceCode);
    }};

const rTabelaDefinicao<ZRWSTypeDefinition, ZRWSType> Tipos{
    [](ZRWSCaptureSoap& s, const std::string& u, const std::string& p) { return s.GetTypeDefinition(u, p, ""); },
    true,
    false,
    nullptr,
    TextoFalhaErro,
    "delete from TypeDef where Ativo = 0",
    "insert into TypeDef (TypeId, TypeName, TypeCode, Ativo) values (:TypeId, :TypeName, :TypeCode, 0) ",
    [](const ZRWSTypeDefinition& d) { return Primeiros(d.Types, d.numTypes); },
    [](Query& q, const ZRWSType& t) {
        q.Bind("TypeId", t.TypeID);
        q.Bind("TypeName", t.TypeName);
        q.Bind("TypeCode", t.TypeCode);
    }};

const rTabelaDefinicao<ZRWSSourceClassTypeDefinition, ZRWSSourceClassType> ClassesOrigensTipos{
    [](ZRWSCaptureSoap& s, const std::string& u, const std::string& p) { return s.GetSourceClassTypeDefinition(u, p); },
    true,
    false,
    nullptr,
    TextoFalhaErro,
    "delete from SourcesProcsTypes where Ativo = 0",
    "insert into SourcesProcsTypes (SourceId, ProcId, TypeId, Ativo) values (:SourceId, :ProcId, :TypeId, 0) ",
    [](const ZRWSSourceClassTypeDefinition& d) { return Primeiros(d.SourceClassType, d.numSourceClassTypes); },
    [](Query& q, const ZRWSSourceClassType& s) {
        q.Bind("SourceId", s.SourceID);
        q.Bind("ProcId", s.ClassID);
        q.Bind("TypeId", s.TypeID);
    }};

// ---- per-class details ----

std::string TextoFalhaDefProcessos(const std::exception& e) {
    return "Falha ao Receber Processos" + CR + "Erro: " + e.what();
}

bool BuscaDefProcessos(const std::string& userName, const std::string& password, std::string& message,
                       std::optional<ZRWSClass26Definition>& resposta) {
    try {
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap();
        resposta = ChamaServidor([&] { return servico.GetClass26Definition(userName, password, ""); });
    } catch (const std::exception& e) {
        // The operator sees the reason too, not a text left from an earlier step.
        message = TextoFalhaDefProcessos(e);
        Trace(message, true);
        return false;
    }
    if (!resposta->ErrorMessage.empty()) {
        message = resposta->ErrorMessage;
        return false;
    }
    return true;
}

bool GravaDefProcessos(const ZRWSClass26Definition& def, std::string& message) {
    std::optional<Transaction> t;
    try {
        t.emplace();
        Executa("delete from ProcDocDef where Ativo = 0 ");
        Executa("delete from ProcIndexDef where Ativo = 0 ");
        Executa("delete from ProcCheckItens where Ativo = 0");
    } catch (const std::exception& e) {
        message = TextoFalhaDefProcessos(e);
        Trace(message, true);
        return false;
    }
    for (size_t i = 0; i < Quantos(def.numClasses, def.Classes); ++i) {
        const ZRWSClass26& c = def.Classes[i];
        rResultado inserido = InsereDocumentosProcesso(c.ClassID, c.DocTypes);
        if (inserido.Ok())
            inserido = InsereIndicesProcesso(c.ClassID, c.Indices);
        if (inserido.Ok())
            inserido = InsereCheckItensProcesso(c.ClassID, c.CheckItems);
        if (!inserido.Ok()) {
            message = inserido.Mensagem;
            return false;
        }
    }
    try {
        t->Commit();
        return true;
    } catch (const std::exception& e) {
        message = TextoFalhaDefProcessos(e);
        Trace(message, true);
        return false;
    }
}

// ---- the run ----

// Restores the window of an outer run when a run ends.
class RunComProgresso {
  public:
    explicit RunComProgresso(ProgressoSincronizacao* p) : anterior_(progressoAtual) { progressoAtual = p; }
    ~RunComProgresso() { progressoAtual = anterior_; }
    RunComProgresso(const RunComProgresso&) = delete;
    RunComProgresso& operator=(const RunComProgresso&) = delete;

  private:
    ProgressoSincronizacao* anterior_;
};

// The progress bar and status control of the caller, when it has them.
struct Painel {
    ProgressoSincronizacao* p;
    std::string* passo; // the step under way, which a failure's trace repeats
    void Posicao(int n) const {
        if (p)
            p->DefinePosicao(n);
    }
    void Maximo(int n) const {
        if (p)
            p->DefineMaximo(n);
    }
    void Status() const {
        if (p)
            p->DefineStatus(*passo);
    }
    void Passo(const std::string& texto) const {
        *passo = texto;
        Status();
    }
    void Bombeia() const {
        if (p)
            p->ProcessaMensagens();
    }
};

// Every reply of a run, downloaded before anything is written.
struct Respostas {
    std::optional<RespostaClasses> classes;
    std::optional<ZRWSIndexDefinition> indices;
    std::optional<ZRWSDocTypeDefinition> documentos;
    std::optional<ZRWSClass26Definition> defProcessos;
    std::optional<ZRWSListBoxDefinition> listas;
    std::optional<ZRWSSourceUserDefinition> usuarios;
    std::optional<ZRWSSourceDefinition> origens;
    std::optional<ZRWSTypeDefinition> tipos;
    std::optional<ZRWSSourceClassTypeDefinition> classesOrigensTipos;
};

bool BaixaDefinicoes(const std::string& userName, const std::string& password, const Painel& painel,
                     std::string& message, Respostas& r) {
    painel.Bombeia();
    painel.Posicao(0);
    painel.Maximo(10);
    painel.Passo("Carregando Tipo Processos");
    painel.Posicao(1);
    painel.Bombeia();
    if (!BuscaTiposProcesso(userName, password, message, r.classes))
        return false;

    painel.Passo("Carregando Indices");
    painel.Posicao(2);
    painel.Bombeia();
    if (!Baixa(Indices, userName, password, message, r.indices))
        return false;

    painel.Passo("Carregando Documentos");
    painel.Posicao(3);
    painel.Bombeia();
    if (!Baixa(Documentos, userName, password, message, r.documentos))
        return false;

    painel.Passo("Carregando Def. Processos");
    painel.Posicao(4);
    painel.Bombeia();
    if (!BuscaDefProcessos(userName, password, message, r.defProcessos))
        return false;

    painel.Posicao(5);
    painel.Status();
    painel.Bombeia();
    painel.Passo("Carregando Listas");
    if (!Baixa(Listas, userName, password, message, r.listas))
        return false;

    painel.Posicao(6);
    painel.Status();
    painel.Bombeia();
    painel.Passo("Carregando Usuarios");
    painel.Bombeia();
    if (!Baixa(Usuarios, userName, password, message, r.usuarios))
        return false;

    painel.Posicao(7);
    painel.Passo("Carregando Origens");
    painel.Bombeia();
    if (!Baixa(Origens, userName, password, message, r.origens))
        return false;

    painel.Posicao(8);
    painel.Passo("Carregando Definição de Tipos");
    painel.Bombeia();
    if (!Baixa(Tipos, userName, password, message, r.tipos))
        return false;

    painel.Posicao(9);
    // Only the newest class operation comes with the links of sources, classes and types.
    if (std::holds_alternative<ZRWSClass28Definition>(*r.classes)) {
        painel.Passo("Carregando Classes X Origens X Tipos");
        painel.Bombeia();
        if (!Baixa(ClassesOrigensTipos, userName, password, message, r.classesOrigensTipos))
            return false;
    }
    return true;
}

// An older server gives no links of sources, classes and types: the table ends without rows, and rows an
// earlier loader left staged are not activated either.
bool SemClassesOrigensTipos() {
    Executa("delete from SourcesProcsTypes where Ativo = 0");
    return true;
}

// Stages every table and activates the set, all in one transaction: afterwards the tables hold the new set,
// or (on failure or a crash) the old one and nothing staged. The window gets no turn meanwhile: an event
// handler's writes would join the transaction and be lost with it.
bool GravaEAtiva(const Respostas& r, std::string& message) {
    Transaction t;
    const bool gravou = std::visit([&](const auto& def) { return GravaProcessos(def, message); }, *r.classes) &&
                        Grava(Indices, *r.indices, message) && Grava(Documentos, *r.documentos, message) &&
                        GravaDefProcessos(*r.defProcessos, message) && Grava(Listas, *r.listas, message) &&
                        Grava(Usuarios, *r.usuarios, message) && Grava(Origens, *r.origens, message) &&
                        Grava(Tipos, *r.tipos, message) &&
                        (r.classesOrigensTipos ? Grava(ClassesOrigensTipos, *r.classesOrigensTipos, message)
                                               : SemClassesOrigensTipos());
    if (!gravou)
        return false;
    AtivaDefinicoes();
    t.Commit();
    return true;
}

} // namespace

rResultado InsereDocumentosProcesso(int classId, const std::vector<ZRWSDocType>& items) {
    try {
        Transaction t;
        Query q;
        q.Add(" insert into ProcDocDef (Ativo, ProcId, DocId, IsRequire, IsOverriable, DocOrder) values (0, :ProcId, "
              ":DocId, :IsRequire, :IsOverriable, :DocOrder)");
        for (const ZRWSDocType& d : items) {
            q.Bind("ProcId", classId);
            q.Bind("DocId", d.ID);
            q.Bind("IsRequire", Flag(d.IsRequired));
            q.Bind("IsOverriable", Flag(d.IsOverridable));
            q.Bind("DocOrder", d.Order);
            q.ExecSQL();
        }
        t.Commit();
        return Sucesso();
    } catch (const std::exception& e) {
        return Falha(ECodigoResultado::BancoDeDados, TextoFalhaSimples(e), e.what());
    }
}

rResultado InsereIndicesProcesso(int classId, const std::vector<ZRWSIndex26>& items) {
    try {
        Transaction t;
        Query q;
        q.Add(" insert into ProcIndexDef (Ativo, ProcId, IndexId, IsRequire, IndexOrder, IsSticky, FormatType, "
              "ListBoxId) values (0, :ProcId, :IndexId, :IsRequire, :IndexOrder, :IsSticky, :FormatType, :ListBoxId)");
        for (const ZRWSIndex26& i : items) {
            q.Bind("ProcId", classId);
            q.Bind("IndexId", i.IndexID);
            q.Bind("IsRequire", Flag(i.IsRequired));
            q.Bind("IndexOrder", i.IndexOrder);
            q.Bind("FormatType", i.IndexFormatMask);
            q.Bind("ListBoxId", i.ListBoxID);
            q.Bind("IsSticky", Flag(i.IsSticky));
            q.ExecSQL();
        }
        t.Commit();
        return Sucesso();
    } catch (const std::exception& e) {
        return Falha(ECodigoResultado::BancoDeDados, "Erro ao inserir Indice de Processo " + CR + "Erro: " + e.what(),
                     e.what());
    }
}

rResultado InsereCheckItensProcesso(int classId, const std::vector<ZRWSCheckItem>& items) {
    try {
        Transaction t;
        Query q;
        q.Add(
            "insert into ProcCheckItens (Ativo, ProcId, CheckItemID, CheckItemName, Code, CheckItemOrder, isrequired, "
            "IsOverridable ) values  ");
        q.Add(" (0, :ProcId, :CheckItemID, :CheckItemName, :Code, :CheckItemOrder, :isrequired, :IsOverridable ) ");
        for (const ZRWSCheckItem& c : items) {
            q.Bind("ProcId", classId);
            q.Bind("CheckItemId", c.ID);
            q.Bind("CheckItemName", c.Name);
            q.Bind("Code", c.Code);
            q.Bind("CheckItemOrder", c.Order);
            q.Bind("isRequired", Flag(c.IsRequired));
            q.Bind("IsOverridable", Flag(c.IsOverridable));
            q.ExecSQL();
        }
        t.Commit();
        return Sucesso();
    } catch (const std::exception& e) {
        if (ErroXml(e))
            return Falha(ECodigoResultado::Servidor, "Web Service retornou um erro" + CR + e.what(), e.what());
        return Falha(ECodigoResultado::BancoDeDados,
                     "Erro ao inserrir CheckItem de PRocesso" + CR + "Erro: " + e.what(), e.what());
    }
}

void AtivaDefinicoes() {
    static const char* const comandos[] = {
        "delete from ProcDef where Ativo = 1",
        "delete from IndexDef where Ativo = 1",
        "delete from DocDef where Ativo = 1",
        "delete from ProcDocDef where Ativo = 1",
        "delete from ProcIndexDef where Ativo = 1",
        "delete from ProcCheckItens where Ativo = 1",
        "update ProcCheckItens set Ativo = 1 where Ativo = 0",
        "update ProcDef set Ativo = 1 where Ativo = 0",
        "update IndexDef set Ativo = 1 where Ativo = 0",
        "update DocDef  set Ativo = 1 where Ativo = 0",
        "update ProcDocDef  set Ativo = 1 where Ativo = 0",
        "update ProcIndexDef  set Ativo = 1 where Ativo = 0",
        " delete from users where Ativo = 1",
        "update users set Ativo = 1 where Ativo = 0",
        " delete from listas where Ativo = 1",
        " delete from Sources where Ativo = 1",
        " delete from TypeDef where Ativo = 1",
        " delete from SourcesProcsTypes where Ativo = 1",
        "update listas set Ativo = 1 where Ativo = 0",
        "update Sources set Ativo = 1 where Ativo = 0",
        "update TypeDef set Ativo = 1 where Ativo = 0",
        "update SourcesProcsTypes set Ativo = 1 where Ativo = 0",
    };
    Transaction t;
    Query q;
    for (const char* comando : comandos) {
        q.Clear();
        q.Add(comando);
        q.ExecSQL();
    }
    t.Commit();
}

rResultado SincronizaDefinicoes(const std::string& userName, const std::string& password,
                                ProgressoSincronizacao* progresso) {
    RunComProgresso run(progresso);
    std::string passo;
    const Painel painel{progresso, &passo};
    std::string message;
    std::string detalhe = "falha desconhecida";
    try {
        Respostas respostas;
        if (!BaixaDefinicoes(userName, password, painel, message, respostas))
            return Falha(ECodigoResultado::Servidor, message);
        passo = "Ativando Processos";
        painel.Posicao(10);
        painel.Status();
        painel.Bombeia();
        if (!GravaEAtiva(respostas, message))
            return Falha(ECodigoResultado::BancoDeDados, message);
        return Sucesso();
    } catch (const std::exception& e) {
        detalhe = e.what();
    } catch (...) {
    }
    Trace("Erro - " + passo, true);
    return Falha(ECodigoResultado::BancoDeDados, "Houve um erro ao atualizar os Processos" + CR + "Erro: " + detalhe,
                 detalhe);
}
