#include "serverlink/USincronize.h"

#include "foundation/UDbEngine.h"
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "serverlink/UChamadasSincronize.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace {

const std::string CR = "\r";

// The progress bar and status control of the caller, when it has them, and the step under way.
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
    // A new step: the status control shows it and the trace gets it.
    void Passo(const std::string& texto) const {
        *passo = texto;
        Trace(texto);
        Status();
    }
    void Bombeia() const {
        if (p)
            p->ProcessaMensagens();
    }
};

// The elements to read: as many as the count says, never beyond the array's end.
template <class T> size_t Quantos(std::int32_t count, const std::vector<T>& items) {
    return count <= 0 ? 0 : std::min(static_cast<size_t>(count), items.size());
}

// ---- classes ----

using RespostaClasses = std::variant<ZRWSClass28Definition, ZRWSClass27Definition, ZRWSClass26Definition>;

template <class Definicao>
using OperacaoClasses = Definicao (ZRWSCaptureSoap::*)(const std::string&, const std::string&, const std::string&);

template <class Definicao>
Chamada<Definicao> IniciaClasses(Vagas& vagas, const rFonteCaptura& config, const std::string& userName,
                                 const std::string& password, OperacaoClasses<Definicao> operacao) {
    return IniciaChamada(vagas, config, [=](ZRWSCaptureSoap& s) { return (s.*operacao)(userName, password, ""); });
}

std::string TextoFalhaClasses(const std::exception& e) {
    if (FalhaDeXml(e))
        return "Web Service retornou um erro" + CR + e.what() + CR;
    return "Falha ao Carregar Definições de processos" + CR + "Erro:" + e.what();
}

// A failure of the server's side or of the database's, its text traced when asked.
rResultado FalhaServidor(std::string mensagem, bool registra = false) {
    if (registra)
        Trace(mensagem);
    return Falha(ECodigoResultado::Servidor, std::move(mensagem));
}

rResultado FalhaBanco(std::string mensagem) {
    return Falha(ECodigoResultado::BancoDeDados, std::move(mensagem));
}

// One class operation's reply, with the class loaders' step texts.
template <class Definicao>
rResultado BuscaProcessos(Chamada<Definicao> chamada, const Painel& painel, std::optional<RespostaClasses>& resposta) {
    painel.Passo("Carregando Processos #1");
    std::optional<Definicao> recebida;
    try {
        recebida = Resposta(chamada, painel.p);
    } catch (const std::exception& e) {
        return FalhaServidor(TextoFalhaClasses(e), true);
    }
    painel.Passo("Carregando Processos #2");
    if (!recebida->ErrorMessage.empty())
        return FalhaServidor(recebida->ErrorMessage, true);
    resposta = std::move(*recebida);
    painel.Passo("Carregados");
    return Sucesso();
}

template <class Definicao> rResultado GravaProcessos(Database& db, const Definicao& def) {
    using Classe = typename decltype(Definicao::Classes)::value_type;
    constexpr bool comTipo = std::is_same_v<Classe, ZRWSClass28>;
    constexpr bool comConfirmacao = !std::is_same_v<Classe, ZRWSClass26>;
    try {
        Query q(db);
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
            std::string_view confirmacao, tipo;
            if constexpr (comConfirmacao)
                confirmacao = c.DeliveryProtocolConfirmIndexCode;
            if constexpr (comTipo)
                tipo = c.TypeIndexCode;
            if (DefinicaoRecusada("Classe", c.ClassID, {c.ClassCode, c.ClassName, confirmacao, tipo}))
                continue;
            q.Bind("ProcId", c.ClassID);
            q.Bind("ProcName", c.ClassName);
            q.Bind("Version", "");
            q.Bind("Code", c.ClassCode);
            q.Bind("Ativo", 1);
            q.Bind("ProcType", c.ClassType);
            q.Bind("Protocolo", FlagDefinicao(c.HasDeliveryProtocol));
            q.Bind("Digitaliza", FlagDefinicao(c.HasImageCapture));
            q.Bind("RequireFoto", FlagDefinicao(c.RequiresPhoto));
            if constexpr (comConfirmacao) {
                q.Bind("ConfirmaProtocolo", FlagDefinicao(!c.DeliveryProtocolConfirmIndexCode.empty()));
                q.Bind("CPIndexCode", c.DeliveryProtocolConfirmIndexCode);
            } else {
                q.Bind("ConfirmaProtocolo", 0);
                q.Bind("CPIndexCode", "");
            }
            if constexpr (comTipo)
                q.Bind("TypeIndexCode", c.TypeIndexCode);
            q.ExecSQL();
        }
        return Sucesso();
    } catch (const std::exception& e) {
        return FalhaBanco(TextoFalhaClasses(e));
    }
}

