/*
 * A loopback SOAP test server: each POST goes to Impl::Handle, which records the request and
 * checks proxy credentials. It then either plays the first reply scripted for the operation or
 * answers from the service tables registered by namespace over the shared CaptureData. One mutex
 * guards the data, scripts, recorded requests, services and the cache of prepared definition
 * replies, and operation handlers run while it is held. Start binds and runs the accept loop on
 * its own thread and waits until that loop runs. Stop wakes paused replies, stops the library and
 * shuts down kept-alive sockets before it joins the thread.
 */
#include "server/CaptureTestServer.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>

namespace {

// Shuts down this process's accepted connections on the port. The HTTP library waits out its keep-alive time
// on each open connection before it stops, and the station keeps its connections open between calls.
void ShutDownAcceptedConnections(int port) {
    std::error_code error;
    // A failed listing sets error and yields an empty range, so nothing is shut down.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        // getsockname fails on descriptors that are not sockets. getpeername fails on the
        // listening socket, which has no peer, so only accepted connections on this port are shut
        // down.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 && local.sin_family == AF_INET &&
            ntohs(local.sin_port) == port && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0)
            shutdown(fd, SHUT_RDWR);
    }
}

// ASCII case-insensitive match, so "soapaction" equals "SOAPAction". Names of different lengths
// are rejected before any character is compared.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Collects pugixml's output in memory instead of a stream.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

std::string Serialize(const pugi::xml_document& doc) {
    StringWriter out;
    // Written raw, with no indentation or newlines, so the reply is one line that starts with the
    // XML declaration.
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.text;
}

// A reply envelope as an ASMX service writes it; returns its Body.
pugi::xml_node NewEnvelope(pugi::xml_document& doc) {
    // The declaration node comes first so that the saved text begins with <?xml ...?>.
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    auto envelope = doc.append_child("soap:Envelope");
    envelope.append_attribute("xmlns:soap") = soap::kEnvelopeNamespace;
    envelope.append_attribute("xmlns:xsi") = soap::kInstanceNamespace;
    envelope.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
    return envelope.append_child("soap:Body");
}

// A SOAP 1.1 fault body. soap:Client marks a request the server could not accept, and the default
// soap:Server marks a handler's failure.
std::string FaultEnvelope(const std::string& text, const char* code = "soap:Server") {
    pugi::xml_document doc;
    auto fault = NewEnvelope(doc).append_child("soap:Fault");
    fault.append_child("faultcode").text().set(code);
    fault.append_child("faultstring").text().set(text.c_str());
    fault.append_child("detail");
    return Serialize(doc);
}

void SendFault(httplib::Response& res, const std::string& text, const char* code = "soap:Server") {
    // SOAP 1.1 sends faults with status 500.
    res.status = 500;
    res.set_content(FaultEnvelope(text, code), "text/xml; charset=utf-8");
}

