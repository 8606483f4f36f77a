#pragma once
// A bare HTTP/1.1 server on loopback for what the capture test server cannot do: it reads each request whole
// and then either answers it, keeping the connection, or closes the connection without a byte of reply, as a
// server that dies in the middle of a call does. Answers are SOAP 1.1 envelopes in the request's namespace.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DroppingHttpServer {
  public:
    struct Request {
        std::string Operation;
        int RemotePort = 0; // the client's end: equal ports, one connection
    };

    DroppingHttpServer();
    ~DroppingHttpServer();
    DroppingHttpServer(const DroppingHttpServer&) = delete;
    DroppingHttpServer& operator=(const DroppingHttpServer&) = delete;

    // Any path of this address reaches the server.
    std::string Url(const std::string& path = "/servico.asmx") const;
    // The result text of the operation's answers ("OK" unless set).
    void Answer(const std::string& operation, const std::string& result);
    // The next `times` requests of the operation lose their connection instead of an answer.
    void Drop(const std::string& operation, int times = 1);

    std::vector<Request> Requests() const;
    int Count(const std::string& operation) const;

  private:
    void Accept();
    void Serve(int fd, int port);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, std::string> answers_;
    std::map<std::string, int> drops_;
    std::vector<Request> requests_;
    std::vector<int> connections_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};