// The newest class operation first (already under way); after any failure of one, the next older one: an older
// server lacks the newer operations, and a reply lost or garbled on the way may come whole from another. All
// three failing leave the failure of the oldest.
rResultado BuscaTiposProcesso(Vagas& vagas, const rFonteCaptura& config, const std::string& userName,
                              const std::string& password, Chamada<ZRWSClass28Definition> c28, const Painel& painel,
                              std::optional<RespostaClasses>& resposta) {
    rResultado busca = BuscaProcessos(std::move(c28), painel, resposta);
    if (!busca.Ok())
        busca = BuscaProcessos(IniciaClasses(vagas, config, userName, password, &ZRWSCaptureSoap::GetClass27Definition),
                               painel, resposta);
    if (!busca.Ok())
        busca = BuscaProcessos(IniciaClasses(vagas, config, userName, password, &ZRWSCaptureSoap::GetClass26Definition),
                               painel, resposta);
    return busca;
}

// ---- the definition tables of one shape ----

std::string TextoFalhaErro(const std::exception& e) {
    return std::string("Erro: ") + e.what();
}

// The elements a reply counts, never beyond its array's end.
template <class T> std::span<const T> Primeiros(const std::vector<T>& items, std::int32_t count) {
    return std::span<const T>(items.data(), Quantos(count, items));
}

// One definition table as the server sends it and the station writes it. Each loader is a download (its
// service call and the reply's ErrorMessage) and a write; a run downloads everything first and writes
// everything in one transaction, so that nothing of a failed or interrupted run stays in the tables.
template <class Definicao, class Item> struct rTabelaDefinicao {
    Definicao (*Chama)(ZRWSCaptureSoap& servico, const rFonteCaptura& config, const std::string& userName,
                       const std::string& password);
    bool Bombeia;       // lets the window handle its events before the call
    bool ExaminaErro;   // stops on the reply's ErrorMessage
    const char* Rotulo; // when set, traced with " #1" before the client is made and " #2" after
    std::string (*TextoFalha)(const std::exception& e);
    const char* Insere;                          // one active row, its values bound by Liga
    std::string (*PassoLinha)(const Item& item); // when set, the step text of each row as it is written
    // The rows: in the reply itself, or in montados when the reply does not hold them as they are written.
    std::span<const Item> (*Itens)(const Definicao& def, std::vector<Item>& montados);
    void (*Liga)(Query& q, const Item& item);
};

template <class Definicao, class Item>
Chamada<Definicao> Inicia(Vagas& vagas, const rFonteCaptura& config, const rTabelaDefinicao<Definicao, Item>& tabela,
                          const std::string& userName, const std::string& password) {
    return IniciaChamada(
        vagas, config, [=, chama = tabela.Chama](ZRWSCaptureSoap& s) { return chama(s, config, userName, password); });
}

// The table's step: waits until the server has sent the reply (or failed), the window keeping its turns.
template <class Definicao, class Item>
void Recebe(const rTabelaDefinicao<Definicao, Item>& tabela, const Chamada<Definicao>& chamada, const Painel& painel) {
    if (tabela.Bombeia)
        painel.Bombeia();
    if (tabela.Rotulo)
        Trace(std::string(tabela.Rotulo) + " #1");
    if (tabela.Rotulo)
        Trace(std::string(tabela.Rotulo) + " #2");
    Aguarda(chamada.recebida, painel.p);
}

// The received reply, once parsed, or the step's failure.
template <class Definicao, class Item>
rResultado Baixa(const rTabelaDefinicao<Definicao, Item>& tabela, Chamada<Definicao>& chamada,
                 std::optional<Definicao>& resposta) {
    try {
        resposta = chamada.resposta.get();
        if (tabela.ExaminaErro && !resposta->ErrorMessage.empty())
            return FalhaServidor(resposta->ErrorMessage);
        return Sucesso();
    } catch (const std::exception& e) {
        return FalhaServidor(tabela.TextoFalha(e));
    }
}

