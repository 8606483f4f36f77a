#pragma once
// A station set up against the loopback capture server, and a canonical form of XML for comparisons.
#include "foundation/UEstacao.h"
#include "foundation/UTrace.h"
#include "server/CaptureTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

inline std::string SoapFixture(const std::string& name) {
    return ReadFileBytes(std::string(TEST_FIXTURES) + "/soap/" + name);
}

// Element names expanded to {namespace}local, namespace declarations and whitespace between elements
// dropped, attributes sorted: two envelopes that mean the same compare equal.
namespace canon {

inline std::string NamespaceFor(pugi::xml_node node, const std::string& prefix) {
    const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    for (auto n = node; n; n = n.parent()) {
        if (auto a = n.attribute(attribute.c_str()))
            return a.value();
    }
    return {};
}

inline std::string Expanded(pugi::xml_node scope, const std::string& qname, bool isAttribute) {
    const auto colon = qname.find(':');
    if (colon == std::string::npos)
        return isAttribute ? qname : "{" + NamespaceFor(scope, "") + "}" + qname;
    return "{" + NamespaceFor(scope, qname.substr(0, colon)) + "}" + qname.substr(colon + 1);
}

inline void Write(pugi::xml_node node, std::string& out) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
        out += node.value();
        return;
    }
    if (node.type() != pugi::node_element)
        return;
    std::vector<std::string> attributes;
    for (auto a : node.attributes()) {
        const std::string name = a.name();
        if (name == "xmlns" || name.rfind("xmlns:", 0) == 0)
            continue;
        attributes.push_back(Expanded(node, name, true) + "=\"" + a.value() + "\"");
    }
    std::sort(attributes.begin(), attributes.end());
    out += "<" + Expanded(node, node.name(), false);
    for (const auto& a : attributes)
        out += " " + a;
    out += ">";
    for (auto c : node.children())
        Write(c, out);
    out += "</>\n";
}

} // namespace canon

inline std::string CanonicalXml(const std::string& xml) {
    pugi::xml_document doc;
    const auto parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed)
        return std::string("XML inválido: ") + parsed.description();
    std::string out;
    for (auto c : doc.children())
        canon::Write(c, out);
    return out;
}

// A station context pointing at a running loopback server, with a station INI of its own for the time-outs.
class CaptureServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        estacao.Config.URL = server.Url();
        estacao.Config.ProxyNeed = 0;
        estacao.Config.TraceEnabled = 0;
        estacao.Config.StationId = 12;
        estacao.IniFileName = dir.path() + "station.ini";
        if (const char* traceServidor = std::getenv("CAPTURE_TRACE_SERVIDOR"))
            estacao.ServerCallTraceFile = traceServidor;
        WriteTimeOuts(5, 20);
    }
    void TearDown() override { server.Stop(); }
    // The station file's time-outs, and the configuration as if loaded from it again.
    void WriteTimeOuts(int connect, int total) {
        WriteFileBytes(estacao.IniFileName, "[WebService]\r\nConnectTimeout=" + std::to_string(connect) +
                                                "\r\nTimeOut=" + std::to_string(total) + "\r\n");
        estacao.Config.ConnectTimeout = connect;
        estacao.Config.TimeOut = total;
    }
    // The only request of the operation that reached the server.
    RecordedRequest OnlyRequest(const std::string& operation) {
        auto found = server.Requests(operation);
        EXPECT_EQ(found.size(), 1u) << operation;
        return found.empty() ? RecordedRequest{} : found.back();
    }

    TempDir dir;
    CaptureTestServer server;
    TEstacao estacao;
    // The trace follows this station's configuration, as in the program.
    const TraceDoPrograma trace{estacao.Config};
};
