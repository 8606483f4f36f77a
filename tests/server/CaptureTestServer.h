#pragma once
// The loopback capture server: a real HTTP server on 127.0.0.1 that reads each request's SOAP envelope and
// answers it from a CaptureData set, unless a test scripted the operation. Every request is recorded.
#include "server/CaptureDemoData.h"
#include "serverlink/USoapCodec.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// One request as it reached the server.
struct RecordedRequest {
    std::string Method;
    std::string Target; // as on the request line: the absolute address when it came through a proxy
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
    std::string Namespace; // of the operation element
    std::string Operation; // the first element of the SOAP body; empty when the body is no envelope
    int RemotePort = 0;    // the client's end of the connection: equal ports, one connection
    // The first value of the header, its name compared without regard to case; "" when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

// What the server does with a call of a scripted operation instead of its usual answer.
struct ScriptedReply {
    enum class Kind { Result, Body, Fault, HttpError, Delay, Malformed, Close, Drip, Oversized };
    Kind kind = Kind::Result;
    std::string text;
    int status = 200;
    std::string contentType;
    std::chrono::milliseconds delay{0};
    size_t bytes = 0;
    bool declaredLength = false;

    // The usual envelope with <OperationResult> holding text (escaped by the XML writer).
    static ScriptedReply Result(std::string text);
    // The body as given: hand-written reply envelopes.
    static ScriptedReply RawBody(std::string body, int status = 200,
                                 std::string contentType = "text/xml; charset=utf-8");
    // HTTP 500 with a SOAP 1.1 fault carrying faultString.
    static ScriptedReply SoapFault(std::string faultString);
    static ScriptedReply HttpStatus(int status, std::string body, std::string contentType = "text/html");
    // The usual answer after delay (cut short when the server stops).
    static ScriptedReply Delayed(std::chrono::milliseconds delay);
    // HTTP 200, text/xml, an envelope cut off in the middle.
    static ScriptedReply MalformedBody();
    // The status line and headers go out, then the connection closes without a body.
    static ScriptedReply CloseConnection();
    // HTTP 200, then one byte of the usual envelope every interval, for as long as the client listens.
    static ScriptedReply Drip(std::chrono::milliseconds interval);
    // HTTP 200 and an envelope whose result holds `bytes` characters, sent in pieces; with declaredLength the
    // headers announce its length, otherwise it goes out chunked.
    static ScriptedReply Oversized(size_t bytes, bool declaredLength);
};

// A SOAP fault raised by an operation handler.
struct SoapFaultReply : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One call being answered: the request's operation element and the response element to fill.
struct SoapExchange {
    std::string Operation;
    pugi::xml_node Parameters;
    pugi::xml_node Response;

    template <class T> T Get(const char* name) const {
        T value{};
        soap::Read(soap::Child(Parameters, name), value);
        return value;
    }
    std::string Text(const char* name) const { return Get<std::string>(name); }
    template <class T> void Reply(const T& value) { soap::Write(Response, soap::ResultName(Operation).c_str(), value); }
};

using OperationHandler = std::function<void(SoapExchange&)>;
using OperationTable = std::map<std::string, OperationHandler>;

class CaptureTestServer {
  public:
    static constexpr const char* kServicePath = "/ZRWSCapture/ZRWSCapture.asmx";
    static constexpr const char* kUploadPath = "/ZRFileUploadWS/ZRFileUploadWS.asmx";

    explicit CaptureTestServer(CaptureData data = DemoCaptureData());
    ~CaptureTestServer();
    CaptureTestServer(const CaptureTestServer&) = delete;
    CaptureTestServer& operator=(const CaptureTestServer&) = delete;

    // Listens on 127.0.0.1:port (0: an ephemeral port) on a thread of its own; false when it cannot bind.
    bool Start(int port = 0);
    void Stop();
    int Port() const;
    std::string BaseUrl() const;   // http://127.0.0.1:<port>
    std::string Url() const;       // the capture service's address
    std::string UploadUrl() const; // the upload service's address

    // The data set, changed under the server's lock so that no answer sees it half-changed.
    void EditData(const std::function<void(CaptureData&)>& change);
    CaptureData DataCopy() const;

    // The next `times` calls of the operation get this reply (0: every call until cleared). Replies of one
    // operation queue up in the order scripted.
    void Script(const std::string& operation, ScriptedReply reply, int times = 0);
    void ClearScripts();

    // Act as a proxy that requires Proxy-Authorization "Basic" with these credentials (407 otherwise).
    void RequireProxyAuthorization(const std::string& user, const std::string& password);

    // A further service: its operations answer requests whose operation element is in namespace ns.
    // Handlers run under the server's lock and may read and change the data set.
    void AddService(const std::string& ns, OperationTable operations);

    // Called under the server's lock, before the answer goes out, whenever a call moved the batch or receipt
    // numbering; the call is answered with a SOAP fault when it returns false, so that no number is handed out
    // that a restart could hand out again.
    using NumberingKeeper = std::function<bool(std::int64_t nextBatchId, std::int64_t nextReceipt)>;
    void KeepNumbering(NumberingKeeper keeper);

    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> Requests(const std::string& operation) const;
    void ClearRequests();
    // Whether requests are kept for Requests (from the start, every one). A server that answers a long run and
    // is never asked what it received keeps none: holding every request's body would grow its memory by the
    // hundreds of megabytes and make each answer slower than the one before.
    void RecordRequests(bool record);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The capture service's operations over a data set (the server's own, under its lock).
OperationTable CaptureOperations(CaptureData& data);
// The upload service's operations (Upload, Merge) over a data set; every server offers them under
// kUploadNamespace, at any address (UploadUrl is the usual one).
OperationTable UploadOperations(CaptureData& data);
inline constexpr const char* kUploadNamespace = "http://tempuri.org/";