struct rItemLista;
bool Recusada(const ZRWSIndex& i) {
    return DefinicaoRecusada("Índice", i.IndexID, {i.IndexCode, i.IndexName});
}
bool Recusada(const ZRWSDocType& d) {
    return DefinicaoRecusada("Documento", d.ID, {d.Code, d.Name});
}
bool Recusada(const rItemLista& i);
bool Recusada(const ZRWSSourceUser& u) {
    return DefinicaoRecusada("Usuário", u.UserID, {u.UserName});
}
bool Recusada(const ZRWSSource& o) {
    return DefinicaoRecusada("Origem", o.SourceID, {o.SourceCode, o.SourceName});
}
bool Recusada(const ZRWSType& t) {
    return DefinicaoRecusada("Tipo", t.TypeID, {t.TypeCode, t.TypeName});
}
bool Recusada(const ZRWSSourceClassType&) {
    return false;
}

// One active row per element, in the run's transaction. A table with a step text per row leaves the run's step as
// it found it.
template <class Definicao, class Item>
rResultado Grava(Database& db, const rTabelaDefinicao<Definicao, Item>& tabela, const Definicao& def,
                 const Painel& painel) {
    try {
        Query q(db);
        q.Add(tabela.Insere);
        const std::string etapa = *painel.passo;
        // A row's step text only when a window or the trace shows it.
        const bool passoPorLinha = tabela.PassoLinha && (painel.p || TraceLigado());
        const TraceEmLote lote;
        std::vector<Item> montados;
        for (const Item& item : tabela.Itens(def, montados)) {
            if (Recusada(item))
                continue;
            if (passoPorLinha)
                painel.Passo(tabela.PassoLinha(item));
            tabela.Liga(q, item);
            q.ExecSQL();
        }
        if (tabela.PassoLinha) {
            *painel.passo = etapa;
            painel.Status();
        }
        return Sucesso();
    } catch (const std::exception& e) {
        return FalhaBanco(tabela.TextoFalha(e));
    }
}

// The table's reply checked, then written; the failure's code tells which of the two failed.
template <class Definicao, class Item>
rResultado BaixaEGrava(Database& db, const rTabelaDefinicao<Definicao, Item>& tabela, Chamada<Definicao>& chamada,
                       const Painel& painel) {
    std::optional<Definicao> resposta;
    if (rResultado baixada = Baixa(tabela, chamada, resposta); !baixada.Ok())
        return baixada;
    return Grava(db, tabela, *resposta, painel);
}

const rTabelaDefinicao<ZRWSIndexDefinition, ZRWSIndex> Indices{
    [](ZRWSCaptureSoap& s, const rFonteCaptura&, const std::string& u, const std::string& p) {
        ZRWSIndexDefinition d = s.GetIndexDefinition(u, p, "");
        // Traced by the call's own thread, while the run waits for the other replies, rather than by the run
        // inside its write transaction.
        const TraceEmLote lote;
        if (d.ErrorMessage.empty() && TraceLigado())
            for (const ZRWSIndex& i : Primeiros(d.Indices, d.numIndices))
                Trace("Carregando Indice " + i.IndexName);
        return d;
    },
    false,
    true,
    "Carregando Indices",
    TextoFalhaDefinicao,
    " insert into IndexDef (Ativo, IndexID, IndexName, indexSize, CODE, Type) values (1, :IndexID, :IndexName, "
    ":Size, :CODE, :Type)",
    [](const ZRWSIndex& i) { return "Inserindo Indices " + i.IndexName; },
    [](const ZRWSIndexDefinition& d, auto&) { return Primeiros(d.Indices, d.numIndices); },
    [](Query& q, const ZRWSIndex& i) {
        q.Bind("IndexID", i.IndexID);
        q.Bind("IndexName", i.IndexName);
        q.Bind("Type", i.IndexDataType);
        q.Bind("Size", i.IndexSize);
        q.Bind("CODE", i.IndexCode);
    }};