std::string BasicCredentials(const std::string& user, const std::string& password) {
    const std::string plain = user + ":" + password;
    // Base64 needs 4 characters per started 3 bytes, plus one for the NUL that EVP_EncodeBlock
    // writes. For "u:pw" (4 bytes) that is 4*2+1 = 9; n is 8, and the resize drops the NUL.
    std::string encoded(4 * ((plain.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                  reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    encoded.resize(static_cast<size_t>(n));
    return "Basic " + encoded;
}

std::string Unquote(const std::string& text) {
    // Only a matching pair is stripped; a lone '"' (size 1) comes back unchanged.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

std::string SoapActionOf(const std::string& ns, const std::string& operation) {
    return ns + (!ns.empty() && ns.back() == '/' ? "" : "/") + operation;
}

} // namespace

std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : Headers) {
        if (SameName(key, name))
            return value;
    }
    return {};
}

bool RecordedRequest::HasHeader(const std::string& name) const {
    // Tells a header sent with an empty value apart from an absent one, which Header cannot.
    return std::any_of(Headers.begin(), Headers.end(), [&](const auto& h) { return SameName(h.first, name); });
}

ScriptedReply ScriptedReply::Result(std::string text) {
    ScriptedReply r;
    r.kind = Kind::Result;
    r.text = std::move(text);
    return r;
}

ScriptedReply ScriptedReply::RawBody(std::string body, int status, std::string contentType) {
    ScriptedReply r;
    r.kind = Kind::Body;
    r.text = std::move(body);
    r.status = status;
    r.contentType = std::move(contentType);
    return r;
}

ScriptedReply ScriptedReply::SoapFault(std::string faultString) {
    ScriptedReply r;
    r.kind = Kind::Fault;
    r.text = std::move(faultString);
    r.status = 500;
    return r;
}

ScriptedReply ScriptedReply::HttpStatus(int status, std::string body, std::string contentType) {
    ScriptedReply r;
    r.kind = Kind::HttpError;
    r.text = std::move(body);
    r.status = status;
    r.contentType = std::move(contentType);
    return r;
}

ScriptedReply ScriptedReply::Delayed(std::chrono::milliseconds delay) {
    ScriptedReply r;
    // Drip reuses the same delay field as its interval.
    r.kind = Kind::Delay;
    r.delay = delay;
    return r;
}

ScriptedReply ScriptedReply::MalformedBody() {
    ScriptedReply r;
    r.kind = Kind::Malformed;
    return r;
}

ScriptedReply ScriptedReply::CloseConnection() {
    ScriptedReply r;
    r.kind = Kind::Close;
    return r;
}

ScriptedReply ScriptedReply::Drip(std::chrono::milliseconds interval) {
    ScriptedReply r;
    r.kind = Kind::Drip;
    r.delay = interval;
    return r;
}

ScriptedReply ScriptedReply::Oversized(size_t bytes, bool declaredLength) {
    ScriptedReply r;
    r.kind = Kind::Oversized;
    r.bytes = bytes;
    r.declaredLength = declaredLength;
    return r;
}

struct CaptureTestServer::Impl {
    httplib::Server http;
    std::thread listener;
    // Set by the listener thread when the accept loop returns, so Start stops waiting even if the
    // loop never ran.
    std::atomic<bool> listenerEnded{false};
    // -1 until a bind succeeds.
    int port = -1;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    CaptureData data;
    std::map<std::string, OperationTable> services;
    // Per operation, a queue of replies with their remaining use counts; a count of 0 or less is
    // never used up.
    std::map<std::string, std::deque<std::pair<ScriptedReply, int>>> scripts;
    std::vector<RecordedRequest> requests;
    bool recordRequests = true;
    std::string proxyAuthorization;
    NumberingKeeper keepNumbering;
    // Replies of the definition reads, by request body: built once per version of the data set, so that a
    // benchmark of the station's synchronisation does not measure this server's XML writer.
    std::map<std::string, std::string> preparedDefinitions;

    void Handle(const httplib::Request& req, httplib::Response& res);
    std::optional<ScriptedReply> TakeScript(const std::string& operation);
    bool ApplyScript(const ScriptedReply& script, const RecordedRequest& rec, httplib::Response& res);
    // Waits up to the time; false when the server is stopping.
    bool Pause(std::chrono::milliseconds time);
    void Answer(pugi::xml_node op, const RecordedRequest& rec, httplib::Response& res);
};

// Must be called with mutex held. With times 2, the first call leaves 1 and the second pops the
// entry. A count that is not positive stays at the front for ever and hides every reply queued
// behind it.
std::optional<ScriptedReply> CaptureTestServer::Impl::TakeScript(const std::string& operation) {
    auto found = scripts.find(operation);
    if (found == scripts.end() || found->second.empty())
        return std::nullopt;
    auto& [reply, times] = found->second.front();
    ScriptedReply taken = reply;
    if (times > 0 && --times == 0)
        found->second.pop_front();
    return taken;
}

void CaptureTestServer::Impl::Handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec;
    rec.Method = req.method;
    rec.Target = req.target;
    for (const auto& h : req.headers)
        rec.Headers.emplace_back(h.first, h.second);
    rec.Body = req.body;
    rec.RemotePort = req.remote_port;
    pugi::xml_document doc;
    pugi::xml_node op;
    // parse_ws_pcdata_single keeps a whitespace-only text that is an element's only child, so a
    // parameter of spaces reads back as spaces and not as empty.
    if (doc.load_buffer(req.body.data(), req.body.size(), pugi::parse_default | pugi::parse_ws_pcdata_single)) {
        auto envelope = soap::FirstElement(doc);
        if (soap::LocalName(envelope) == "Envelope")
            op = soap::FirstElement(soap::Child(envelope, "Body"));
    }
    // op stays null when the body is not XML, its root is not an Envelope or the Body has no
    // element; Operation and Namespace then stay empty.
    if (op) {
        rec.Operation = std::string(soap::LocalName(op));
        rec.Namespace = soap::NamespaceOf(op);
    }
    std::optional<ScriptedReply> script;
    {
        std::lock_guard lock(mutex);
        // Recorded before the proxy check, so rejected requests also show up in Requests.
        if (recordRequests)
            requests.push_back(rec);
        // The header name is matched without case, but its value must equal the precomputed "Basic
        // ..." string exactly.
        if (!proxyAuthorization.empty() && rec.Header("Proxy-Authorization") != proxyAuthorization) {
            res.status = 407;
            res.set_header("Proxy-Authenticate", "Basic realm=\"capture-test-proxy\"");
            res.set_content("Proxy Authentication Required", "text/plain");
            return;
        }
        // Taken under the same lock, so two concurrent calls each use up one count.
        script = TakeScript(rec.Operation);
    }
    // Runs outside the lock: Delay and Drip call Pause, which locks the same non-recursive mutex.
    // A false result means the script only delayed, and the usual answer follows.
    if (script && ApplyScript(*script, rec, res))
        return;
    Answer(op, rec, res);
}

