#include "serverlink/USincronize.h"

#include "foundation/UConfig.h"
#include "foundation/UDbEngine.h"
#include "foundation/UTrace.h"
#include "serverlink/Upload_ZR.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <initializer_list>
#include <memory>
#include <optional>
#include <semaphore>
#include <span>
#include <string_view>
#include <variant>

namespace {

const std::string CR = "\r";

// The window of the run under way; null outside a run and for a loader called by itself.
ProgressoSincronizacao* progressoAtual = nullptr;

void BombeiaJanela() {
    if (progressoAtual)
        progressoAtual->ProcessaMensagens();
}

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

// The calls of a run that may talk to the server at once: a few side by side hide the parsing, and a burst of
// connections could overflow a server's queue of connections not yet accepted.
class Vagas {
  public:
    void Ocupa() { vagas_.acquire(); }
    void Libera() { vagas_.release(); }

  private:
    std::counting_semaphore<> vagas_{4};
};

// A server call under way on a thread of its own, with a service client of its own, so that the replies of
// a run download and parse side by side. The database is only ever used on the caller's thread.
template <class Definicao> struct Chamada {
    std::future<void> recebida; // the transfer ended: nothing more to wait for from the server
    std::future<Definicao> resposta;
};

// Ends the call's turn with the server once: its slot goes to the next call while the reply is parsed.
class FimTransferencia {
  public:
    FimTransferencia(Vagas& vagas, std::promise<void>& aviso) : vagas_(vagas), aviso_(aviso) { vagas_.Ocupa(); }
    ~FimTransferencia() { Termina(); }
    FimTransferencia(const FimTransferencia&) = delete;
    FimTransferencia& operator=(const FimTransferencia&) = delete;
    void Termina() {
        if (terminou_)
            return;
        terminou_ = true;
        vagas_.Libera();
        aviso_.set_value();
    }