const rTabelaDefinicao<ZRWSDocTypeDefinition, ZRWSDocType> Documentos{
    [](ZRWSCaptureSoap& s, const rFonteCaptura&, const std::string& u, const std::string& p) {
        return s.GetDocTypeDefinition(u, p, "");
    },
    false,
    true,
    nullptr,
    TextoFalhaDefinicao,
    " insert into DocDef (Ativo, DocId, DocName, CODE) values (1, :DocID, :DocName, :CODE)",
    nullptr,
    [](const ZRWSDocTypeDefinition& d, std::vector<ZRWSDocType>& montados) {
        const std::span<const ZRWSDocType> tipos = Primeiros(d.DocTypes, d.numDocTypes);
        if (!tipos.empty())
            return tipos;
        // A class always has at least one kind of document.
        montados.resize(1);
        montados[0].ID = 1;
        montados[0].Name = "Documento";
        montados[0].Code = "DOC";
        return std::span<const ZRWSDocType>(montados);
    },
    [](Query& q, const ZRWSDocType& d) {
        q.Bind("DocID", d.ID);
        q.Bind("DocName", d.Name);
        q.Bind("CODE", d.Code);
    }};

struct rItemLista {
    std::int32_t ListId;
    const ZRWSListBoxItem* Item;
};

bool Recusada(const rItemLista& i) {
    return DefinicaoRecusada("Item da lista", i.ListId, {i.Item->ItemText});
}

const rTabelaDefinicao<ZRWSListBoxDefinition, rItemLista> Listas{
    [](ZRWSCaptureSoap& s, const rFonteCaptura&, const std::string& u, const std::string& p) {
        return s.GetListBoxDefinition(u, p, 0);
    },
    true,
    true,
    nullptr,
    TextoFalhaErro,
    "insert into Listas (ListId, ListValue, ListOrder, Ativo) values (:ListId, :ListValue, :ListOrder, 1) ",
    nullptr,
    [](const ZRWSListBoxDefinition& d, std::vector<rItemLista>& montados) {
        size_t itens = 0;
        for (const ZRWSListBox& lista : Primeiros(d.ListBoxes, d.numListBoxes))
            itens += lista.ListBoxItems.size();
        montados.reserve(itens);
        for (const ZRWSListBox& lista : Primeiros(d.ListBoxes, d.numListBoxes))
            for (const ZRWSListBoxItem& item : lista.ListBoxItems)
                montados.push_back({lista.ListBoxID, &item});
        return std::span<const rItemLista>(montados);
    },
    [](Query& q, const rItemLista& i) {
        q.Bind("ListId", i.ListId);
        q.Bind("ListValue", i.Item->ItemText);
        q.Bind("ListOrder", i.Item->ItemOrder);
    }};

const rTabelaDefinicao<ZRWSSourceUserDefinition, ZRWSSourceUser> Usuarios{
    [](ZRWSCaptureSoap& s, const rFonteCaptura& config, const std::string& u, const std::string& p) {
        return s.GetUsersDefinition(u, p, static_cast<std::int64_t>(config.StationId));
    },
    true,
    true,
    nullptr,
    TextoFalhaErro,
    "insert into users (UserId, UserPwd, UserName, Ativo) values (:UserId, :UserPwd, :UserName, 1) ",
    nullptr,
    [](const ZRWSSourceUserDefinition& d, auto&) { return Primeiros(d.SourceUsers, d.numUsers); },
    [](Query& q, const ZRWSSourceUser& u) {
        q.Bind("UserId", u.UserID);
        q.Bind("UserName", u.UserName);
        q.Bind("UserPwd", u.UserPWDHash);
    }};

// Sources, types and their links do not stop on the reply's ErrorMessage: a reply without elements leaves
// the table without rows.
const rTabelaDefinicao<ZRWSSourceDefinition, ZRWSSource> Origens{
    [](ZRWSCaptureSoap& s, const rFonteCaptura&, const std::string& u, const std::string& p) {
        return s.GetSourceDefinition(u, p, "");
    },
    true,
    false,
    nullptr,
    TextoFalhaErro,
    "insert into Sources (SourceId, SourceName, SourceCode, Ativo) values (:SourceId, :SourceName, :SourceCode, 1) ",
    nullptr,
    [](const ZRWSSourceDefinition& d, auto&) { return Primeiros(d.Sources, d.numSources); },
    [](Query& q, const ZRWSSource& s) {
        q.Bind("SourceId", s.SourceID);
        q.Bind("SourceName", s.SourceName);
        q.Bind("SourceCode", s.SourceCode);
    }};