// True when the script answered; a delay only holds the usual answer back.
bool CaptureTestServer::Impl::ApplyScript(const ScriptedReply& script, const RecordedRequest& rec,
                                          httplib::Response& res) {
    // A request without an envelope has no namespace, so scripted envelopes fall back to the
    // capture service's.
    const std::string ns = rec.Namespace.empty() ? std::string(kZRWSCaptureNamespace) : rec.Namespace;
    switch (script.kind) {
    case ScriptedReply::Kind::Result: {
        pugi::xml_document doc;
        auto response = NewEnvelope(doc).append_child(soap::ResponseName(rec.Operation).c_str());
        response.append_attribute("xmlns") = ns.c_str();
        soap::Write(response, soap::ResultName(rec.Operation).c_str(), script.text);
        res.status = 200;
        res.set_content(Serialize(doc), "text/xml; charset=utf-8");
        return true;
    }
    case ScriptedReply::Kind::Body:
    case ScriptedReply::Kind::HttpError:
        res.status = script.status;
        res.set_content(script.text, script.contentType);
        return true;
    case ScriptedReply::Kind::Fault:
        SendFault(res, script.text);
        return true;
    case ScriptedReply::Kind::Malformed:
        res.status = 200;
        // The result element is opened and never closed, and the envelope has no closing tags.
        res.set_content("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"" +
                            std::string(soap::kEnvelopeNamespace) + "\"><soap:Body><" +
                            soap::ResponseName(rec.Operation) + " xmlns=\"" + ns + "\"><" +
                            soap::ResultName(rec.Operation) + ">parcial",
                        "text/xml; charset=utf-8");
        return true;
    case ScriptedReply::Kind::Close:
        res.set_chunked_content_provider("text/xml; charset=utf-8", [](size_t, httplib::DataSink&) { return false; });
        return true;
    case ScriptedReply::Kind::Drip: {
        const std::string envelope = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"" +
                                     std::string(soap::kEnvelopeNamespace) + "\"><soap:Body>";
        res.status = 200;
        // offset counts the bytes already sent, so each call sends the next one. A false Pause
        // means the server is stopping and ends the stream, so Stop is not held up by a dripping
        // reply.
        res.set_chunked_content_provider("text/xml; charset=utf-8", [this, envelope, interval = script.delay](
                                                                        size_t offset, httplib::DataSink& sink) {
            if (!Pause(interval))
                return false;
            // The envelope's opening, then blanks: never a complete reply.
            const char byte = offset < envelope.size() ? envelope[offset] : ' ';
            return sink.write(&byte, 1);
        });
        return true;
    }
    case ScriptedReply::Kind::Oversized: {
        // The result's text is `bytes` copies of 'x' between head and tail, so only total is kept
        // and no body of that size is built.
        const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"" +
                                 std::string(soap::kEnvelopeNamespace) + "\"><soap:Body><" +
                                 soap::ResponseName(rec.Operation) + " xmlns=\"" + ns + "\"><" +
                                 soap::ResultName(rec.Operation) + ">";
        const std::string tail = "</" + soap::ResultName(rec.Operation) + "></" + soap::ResponseName(rec.Operation) +
                                 "></soap:Body></soap:Envelope>";
        const size_t total = head.size() + script.bytes + tail.size();
        auto piece = [head, tail, total](size_t offset, httplib::DataSink& sink) {
            // One shared 1 MiB block, built once, is sent repeatedly.
            static const std::string filler(1 << 20, 'x');
            if (offset >= total)
                return false;
            // Each call sends from offset to the end of the part it falls in. For head 100, bytes
            // 3,000,000 and tail 50 (total 3,000,150), offsets 100 and 1,048,676 each get
            // 1,048,576 bytes. Offset 2,097,252 gets min(1,048,576, 902,848) = 902,848, and offset
            // 3,000,100 gets the 50 bytes of the tail.
            if (offset < head.size())
                return sink.write(head.data() + offset, head.size() - offset);
            if (offset + tail.size() < total)
                return sink.write(filler.data(), std::min(filler.size(), total - tail.size() - offset));
            const size_t done = offset - (total - tail.size());
            return sink.write(tail.data() + done, tail.size() - done);
        };
        res.status = 200;
        // A content provider given a length sends Content-Length. The chunked one must call
        // sink.done() at the end, or the final empty chunk never goes out.
        if (script.declaredLength) {
            res.set_content_provider(
                total, "text/xml; charset=utf-8",
                [piece](size_t offset, size_t, httplib::DataSink& sink) { return piece(offset, sink); });
        } else {
            res.set_chunked_content_provider("text/xml; charset=utf-8",
                                             [piece, total](size_t offset, httplib::DataSink& sink) {
                                                 if (offset >= total) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 return piece(offset, sink);
                                             });
        }
        return true;
    }
    case ScriptedReply::Kind::Delay:
        // Cut short by Stop: 503 with no body instead of the usual answer.
        if (!Pause(script.delay)) {
            res.status = 503;
            return true;
        }
        return false;
    }
    return false;
}

