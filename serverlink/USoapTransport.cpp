/*
 * Builds SOAP 1.1 request envelopes with pugixml, posts them through one reused libcurl easy
 * handle and checks the reply. Send sets the headers, takes a kept buffer, configures the handle
 * and runs the transfer. The transfer is blocking, or goes through the client's own multi handle
 * when a meanwhile callback is given. Send then reports failures as SoapError in a fixed order:
 * size cap, transport, XML parse, SOAP Fault, HTTP status, then a missing or unexpected response
 * element. The reply text is parsed in place, so SoapReply owns text and document together. When
 * the reply dies, its buffer goes back to a pool of at most four, shared by every client under a
 * mutex.
 */
#include "serverlink/USoapTransport.h"

#include "foundation/UTrace.h"
#include "foundation/UUtils.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

// Owns a header list. On failure curl_slist_append returns null and leaves the old list as it was,
// so Add keeps the old pointer and throws. libcurl does not copy the list, so it must outlive the
// transfer.
struct CurlSlist {
    curl_slist* list = nullptr;
    ~CurlSlist() { curl_slist_free_all(list); }
    void Add(const std::string& line) {
        if (curl_slist* grown = curl_slist_append(list, line.c_str()))
            list = grown;
        else
            throw std::bad_alloc();
    }
};

// Counts the requests that went out: more than one for a call means libcurl sent it again. Called on the
// connection of each request, just before it goes out; the verbose log would do it at the price of formatting
// every line of every request.
int CountRequests(void* sent, char*, char*, int, int) {
    // The int is the counter in Send's frame. Any other return value would abort the request.
    ++*static_cast<int*>(sent);
    return CURL_PREREQFUNC_OK;
}

// Collects the serialized document into one string; pugixml may call write several times.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// For operation "Op" this gives a declaration, then soap:Envelope, soap:Body and Op. Op has the
// binding's namespace as its default, so unprefixed children added by parameters fall in it. Saved
// raw, without indentation.
std::string BuildEnvelope(const SoapBinding& binding, const std::string& operation,
                          const std::function<void(pugi::xml_node)>& parameters) {
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    auto envelope = doc.append_child("soap:Envelope");
    envelope.append_attribute("xmlns:soap") = soap::kEnvelopeNamespace;
    envelope.append_attribute("xmlns:xsi") = soap::kInstanceNamespace;
    envelope.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
    auto op = envelope.append_child("soap:Body").append_child(operation.c_str());
    op.append_attribute("xmlns") = binding.Namespace.c_str();
    // An empty function leaves the operation element without children.
    if (parameters)
        parameters(op);
    StringWriter out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.text;
}

// The server's text travels on to message boxes and the trace: a long one is cut.
std::string FaultText(pugi::xml_node fault) {
    auto s = soap::Child(fault, "faultstring");
    // A fault without faultstring gets a fixed text.
    return s ? PrimeirosCaracteres(soap::TextOf(s), MaiorMensagemTrace) : "SOAP Fault";
}

bool InNamespace(pugi::xml_node node, std::string_view ns) {
    // A null node is never in any namespace, so checks chained on a missing node fail.
    return node && soap::NamespaceOf(node) == ns;
}

// Buffers of earlier replies, their pages already the program's: a large reply read into a fresh buffer faults
// in every page of it, on every call, and the faults of calls side by side contend for the process's memory map.
// As many as the calls that may read at once, each within the size cap of a reply.
class ReplyBuffers {
  public:
    std::string Take() {
        const std::lock_guard<std::mutex> guard(lock_);
        // An empty string is returned when nothing is kept; the transfer then grows it.
        if (kept_.empty())
            return {};
        // The largest, so that a large reply need not grow a small one.
        auto largest = std::max_element(kept_.begin(), kept_.end(), [](const std::string& a, const std::string& b) {
            return a.capacity() < b.capacity();
        });
        std::string text = std::move(*largest);
        kept_.erase(largest);
        return text;
    }
    void Return(std::string text) {
        // Buffers grown past the reply cap are freed rather than kept; clear keeps the capacity.
        if (text.capacity() > MaiorTextoRecebido)
            return;
        text.clear();
        const std::lock_guard<std::mutex> guard(lock_);
        // Beyond Kept buffers, the extra one is freed when text goes out of scope.
        if (kept_.size() < Kept)
            kept_.push_back(std::move(text));
    }

  private:
    static constexpr size_t Kept = 4;
    std::mutex lock_;
    std::vector<std::string> kept_;
};

ReplyBuffers& Buffers() {
    // A function-local static is built on first use, and C++ makes that construction thread-safe.
    static ReplyBuffers buffers;
    return buffers;
}

std::string HttpStatusText(long status) {
    return "Erro HTTP " + std::to_string(status);
}

} // namespace

// The easy handle serves every call of this client. The multi handle is made lazily, and only for
// Send with meanwhile.
struct SoapClient::Impl {
    SoapEndpoint endpoint;
    SoapBinding binding;
    bool utf8 = false;
    std::unique_ptr<CurlHandle> curl;
    struct MultiCleanup {
        void operator()(CURLM* m) const { curl_multi_cleanup(m); }
    };
    // Declared after curl: a multi handle goes before the easy handles that were in it.
    std::unique_ptr<CURLM, MultiCleanup> multi;
    std::function<void()> received;