const rTabelaDefinicao<ZRWSTypeDefinition, ZRWSType> Tipos{
    [](ZRWSCaptureSoap& s, const rFonteCaptura&, const std::string& u, const std::string& p) {
        return s.GetTypeDefinition(u, p, "");
    },
    true,
    false,
    nullptr,
    TextoFalhaErro,
    "insert into TypeDef (TypeId, TypeName, TypeCode, Ativo) values (:TypeId, :TypeName, :TypeCode, 1) ",
    nullptr,
    [](const ZRWSTypeDefinition& d, auto&) { return Primeiros(d.Types, d.numTypes); },
    [](Query& q, const ZRWSType& t) {
        q.Bind("TypeId", t.TypeID);
        q.Bind("TypeName", t.TypeName);
        q.Bind("TypeCode", t.TypeCode);
    }};

const rTabelaDefinicao<ZRWSSourceClassTypeDefinition, ZRWSSourceClassType> ClassesOrigensTipos{
    [](ZRWSCaptureSoap& s, const rFonteCaptura&, const std::string& u, const std::string& p) {
        return s.GetSourceClassTypeDefinition(u, p);
    },
    true,
    false,
    nullptr,
    TextoFalhaErro,
    "insert into SourcesProcsTypes (SourceId, ProcId, TypeId, Ativo) values (:SourceId, :ProcId, :TypeId, 1) ",
    nullptr,
    [](const ZRWSSourceClassTypeDefinition& d, auto&) { return Primeiros(d.SourceClassType, d.numSourceClassTypes); },
    [](Query& q, const ZRWSSourceClassType& s) {
        q.Bind("SourceId", s.SourceID);
        q.Bind("ProcId", s.ClassID);
        q.Bind("TypeId", s.TypeID);
    }};

// ---- per-class details ----

std::string TextoFalhaDefProcessos(const std::exception& e) {
    return "Falha ao Receber Processos" + CR + "Erro: " + e.what();
}

rResultado BuscaDefProcessos(Chamada<ZRWSClass26Definition>& chamada, std::optional<ZRWSClass26Definition>& resposta) {
    try {
        resposta = chamada.resposta.get();
    } catch (const std::exception& e) {
        // The operator sees the reason too, not a text left from an earlier step.
        const std::string mensagem = TextoFalhaDefProcessos(e);
        Trace(mensagem, true);
        return FalhaServidor(mensagem);
    }
    if (!resposta->ErrorMessage.empty())
        return FalhaServidor(resposta->ErrorMessage);
    return Sucesso();
}

rResultado GravaDefProcessos(Database& db, const ZRWSClass26Definition& def) {
    for (size_t i = 0; i < Quantos(def.numClasses, def.Classes); ++i) {
        const ZRWSClass26& c = def.Classes[i];
        rResultado inserido = InsereDocumentosProcesso(db, c.ClassID, c.DocTypes);
        if (inserido.Ok())
            inserido = InsereIndicesProcesso(db, c.ClassID, c.Indices);
        if (inserido.Ok())
            inserido = InsereCheckItensProcesso(db, c.ClassID, c.CheckItems);
        if (!inserido.Ok())
            return FalhaBanco(inserido.Mensagem);
    }
    return Sucesso();
}

// ---- the run ----

// The calls of a run, all under way from its start but the class details and the links of sources, classes
// and types: those wait for the class operation the server knows, so that the server is asked the class
// operations in the order of the steps. A run that stops early still waits for the calls it started, the
// window keeping its turns, so that no call outlives the run.
struct Chamadas {
    ProgressoSincronizacao* progresso;
    Vagas vagas;
    Chamada<ZRWSClass28Definition> classes;
    Chamada<ZRWSIndexDefinition> indices;
    Chamada<ZRWSDocTypeDefinition> documentos;
    Chamada<ZRWSClass26Definition> defProcessos;
    Chamada<ZRWSListBoxDefinition> listas;
    Chamada<ZRWSSourceUserDefinition> usuarios;
    Chamada<ZRWSSourceDefinition> origens;
    Chamada<ZRWSTypeDefinition> tipos;
    Chamada<ZRWSSourceClassTypeDefinition> classesOrigensTipos;