bool CaptureTestServer::Impl::Pause(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex);
    // wait_for with a predicate returns true once stopping is set, even before waiting, so Pause
    // returns false at once on a stopping server. It returns true only after the full time has
    // passed.
    return !wake.wait_for(lock, time, [this] { return stopping; });
}

void CaptureTestServer::Impl::Answer(pugi::xml_node op, const RecordedRequest& rec, httplib::Response& res) {
    // Faults are checked in this order: no envelope, unknown namespace, unknown operation, wrong
    // SOAPAction. All are soap:Client faults.
    if (!op)
        return SendFault(res, "Requisição sem envelope SOAP", "soap:Client");
    // Held through the handler run and the serialization, so no other request sees the data
    // half-changed.
    std::lock_guard lock(mutex);
    auto service = services.find(rec.Namespace);
    if (service == services.end())
        return SendFault(res, "Namespace desconhecido: " + rec.Namespace, "soap:Client");
    auto handler = service->second.find(rec.Operation);
    if (handler == service->second.end()) {
        return SendFault(res, "Operação desconhecida: " + rec.Operation, "soap:Client");
    }
    const std::string action = rec.Header("SOAPAction");
    if (Unquote(action) != SoapActionOf(rec.Namespace, rec.Operation)) {
        return SendFault(res, "Server did not recognize the value of HTTP Header SOAPAction: " + action + ".",
                         "soap:Client");
    }
    // The Get...Definition operations only read the data set; any other operation may change it.
    const bool definitionRead = rec.Operation.rfind("Get", 0) == 0 && rec.Operation.size() > 13 &&
                                rec.Operation.compare(rec.Operation.size() - 10, 10, "Definition") == 0;
    if (!definitionRead)
        preparedDefinitions.clear();
    else if (auto prepared = preparedDefinitions.find(rec.Body); prepared != preparedDefinitions.end()) {
        res.status = 200;
        res.set_content(prepared->second, "text/xml; charset=utf-8");
        return;
    }
    pugi::xml_document out;
    auto response = NewEnvelope(out).append_child(soap::ResponseName(rec.Operation).c_str());
    response.append_attribute("xmlns") = rec.Namespace.c_str();
    SoapExchange exchange{rec.Operation, op, response};
    // Snapshot taken before the handler runs, to tell afterwards whether it moved the numbering.
    const std::pair numbering{data.NextBatchId, data.NextReceipt};
    try {
        handler->second(exchange);
    } catch (const std::exception& e) {
        // SoapFaultReply derives from std::runtime_error, so it also ends up here as a soap:Server
        // fault with its message.
        return SendFault(res, e.what());
    }
    if (keepNumbering && numbering != std::pair{data.NextBatchId, data.NextReceipt} &&
        !keepNumbering(data.NextBatchId, data.NextReceipt))
        return SendFault(res, "Não foi possível gravar a numeração do servidor");
    res.status = 200;
    std::string body = Serialize(out);
    // Only successful definition reads are cached; faults returned earlier never are.
    if (definitionRead)
        preparedDefinitions[rec.Body] = body;
    res.set_content(std::move(body), "text/xml; charset=utf-8");
}

