/*
 * Serves SOAP over HTTP on loopback, at a port the system picks, with one acceptor thread and one
 * thread per accepted connection. Serve reads requests one at a time, names the SOAP operation,
 * logs it with the client's port, and then either writes a 200 reply built by Envelope or, while a
 * Drop count for that operation remains, closes the connection without replying. Answers, drop
 * counts, the request log, open connections and threads share one mutex. The destructor stops
 * accepting, shuts down open connections so blocked reads return, and then joins the serving
 * threads.
 */
#include "server/DroppingHttpServer.h"

#include "serverlink/USoapCodec.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Reads one request; false when the client closed the connection first.
bool ReadRequest(int fd, std::string& pending, std::string& body) {
    // Bytes read past one request stay in pending for the next call on the same connection, so
    // back-to-back requests are not lost.
    char buffer[65536];
    size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        pending.append(buffer, static_cast<size_t>(n));
    }
    // Headers are lowercased so Content-Length matches in any case; searching for a leading CRLF
    // keeps the request line from matching, and 17 is the length of "\r\ncontent-length:". With no
    // such header the body is empty.
    const std::string headers = Lower(pending.substr(0, end));
    size_t length = 0;
    if (const size_t at = headers.find("\r\ncontent-length:"); at != std::string::npos)
        length = std::stoul(headers.substr(at + 17));
    // Drops the headers and the four-byte blank line, leaving only body bytes at the front.
    pending.erase(0, end + 4);
    while (pending.size() < length) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        pending.append(buffer, static_cast<size_t>(n));
    }
    // Exactly length bytes form the body; anything after them belongs to the next request.
    body = pending.substr(0, length);
    pending.erase(0, length);
    return true;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may send only part of the buffer, so the loop continues from the offset reached.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

pugi::xml_node OperationOf(const pugi::xml_document& doc) {
    const auto envelope = soap::FirstElement(doc);
    // A root element that is not Envelope yields an empty node.
    return soap::LocalName(envelope) == "Envelope" ? soap::FirstElement(soap::Child(envelope, "Body"))
                                                   : pugi::xml_node();
}

// The reply names the operation's response element, in the request's namespace, and holds one
// result element with the given text.
std::string Envelope(const std::string& operation, const std::string& ns, const std::string& result) {
    pugi::xml_document doc;
    auto envelope = doc.append_child("soap:Envelope");
    envelope.append_attribute("xmlns:soap") = soap::kEnvelopeNamespace;
    auto response = envelope.append_child("soap:Body").append_child(soap::ResponseName(operation).c_str());
    response.append_attribute("xmlns") = ns.c_str();
    soap::Write(response, soap::ResultName(operation).c_str(), result);
    struct Writer : pugi::xml_writer {
        std::string text;
        void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    } out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + out.text;
}

} // namespace

DroppingHttpServer::DroppingHttpServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port asks the system for a free one; getsockname then reads back the port
    // actually bound.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("o servidor de teste não abriu uma porta");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

DroppingHttpServer::~DroppingHttpServer() {
    // The acceptor is joined before connections are shut down, so no new connection can be added
    // after the shutdown loop. Its poll timeout bounds the wait to about 50 ms.
    stopping_ = true;
    acceptor_.join();
    close(listener_);
    {
        std::lock_guard lock(mutex_);
        for (int fd : connections_)
            shutdown(fd, SHUT_RDWR);
    }
    // The threads are joined only after the lock is released, because each Serve takes the mutex
    // before it exits.
    for (auto& t : threads_)
        t.join();
}

std::string DroppingHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void DroppingHttpServer::Answer(const std::string& operation, const std::string& result) {
    std::lock_guard lock(mutex_);
    answers_[operation] = result;
}

void DroppingHttpServer::Drop(const std::string& operation, int times) {
    std::lock_guard lock(mutex_);
    // Counts add up: Drop(op, 1) called twice drops the next two requests.
    drops_[operation] += times;
}

std::vector<DroppingHttpServer::Request> DroppingHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int DroppingHttpServer::Count(const std::string& operation) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(requests_.begin(), requests_.end(), [&](const Request& r) { return r.Operation == operation; }));
}

void DroppingHttpServer::Accept() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        sockaddr_in client{};
        socklen_t size = sizeof client;
        const int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&client), &size, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // The fd and its thread are registered under the same lock the destructor takes, so either
        // the destructor sees the fd or the acceptor has already stopped.
        std::lock_guard lock(mutex_);
        connections_.push_back(fd);
        threads_.emplace_back([this, fd, port = ntohs(client.sin_port)] { Serve(fd, port); });
    }
}

void DroppingHttpServer::Serve(int fd, int port) {
    std::string pending;
    std::string body;
    while (ReadRequest(fd, pending, body)) {
        pugi::xml_document doc;
        doc.load_buffer(body.data(), body.size());
        const pugi::xml_node op = OperationOf(doc);
        const std::string operation(soap::LocalName(op));
        std::string result = "OK";
        bool drop = false;
        {
            std::lock_guard lock(mutex_);
            // Every request is logged, dropped ones included, so Count reports attempts and not
            // only answered calls.
            requests_.push_back({operation, port});
            if (auto a = answers_.find(operation); a != answers_.end())
                result = a->second;
            if (auto d = drops_.find(operation); d != drops_.end() && d->second > 0) {
                --d->second;
                drop = true;
            }
        }
        // Leaving the loop after the whole request was read closes the connection without a reply
        // byte.
        if (drop)
            break;
        const std::string reply = Envelope(operation, soap::NamespaceOf(op), result);
        if (!WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                              std::to_string(reply.size()) + "\r\n\r\n" + reply))
            break;
    }
    std::lock_guard lock(mutex_);
    // The fd is removed and closed under the lock, so the destructor's shutdown loop cannot reach
    // a number that is already closed.
    connections_.erase(std::remove(connections_.begin(), connections_.end(), fd), connections_.end());
    close(fd);
}