    // libcurl keeps pointers to body, headers, reply and sent rather than copies, so Send keeps
    // them alive on its stack until the transfer ends. Never forces a new connection instead of a
    // kept one.
    void Configure(const std::string& body, curl_slist* headers, LimitedBody& reply, SoapResend resend, int& sent) {
        CURL* c = curl->get();
        curl_easy_setopt(c, CURLOPT_URL, endpoint.Url.c_str());
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        ReceiveLimited(c, reply);
        curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, CountRequests);
        curl_easy_setopt(c, CURLOPT_PREREQDATA, &sent);
        curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, resend == SoapResend::Never ? 1L : 0L);
        ConfigureTransfer(c, endpoint, endpoint.TimeOuts.TimeOut);
    }

    // The transfer through a multi handle of the client's own, meanwhile called once the request went out.
    CURLcode Perform(size_t bodySize, const std::function<void()>& meanwhile) {
        CURL* c = curl->get();
        if (!multi)
            multi.reset(curl_multi_init());
        if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK) {
            const CURLcode code = curl_easy_perform(c);
            meanwhile();
            return code;
        }
        const struct Remove {
            CURLM* multi;
            CURL* easy;
            ~Remove() { curl_multi_remove_handle(multi, easy); }
        } remove{multi.get(), c};
        bool called = false;
        int running = 1;
        while (running > 0) {
            if (const CURLMcode failed = curl_multi_perform(multi.get(), &running))
                return MultiFailure(failed);
            // For a 5000-byte body, meanwhile runs once the upload counter reaches 5000, or when
            // the transfer ended first. The continue performs again at once instead of polling, so
            // data that arrived during meanwhile is handled.
            if (!called && (running == 0 || RequestSent(c, bodySize))) {
                called = true;
                meanwhile();
                continue;
            }
            // The poll waits up to 1000 ms for activity. It is skipped once nothing is running.
            if (const CURLMcode failed =
                    running > 0 ? curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) : CURLM_OK)
                return MultiFailure(failed);
        }
        CURLcode code = CURLE_OK;
        int queued = 0;
        // Drains the message queue. The code stays CURLE_OK if no DONE message for this handle is
        // found.
        while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == c)
                code = message->data.result;
        }
        return code;
    }

    // Turns multi errors into CURLcode, so Send reports them as connection failures.
    static CURLcode MultiFailure(CURLMcode code) {
        return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
    }

    static bool RequestSent(CURL* c, size_t bodySize) {
        curl_off_t sent = 0;
        // An unknown, negative upload count counts as not sent.
        return curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &sent) == CURLE_OK && sent >= 0 &&
               static_cast<size_t>(sent) >= bodySize;
    }

    std::string ConnectionFailure(CURLcode code) const {
        const std::string detail = curl->Detail(code);
        if (code == CURLE_OPERATION_TIMEDOUT)
            return "Tempo esgotado na comunicação com o servidor: " + detail;
        return "Falha de conexão com o servidor: " + detail;
    }
};

// The buffer goes back to the pool, then the heap string object itself is deleted.
void SoapReply::ReturnText::operator()(std::string* text) const {
    Buffers().Return(std::move(*text));
    delete text;
}

SoapClient::SoapClient(SoapEndpoint endpoint, SoapBinding binding, bool utf8ContentType)
    : impl_(std::make_unique<Impl>()) {
    // Global libcurl setup comes before any handle is created.
    HttpGlobalInit();
    impl_->endpoint = std::move(endpoint);
    impl_->binding = std::move(binding);
    impl_->utf8 = utf8ContentType;
    // A runtime_error from creating or sharing the handle becomes a Connection SoapError.
    try {
        impl_->curl = std::make_unique<CurlHandle>();
        impl_->curl->ShareConnections(impl_->endpoint);
    } catch (const std::runtime_error&) {
        throw SoapError(SoapErrorKind::Connection, "Falha ao criar o cliente HTTP");
    }
}

// Defaulted here, where Impl is complete, so unique_ptr<Impl> can be destroyed and moved.
SoapClient::~SoapClient() = default;
SoapClient::SoapClient(SoapClient&&) noexcept = default;
SoapClient& SoapClient::operator=(SoapClient&&) noexcept = default;

const SoapEndpoint& SoapClient::Endpoint() const {
    return impl_->endpoint;
}

void SoapClient::SetUrl(const std::string& url) {
    impl_->endpoint.Url = url;
}

void SoapClient::OnReceived(std::function<void()> received) {
    impl_->received = std::move(received);
}

std::string SoapClient::Envelope(const std::string& operation,
                                 const std::function<void(pugi::xml_node)>& parameters) const {
    return BuildEnvelope(impl_->binding, operation, parameters);
}

SoapReply SoapClient::Call(const std::string& operation, const std::function<void(pugi::xml_node)>& parameters,
                           SoapResend resend) {
    return Send(operation, Envelope(operation, parameters), resend);
}