CaptureTestServer::CaptureTestServer(CaptureData data) : impl_(std::make_unique<Impl>()) {
    // The data is moved in before the tables are built, so the tables refer to the server's own
    // copy and not to the parameter.
    impl_->data = std::move(data);
    impl_->services[kZRWSCaptureNamespace] = CaptureOperations(impl_->data);
    impl_->services[kUploadNamespace] = UploadOperations(impl_->data);
    // A kept-alive connection serves up to 1000 requests before the library closes it.
    impl_->http.set_keep_alive_max_count(1000);
    // Each kept-alive connection holds a worker until the client closes it: two export runs at once (another
    // machine's beside this one's) keep more of them open than the library's default of a worker per core.
    impl_->http.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Headers and body go out in separate writes: without this a kept-alive client waits for its delayed ACK.
    impl_->http.set_tcp_nodelay(true);
    // The path is not checked, so every POST reaches Handle and any service answers at any
    // address.
    impl_->http.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { impl_->Handle(req, res); });
}

CaptureTestServer::~CaptureTestServer() {
    Stop();
}

bool CaptureTestServer::Start(int port) {
    // A second Start while the thread exists keeps the current binding and reports success.
    if (impl_->listener.joinable())
        return true;
    if (port == 0)
        impl_->port = impl_->http.bind_to_any_port("127.0.0.1");
    else
        impl_->port = impl_->http.bind_to_port("127.0.0.1", port) ? port : -1;
    // Covers both a failed bind to a fixed port (-1 set above) and bind_to_any_port's failure
    // result.
    if (impl_->port <= 0)
        return false;
    {
        std::lock_guard lock(impl_->mutex);
        // Cleared so that Pause waits again after an earlier Stop.
        impl_->stopping = false;
    }
    impl_->listenerEnded = false;
    impl_->listener = std::thread([this] {
        impl_->http.listen_after_bind();
        impl_->listenerEnded = true;
    });
    // A stop before the accept loop runs would go unnoticed and leave the loop running for ever.
    while (!impl_->http.is_running() && !impl_->listenerEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // False when the accept loop ended without ever running.
    return impl_->http.is_running();
}

void CaptureTestServer::Stop() {
    {
        std::lock_guard lock(impl_->mutex);
        // Set and notified before the library stops, so paused Delay and Drip replies return and
        // free their workers.
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    impl_->http.stop();
    // Without this, join would wait out the keep-alive time of each open client connection.
    if (impl_->port > 0)
        ShutDownAcceptedConnections(impl_->port);
    if (impl_->listener.joinable())
        impl_->listener.join();
}

int CaptureTestServer::Port() const {
    return impl_->port;
}

std::string CaptureTestServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

std::string CaptureTestServer::Url() const {
    return BaseUrl() + kServicePath;
}

std::string CaptureTestServer::UploadUrl() const {
    return BaseUrl() + kUploadPath;
}

void CaptureTestServer::EditData(const std::function<void(CaptureData&)>& change) {
    std::lock_guard lock(impl_->mutex);
    change(impl_->data);
    // Cached definition replies were built from the old data, so they are dropped.
    impl_->preparedDefinitions.clear();
}

CaptureData CaptureTestServer::DataCopy() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->data;
}

void CaptureTestServer::Script(const std::string& operation, ScriptedReply reply, int times) {
    std::lock_guard lock(impl_->mutex);
    // Appended behind any reply already queued for the operation; one queued with a count of 0
    // blocks this one until ClearScripts.
    impl_->scripts[operation].emplace_back(std::move(reply), times);
}

void CaptureTestServer::ClearScripts() {
    std::lock_guard lock(impl_->mutex);
    impl_->scripts.clear();
}

void CaptureTestServer::RequireProxyAuthorization(const std::string& user, const std::string& password) {
    std::lock_guard lock(impl_->mutex);
    impl_->proxyAuthorization = BasicCredentials(user, password);
}

void CaptureTestServer::AddService(const std::string& ns, OperationTable operations) {
    std::lock_guard lock(impl_->mutex);
    // Replaces any table already under ns, the built-in capture and upload services included.
    impl_->services[ns] = std::move(operations);
    impl_->preparedDefinitions.clear();
}

void CaptureTestServer::KeepNumbering(NumberingKeeper keeper) {
    std::lock_guard lock(impl_->mutex);
    impl_->keepNumbering = std::move(keeper);
}

std::vector<RecordedRequest> CaptureTestServer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    // A copy taken under the lock, so callers can read it while requests keep arriving.
    return impl_->requests;
}

std::vector<RecordedRequest> CaptureTestServer::Requests(const std::string& operation) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<RecordedRequest> found;
    for (const auto& r : impl_->requests) {
        if (r.Operation == operation)
            found.push_back(r);
    }
    return found;
}

void CaptureTestServer::RecordRequests(bool record) {
    std::lock_guard lock(impl_->mutex);
    // Turning recording off keeps the requests already stored; ClearRequests drops them.
    impl_->recordRequests = record;
}

void CaptureTestServer::ClearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}