    Chamadas(ProgressoSincronizacao* p, const rFonteCaptura& config, const std::string& userName,
             const std::string& password)
        : progresso(p),
          classes(IniciaClasses(vagas, config, userName, password, &ZRWSCaptureSoap::GetClass28Definition)),
          indices(Inicia(vagas, config, Indices, userName, password)),
          documentos(Inicia(vagas, config, Documentos, userName, password)),
          listas(Inicia(vagas, config, Listas, userName, password)),
          usuarios(Inicia(vagas, config, Usuarios, userName, password)),
          origens(Inicia(vagas, config, Origens, userName, password)),
          tipos(Inicia(vagas, config, Tipos, userName, password)) {}
    Chamadas(const Chamadas&) = delete;
    Chamadas& operator=(const Chamadas&) = delete;
    ~Chamadas() {
        Aguarda(classes.resposta, progresso);
        Aguarda(indices.resposta, progresso);
        Aguarda(documentos.resposta, progresso);
        Aguarda(defProcessos.resposta, progresso);
        Aguarda(listas.resposta, progresso);
        Aguarda(usuarios.resposta, progresso);
        Aguarda(origens.resposta, progresso);
        Aguarda(tipos.resposta, progresso);
        Aguarda(classesOrigensTipos.resposta, progresso);
    }
};

// Steps 1 to 9: the classes, then every other reply received. Replies still being parsed are checked and
// written by GravaEAtiva.
rResultado BaixaDefinicoes(const rFonteCaptura& config, const std::string& userName, const std::string& password,
                           const Painel& painel, Chamadas& chamadas, std::optional<RespostaClasses>& classes) {
    painel.Posicao(0);
    painel.Maximo(10);
    painel.Passo("Carregando Tipo Processos");
    painel.Posicao(1);
    painel.Bombeia();
    if (rResultado busca = BuscaTiposProcesso(chamadas.vagas, config, userName, password, std::move(chamadas.classes),
                                              painel, classes);
        !busca.Ok())
        return busca;
    chamadas.defProcessos =
        IniciaClasses(chamadas.vagas, config, userName, password, &ZRWSCaptureSoap::GetClass26Definition);
    // Only the newest class operation comes with the links of sources, classes and types.
    if (std::holds_alternative<ZRWSClass28Definition>(*classes))
        chamadas.classesOrigensTipos = Inicia(chamadas.vagas, config, ClassesOrigensTipos, userName, password);

    painel.Passo("Carregando Indices");
    painel.Posicao(2);
    painel.Bombeia();
    Recebe(Indices, chamadas.indices, painel);

    painel.Passo("Carregando Documentos");
    painel.Posicao(3);
    painel.Bombeia();
    Recebe(Documentos, chamadas.documentos, painel);

    painel.Passo("Carregando Def. Processos");
    painel.Posicao(4);
    painel.Bombeia();
    Aguarda(chamadas.defProcessos.recebida, painel.p);

    painel.Posicao(5);
    painel.Status();
    painel.Bombeia();
    painel.Passo("Carregando Listas");
    Recebe(Listas, chamadas.listas, painel);

    painel.Posicao(6);
    painel.Status();
    painel.Bombeia();
    painel.Passo("Carregando Usuarios");
    painel.Bombeia();
    Recebe(Usuarios, chamadas.usuarios, painel);

    painel.Posicao(7);
    painel.Passo("Carregando Origens");
    painel.Bombeia();
    Recebe(Origens, chamadas.origens, painel);

    painel.Posicao(8);
    painel.Passo("Carregando Definição de Tipos");
    painel.Bombeia();
    Recebe(Tipos, chamadas.tipos, painel);

    painel.Posicao(9);
    if (chamadas.classesOrigensTipos.resposta.valid()) {
        painel.Passo("Carregando Classes X Origens X Tipos");
        painel.Bombeia();
        Recebe(ClassesOrigensTipos, chamadas.classesOrigensTipos, painel);
    }
    return Sucesso();
}

// A new set rewrites every definition page in one transaction: within the engine's default page cache (2 MB) a
// large set spills its pages to the log before the commit and reads them back, each written twice. The run's
// writes get a cache that holds them; the connection's own size comes back afterwards.
class CacheDaGravacao {
  public:
    explicit CacheDaGravacao(Database& db) : db_(db) {
        Query q(db_);
        q.Add("pragma cache_size");
        q.Open();
        if (!q.Next())
            return;
        anterior_ = q.Int64("cache_size");
        Define(TamanhoKiB);
        definido_ = true;
    }
    ~CacheDaGravacao() {
        try {
            if (definido_)
                Define(anterior_);
        } catch (const std::exception& e) {
            Trace(std::string("Tamanho do cache do banco não restaurado: ") + e.what());
        }
    }
    CacheDaGravacao(const CacheDaGravacao&) = delete;
    CacheDaGravacao& operator=(const CacheDaGravacao&) = delete;