SoapReply SoapClient::Send(const std::string& operation, const std::string& body, SoapResend resend) {
    return Send(operation, body, resend, {});
}

SoapReply SoapClient::Send(const std::string& operation, const std::string& body, SoapResend resend,
                           const std::function<void()>& meanwhile) {
    CurlSlist headers;
    headers.Add(impl_->utf8 ? "Content-Type: text/xml; charset=\"utf-8\"" : "Content-Type: text/xml");
    // With ActionBase "A/" and operation "Op", the header is SOAPAction: "A/Op".
    headers.Add("SOAPAction: \"" + impl_->binding.ActionBase + operation + "\"");
    // No "Expect: 100-continue" round trip before larger bodies.
    headers.Add("Expect:");

    LimitedBody received;
    received.text = Buffers().Take();
    int sent = 0;
    impl_->Configure(body, headers.list, received, resend, sent);
    // An empty meanwhile takes the plain blocking transfer.
    const CURLcode code = meanwhile ? impl_->Perform(body.size(), meanwhile) : curl_easy_perform(impl_->curl->get());
    // Runs before any result check, so it is called for failed transfers too.
    if (impl_->received)
        impl_->received();
    if (sent > 1) {
        Trace("Requisição " + operation + " reenviada pelo cliente HTTP (" + std::to_string(sent) +
                  " envios): a conexão mantida caiu antes da resposta",
              true);
    }
    // Checked before the transfer code, so that a reply stopped at the cap is not reported as a
    // connection failure.
    if (received.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        throw SoapError(SoapErrorKind::Xml,
                        "Resposta do servidor maior que o limite de " + std::to_string(MaiorTextoRecebido) + " bytes");
    }
    if (code != CURLE_OK)
        throw SoapError(SoapErrorKind::Connection, impl_->ConnectionFailure(code));
    long status = 0;
    // status stays 0 when no response line arrived.
    curl_easy_getinfo(impl_->curl->get(), CURLINFO_RESPONSE_CODE, &status);
    const bool httpOk = status >= 200 && status < 300;

    SoapReply reply;
    // The document's names and values will point into this string, so the reply keeps both alive
    // together.
    reply.text_.reset(new std::string(std::move(received.text)));
    reply.document_ = std::make_unique<pugi::xml_document>();
    // A value's text kept in its element rather than in a node of its own: half the nodes of a large reply.
    const auto parsed = reply.document_->load_buffer_inplace(reply.text_->data(), reply.text_->size(),
                                                             pugi::parse_default | pugi::parse_ws_pcdata_single |
                                                                 pugi::parse_embed_pcdata);
    if (!parsed) {
        // A body that is not XML under a non-2xx status, such as an error page, is reported as the
        // HTTP error.
        if (!httpOk)
            throw SoapError(SoapErrorKind::Http, HttpStatusText(status), status);
        std::ostringstream text;
        text << "Resposta do servidor não é XML válido: " << parsed.description() << " (posição " << parsed.offset
             << ")";
        throw SoapError(SoapErrorKind::Xml, text.str(), status);
    }
    // Only a SOAP 1.1 envelope is this service's answer: a SOAP 1.2 one, or elements of another namespace,
    // would be read as if they were.
    auto envelope = soap::FirstElement(*reply.document_);
    const bool soap11 = soap::LocalName(envelope) == "Envelope" && InNamespace(envelope, soap::kEnvelopeNamespace);
    auto bodyNode = soap11 ? soap::Child(envelope, "Body") : pugi::xml_node();
    if (!InNamespace(bodyNode, soap::kEnvelopeNamespace))
        bodyNode = pugi::xml_node();
    auto first = soap::FirstElement(bodyNode);
    // A Fault is read before the status is checked, because SOAP 1.1 servers send faults with HTTP
    // 500. The server's text wins over the bare status.
    if (first && soap::LocalName(first) == "Fault" && InNamespace(first, soap::kEnvelopeNamespace))
        throw SoapError(SoapErrorKind::Fault, FaultText(first), status);
    if (!httpOk)
        throw SoapError(SoapErrorKind::Http, HttpStatusText(status), status);
    // This covers a non-1.1 envelope, a Body outside the envelope namespace and an empty Body.
    if (!first)
        throw SoapError(SoapErrorKind::Xml, "Resposta do servidor sem envelope SOAP 1.1", status);
    if (soap::LocalName(first) != soap::ResponseName(operation) || !InNamespace(first, impl_->binding.Namespace)) {
        // Names taken from the reply are cut to 200 characters before they go into the message.
        throw SoapError(SoapErrorKind::Xml,
                        "Resposta inesperada do servidor: <" +
                            PrimeirosCaracteres(std::string(soap::LocalName(first)), 200) + "> em \"" +
                            PrimeirosCaracteres(soap::NamespaceOf(first), 200) + "\"",
                        status);
    }
    // A null node when the response has no result element; Result() is then empty.
    reply.result_ = soap::Child(first, soap::ResultName(operation));
    return reply;
}