  private:
    Vagas& vagas_;
    std::promise<void>& aviso_;
    bool terminou_ = false;
};

template <class Operacao>
auto IniciaChamada(Vagas& vagas, Operacao operacao) -> Chamada<decltype(operacao(std::declval<ZRWSCaptureSoap&>()))> {
    auto aviso = std::make_shared<std::promise<void>>();
    Chamada<decltype(operacao(std::declval<ZRWSCaptureSoap&>()))> chamada;
    chamada.recebida = aviso->get_future();
    chamada.resposta = std::async(std::launch::async, [&vagas, aviso, operacao = std::move(operacao)] {
        FimTransferencia fim(vagas, *aviso);
        ZRWSCaptureSoap servico = GetZRWSCaptureSoap();
        servico.OnReceived([&fim] { fim.Termina(); });
        return operacao(servico);
    });
    return chamada;
}

// Waits while the window, when one shows the run, keeps handling its events.
template <class T> void Aguarda(const std::future<T>& futuro) {
    if (!futuro.valid())
        return;
    while (futuro.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        BombeiaJanela();
}

// The reply, or the call's failure thrown here, waiting as long as the server takes.
template <class Definicao> Definicao Resposta(Chamada<Definicao>& chamada) {
    Aguarda(chamada.resposta);
    return chamada.resposta.get();
}

const SoapError* ComoSoap(const std::exception& e) {
    return dynamic_cast<const SoapError*>(&e);
}

bool ErroXml(const std::exception& e) {
    const SoapError* s = ComoSoap(e);
    return s && s->Kind() == SoapErrorKind::Xml;
}

// The elements to read: as many as the count says, never beyond the array's end.
template <class T> size_t Quantos(std::int32_t count, const std::vector<T>& items) {
    return count <= 0 ? 0 : std::min(static_cast<size_t>(count), items.size());
}

int Flag(bool value) {
    return value ? 1 : 0;
}

// A code or name holding "|" or a line break would break the index text of every process that uses it, and the
// station refuses such index texts: the row is left out, so that one bad definition does not block the rest, and
// the trace names it (its line breaks written visibly).
bool DefinicaoRecusada(const char* definicao, std::int64_t id, std::initializer_list<std::string_view> textos) {
    // Every row passes here: the texts are shown only for a row refused.
    if (std::none_of(textos.begin(), textos.end(),
                     [](std::string_view t) { return t.find_first_of("|\r\n") != std::string_view::npos; }))
        return false;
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

// ---- classes ----

using RespostaClasses = std::variant<ZRWSClass28Definition, ZRWSClass27Definition, ZRWSClass26Definition>;

template <class Definicao>
using OperacaoClasses = Definicao (ZRWSCaptureSoap::*)(const std::string&, const std::string&, const std::string&);

template <class Definicao>
Chamada<Definicao> IniciaClasses(Vagas& vagas, const std::string& userName, const std::string& password,
                                 OperacaoClasses<Definicao> operacao) {
    return IniciaChamada(vagas, [=](ZRWSCaptureSoap& s) { return (s.*operacao)(userName, password, ""); });
}

std::string TextoFalhaClasses(const std::exception& e) {
    if (ErroXml(e))
        return "Web Service retornou um erro" + CR + e.what() + CR;
    return "Falha ao Carregar Definições de processos" + CR + "Erro:" + e.what();
}

// One class operation's reply, with the class loaders' step texts; false with the failure's message.
template <class Definicao>
bool BuscaProcessos(Chamada<Definicao> chamada, const Painel& painel, std::string& message,
                    std::optional<RespostaClasses>& resposta) {
    painel.Passo("Carregando Processos #1");
    std::optional<Definicao> recebida;
    try {
        recebida = Resposta(chamada);
    } catch (const std::exception& e) {
        message = TextoFalhaClasses(e);
        Trace(message);
        return false;
    }
    painel.Passo("Carregando Processos #2");
    if (!recebida->ErrorMessage.empty()) {
        message = recebida->ErrorMessage;
        Trace(message);
        return false;
    }
    resposta = std::move(*recebida);
    painel.Passo("Carregados");
    return true;
}

template <class Definicao> bool GravaProcessos(const Definicao& def, std::string& message) {
    using Classe = typename decltype(Definicao::Classes)::value_type;
    constexpr bool comTipo = std::is_same_v<Classe, ZRWSClass28>;
    constexpr bool comConfirmacao = !std::is_same_v<Classe, ZRWSClass26>;
    try {
        Transaction t;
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

// The newest class operation first (already under way); after any failure of one, the next older one: an older
// server lacks the newer operations, and a reply lost or garbled on the way may come whole from another. All
// three failing leave the message of the oldest.
bool BuscaTiposProcesso(Vagas& vagas, const std::string& userName, const std::string& password,
                        Chamada<ZRWSClass28Definition> c28, const Painel& painel, std::string& message,
                        std::optional<RespostaClasses>& resposta) {
    const std::string anterior = message;
    if (!BuscaProcessos(std::move(c28), painel, message, resposta) &&
        !BuscaProcessos(IniciaClasses(vagas, userName, password, &ZRWSCaptureSoap::GetClass27Definition), painel,
                        message, resposta) &&
        !BuscaProcessos(IniciaClasses(vagas, userName, password, &ZRWSCaptureSoap::GetClass26Definition), painel,
                        message, resposta))
        return false;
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
template <class T> std::span<const T> Primeiros(const std::vector<T>& items, std::int32_t count) {
    return std::span<const T>(items.data(), Quantos(count, items));
}

// One definition table as the server sends it and the station writes it. Each loader is a download (its
// service call and the reply's ErrorMessage) and a write; a run downloads everything first and writes
// everything in one transaction, so that nothing of a failed or interrupted run stays in the tables.
template <class Definicao, class Item> struct rTabelaDefinicao {
    Definicao (*Chama)(ZRWSCaptureSoap& servico, const std::string& userName, const std::string& password);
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
Chamada<Definicao> Inicia(Vagas& vagas, const rTabelaDefinicao<Definicao, Item>& tabela, const std::string& userName,
                          const std::string& password) {
    return IniciaChamada(vagas, [=, chama = tabela.Chama](ZRWSCaptureSoap& s) { return chama(s, userName, password); });
}

// The table's step: waits until the server has sent the reply (or failed), the window keeping its turns.
template <class Definicao, class Item>
void Recebe(const rTabelaDefinicao<Definicao, Item>& tabela, const Chamada<Definicao>& chamada) {
    if (tabela.Bombeia)
        BombeiaJanela();
    if (tabela.Rotulo)
        Trace(std::string(tabela.Rotulo) + " #1");
    if (tabela.Rotulo)
        Trace(std::string(tabela.Rotulo) + " #2");
    Aguarda(chamada.recebida);
}

// The received reply, once parsed, or the step's message.
template <class Definicao, class Item>
bool Baixa(const rTabelaDefinicao<Definicao, Item>& tabela, Chamada<Definicao>& chamada, std::string& message,
           std::optional<Definicao>& resposta) {
    try {
        resposta = chamada.resposta.get();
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

// One active row per element. Inside a run's transaction this is a savepoint. A table with a step text per row
// leaves the run's step as it found it.
template <class Definicao, class Item>
bool Grava(const rTabelaDefinicao<Definicao, Item>& tabela, const Definicao& def, const Painel& painel,
           std::string& message) {
    try {
        Transaction t;
        Query q;
        q.Add(tabela.Insere);
        const std::string etapa = *painel.passo;
        std::vector<Item> montados;
        for (const Item& item : tabela.Itens(def, montados)) {
            if (Recusada(item))
                continue;
            if (tabela.PassoLinha)
                painel.Passo(tabela.PassoLinha(item));
            tabela.Liga(q, item);
            q.ExecSQL();
        }
        t.Commit();
        if (tabela.PassoLinha) {
            *painel.passo = etapa;
            painel.Status();
        }
        return true;
    } catch (const std::exception& e) {
        message = tabela.TextoFalha(e);
        return false;
    }
}

// The table's reply checked, then written; doServidor tells which of the two failed.
template <class Definicao, class Item>
bool BaixaEGrava(const rTabelaDefinicao<Definicao, Item>& tabela, Chamada<Definicao>& chamada, const Painel& painel,
                 std::string& message, bool& doServidor) {
    std::optional<Definicao> resposta;
    doServidor = !Baixa(tabela, chamada, message, resposta);
    return !doServidor && Grava(tabela, *resposta, painel, message);
}

const rTabelaDefinicao<ZRWSIndexDefinition, ZRWSIndex> Indices{
    [](ZRWSCaptureSoap& s, const std::string& u, const std::string& p) {
        ZRWSIndexDefinition d = s.GetIndexDefinition(u, p, "");
        // Traced by the call's own thread, while the run waits for the other replies, rather than by the run
        // inside its write transaction.
        if (d.ErrorMessage.empty())
            for (const ZRWSIndex& i : Primeiros(d.Indices, d.numIndices))
                Trace("Carregando Indice " + i.IndexName);
        return d;
    },
    false,
    true,
    "Carregando Indices",
    TextoFalhaSimples,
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
    [](ZRWSCaptureSoap& s, const std::string& u, const std::string& p) { return s.GetDocTypeDefinition(u, p, ""); },
    false,
    true,
    nullptr,
    TextoFalhaSimples,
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
    [](ZRWSCaptureSoap& s, const std::string& u, const std::string& p) { return s.GetListBoxDefinition(u, p, 0); },
    true,
    true,
    nullptr,
    TextoFalhaErro,
    "insert into Listas (ListId, ListValue, ListOrder, Ativo) values (:ListId, :ListValue, :ListOrder, 1) ",
    nullptr,
    [](const ZRWSListBoxDefinition& d, std::vector<rItemLista>& montados) {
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
    [](ZRWSCaptureSoap& s, const std::string& u, const std::string& p) {
        return s.GetUsersDefinition(u, p, static_cast<std::int64_t>(Config.StationId));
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
    [](ZRWSCaptureSoap& s, const std::string& u, const std::string& p) { return s.GetSourceDefinition(u, p, ""); },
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
    [](ZRWSCaptureSoap& s, const std::string& u, const std::string& p) { return s.GetTypeDefinition(u, p, ""); },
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
    [](ZRWSCaptureSoap& s, const std::string& u, const std::string& p) { return s.GetSourceClassTypeDefinition(u, p); },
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

bool BuscaDefProcessos(Chamada<ZRWSClass26Definition>& chamada, std::string& message,
                       std::optional<ZRWSClass26Definition>& resposta) {
    try {
        resposta = chamada.resposta.get();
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

// The calls of a run, all under way from its start but the class details and the links of sources, classes
// and types: those wait for the class operation the server knows, so that the server is asked the class
// operations in the order of the steps. A run that stops early still waits for the calls it started, the
// window keeping its turns, so that no call outlives the run.
struct Chamadas {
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

    Chamadas(const std::string& userName, const std::string& password)
        : classes(IniciaClasses(vagas, userName, password, &ZRWSCaptureSoap::GetClass28Definition)),
          indices(Inicia(vagas, Indices, userName, password)),
          documentos(Inicia(vagas, Documentos, userName, password)), listas(Inicia(vagas, Listas, userName, password)),
          usuarios(Inicia(vagas, Usuarios, userName, password)), origens(Inicia(vagas, Origens, userName, password)),
          tipos(Inicia(vagas, Tipos, userName, password)) {}
    Chamadas(const Chamadas&) = delete;
    Chamadas& operator=(const Chamadas&) = delete;
    ~Chamadas() {
        Aguarda(classes.resposta);
        Aguarda(indices.resposta);
        Aguarda(documentos.resposta);
        Aguarda(defProcessos.resposta);
        Aguarda(listas.resposta);
        Aguarda(usuarios.resposta);
        Aguarda(origens.resposta);
        Aguarda(tipos.resposta);
        Aguarda(classesOrigensTipos.resposta);
    }
};

// Steps 1 to 9: the classes, then every other reply received. Replies still being parsed are checked and
// written by GravaEAtiva.
bool BaixaDefinicoes(const std::string& userName, const std::string& password, const Painel& painel,
                     std::string& message, Chamadas& chamadas, std::optional<RespostaClasses>& classes) {
    painel.Posicao(0);
    painel.Maximo(10);
    painel.Passo("Carregando Tipo Processos");
    painel.Posicao(1);
    painel.Bombeia();
    if (!BuscaTiposProcesso(chamadas.vagas, userName, password, std::move(chamadas.classes), painel, message, classes))
        return false;
    chamadas.defProcessos = IniciaClasses(chamadas.vagas, userName, password, &ZRWSCaptureSoap::GetClass26Definition);
    // Only the newest class operation comes with the links of sources, classes and types.
    if (std::holds_alternative<ZRWSClass28Definition>(*classes))
        chamadas.classesOrigensTipos = Inicia(chamadas.vagas, ClassesOrigensTipos, userName, password);

    painel.Passo("Carregando Indices");
    painel.Posicao(2);
    painel.Bombeia();
    Recebe(Indices, chamadas.indices);

    painel.Passo("Carregando Documentos");
    painel.Posicao(3);
    painel.Bombeia();
    Recebe(Documentos, chamadas.documentos);

    painel.Passo("Carregando Def. Processos");
    painel.Posicao(4);
    painel.Bombeia();
    Aguarda(chamadas.defProcessos.recebida);

    painel.Posicao(5);
    painel.Status();
    painel.Bombeia();
    painel.Passo("Carregando Listas");
    Recebe(Listas, chamadas.listas);

    painel.Posicao(6);
    painel.Status();
    painel.Bombeia();
    painel.Passo("Carregando Usuarios");
    painel.Bombeia();
    Recebe(Usuarios, chamadas.usuarios);

    painel.Posicao(7);
    painel.Passo("Carregando Origens");
    painel.Bombeia();
    Recebe(Origens, chamadas.origens);

    painel.Posicao(8);
    painel.Passo("Carregando Definição de Tipos");
    painel.Bombeia();
    Recebe(Tipos, chamadas.tipos);

    painel.Posicao(9);
    if (chamadas.classesOrigensTipos.resposta.valid()) {
        painel.Passo("Carregando Classes X Origens X Tipos");
        painel.Bombeia();
        Recebe(ClassesOrigensTipos, chamadas.classesOrigensTipos);
    }
    return true;
}

// Deletes the old set, and any rows a crashed run of an older version left staged, then checks each reply in
// the order of the steps and writes it active, all in one transaction: afterwards the tables hold the new set,
// or (on failure or a crash) the old one and nothing staged. Writing the rows active spares a second pass over
// every new row. Every reply has been received by now, so the write lock never waits on the server, only on
// the parsing of a reply that is not ready yet, which overlaps the writing of the earlier ones. The window gets
// no turn meanwhile: an event handler's writes would join the transaction and be lost with it.
rResultado GravaEAtiva(const RespostaClasses& classes, Chamadas& chamadas, const Painel& painel) {
    Transaction t;
    AtivaDefinicoes();
    std::string message;
    bool doServidor = false;
    const auto detalhes = [&] {
        std::optional<ZRWSClass26Definition> def;
        doServidor = !BuscaDefProcessos(chamadas.defProcessos, message, def);
        return !doServidor && GravaDefProcessos(*def, message);
    };
    // An older server gives no links of sources, classes and types: the table ends without rows.
    const bool gravou = std::visit([&](const auto& def) { return GravaProcessos(def, message); }, classes) &&
                        BaixaEGrava(Indices, chamadas.indices, painel, message, doServidor) &&
                        BaixaEGrava(Documentos, chamadas.documentos, painel, message, doServidor) && detalhes() &&
                        BaixaEGrava(Listas, chamadas.listas, painel, message, doServidor) &&
                        BaixaEGrava(Usuarios, chamadas.usuarios, painel, message, doServidor) &&
                        BaixaEGrava(Origens, chamadas.origens, painel, message, doServidor) &&
                        BaixaEGrava(Tipos, chamadas.tipos, painel, message, doServidor) &&
                        (!chamadas.classesOrigensTipos.resposta.valid() ||
                         BaixaEGrava(ClassesOrigensTipos, chamadas.classesOrigensTipos, painel, message, doServidor));
    if (!gravou)
        return Falha(doServidor ? ECodigoResultado::Servidor : ECodigoResultado::BancoDeDados, message);
    t.Commit();
    return Sucesso();
}

} // namespace

rResultado InsereDocumentosProcesso(int classId, const std::vector<ZRWSDocType>& items) {
    try {
        Transaction t;
        Query q;
        q.Add(" insert into ProcDocDef (Ativo, ProcId, DocId, IsRequire, IsOverriable, DocOrder) values (1, :ProcId, "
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
              "ListBoxId) values (1, :ProcId, :IndexId, :IsRequire, :IndexOrder, :IsSticky, :FormatType, :ListBoxId)");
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
        q.Add(" (1, :ProcId, :CheckItemID, :CheckItemName, :Code, :CheckItemOrder, :isrequired, :IsOverridable ) ");
        for (const ZRWSCheckItem& c : items) {
            if (DefinicaoRecusada("Item de verificação", c.ID, {c.Code, c.Name}))
                continue;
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
    // Without a where clause SQLite empties each table at once instead of row by row.
    static const char* const tabelas[] = {"ProcDef",          "IndexDef", "DocDef", "ProcDocDef", "ProcIndexDef",
                                          "ProcCheckItens",   "users",    "listas", "Sources",    "TypeDef",
                                          "SourcesProcsTypes"};
    Transaction t;
    Query q;
    for (const char* tabela : tabelas) {
        q.Clear();
        q.Add(std::string("delete from ") + tabela);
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
        painel.Bombeia();
        Chamadas chamadas(userName, password);
        std::optional<RespostaClasses> classes;
        if (!BaixaDefinicoes(userName, password, painel, message, chamadas, classes))
            return Falha(ECodigoResultado::Servidor, message);
        painel.Posicao(10);
        painel.Passo("Ativando Processos");
        painel.Bombeia();
        return GravaEAtiva(*classes, chamadas, painel);
    } catch (const std::exception& e) {
        detalhe = e.what();
    } catch (...) {
    }
    Trace("Erro - " + passo, true);
    return Falha(ECodigoResultado::BancoDeDados, "Houve um erro ao atualizar os Processos" + CR + "Erro: " + detalhe,
                 detalhe);
}