  private:
    // Negative: KiB, as SQLite reads it.
    static constexpr std::int64_t TamanhoKiB = -16384;
    void Define(std::int64_t tamanho) {
        Query q(db_);
        q.Add("pragma cache_size = " + std::to_string(tamanho));
        q.ExecSQL();
    }
    Database& db_;
    std::int64_t anterior_ = 0;
    bool definido_ = false;
};

// Deletes the old set, and any rows a crashed run of an older version left staged, then checks each reply in
// the order of the steps and writes it active, all in one transaction: afterwards the tables hold the new set,
// or (on failure or a crash) the old one and nothing staged. Writing the rows active spares a second pass over
// every new row. Every reply has been received by now, so the write lock never waits on the server, only on
// the parsing of a reply that is not ready yet, which overlaps the writing of the earlier ones. The window gets
// no turn meanwhile: an event handler's writes would join the transaction and be lost with it. The writers open
// no savepoint of their own: any failure fails the run, whose rollback takes everything back, while a savepoint
// would copy every page it changes to a journal file first.
rResultado GravaEAtiva(Database& db, const RespostaClasses& classes, Chamadas& chamadas, const Painel& painel) {
    const CacheDaGravacao cache(db);
    Transaction t(db);
    AtivaDefinicoes(db);
    const auto detalhes = [&] {
        std::optional<ZRWSClass26Definition> def;
        if (rResultado recebidos = BuscaDefProcessos(chamadas.defProcessos, def); !recebidos.Ok())
            return recebidos;
        return GravaDefProcessos(db, *def);
    };
    rResultado gravou = std::visit([&](const auto& def) { return GravaProcessos(db, def); }, classes);
    if (gravou.Ok())
        gravou = BaixaEGrava(db, Indices, chamadas.indices, painel);
    if (gravou.Ok())
        gravou = BaixaEGrava(db, Documentos, chamadas.documentos, painel);
    if (gravou.Ok())
        gravou = detalhes();
    if (gravou.Ok())
        gravou = BaixaEGrava(db, Listas, chamadas.listas, painel);
    if (gravou.Ok())
        gravou = BaixaEGrava(db, Usuarios, chamadas.usuarios, painel);
    if (gravou.Ok())
        gravou = BaixaEGrava(db, Origens, chamadas.origens, painel);
    if (gravou.Ok())
        gravou = BaixaEGrava(db, Tipos, chamadas.tipos, painel);
    // An older server gives no links of sources, classes and types: the table ends without rows.
    if (gravou.Ok() && chamadas.classesOrigensTipos.resposta.valid())
        gravou = BaixaEGrava(db, ClassesOrigensTipos, chamadas.classesOrigensTipos, painel);
    if (!gravou.Ok())
        return gravou;
    t.Commit();
    return Sucesso();
}

} // namespace

rResultado SincronizaDefinicoes(const TEstacao& estacao, Database& db, const std::string& userName,
                                const std::string& password, ProgressoSincronizacao* progresso) {
    std::string passo;
    const Painel painel{progresso, &passo};
    std::string detalhe = "falha desconhecida";
    try {
        painel.Bombeia();
        Chamadas chamadas(progresso, estacao.Config, userName, password);
        std::optional<RespostaClasses> classes;
        if (rResultado baixadas = BaixaDefinicoes(estacao.Config, userName, password, painel, chamadas, classes);
            !baixadas.Ok())
            return baixadas;
        painel.Posicao(10);
        painel.Passo("Ativando Processos");
        painel.Bombeia();
        return GravaEAtiva(db, *classes, chamadas, painel);
    } catch (const std::exception& e) {
        detalhe = e.what();
    } catch (...) {
    }
    Trace("Erro - " + passo, true);
    return Falha(ECodigoResultado::BancoDeDados, "Houve um erro ao atualizar os Processos" + CR + "Erro: " + detalhe,
                 detalhe);
}
