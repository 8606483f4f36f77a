// Requests of every operation the station calls, against envelopes written by hand from the service contract.
#include "SoapTestSupport.h"
#include "serverlink/zrwscapture.h"

#include <functional>

namespace {

// The request fixtures are compared exactly, so these credentials must match the values written in
// them.
const std::string kUser = "operador";
const std::string kPass = "senha123";

// The operation name selects both the fixture "requests/<operation>.xml" and the expected
// SOAPAction.
struct WireCase {
    const char* operation;
    bool utf8; // the call sites of this operation declare charset="utf-8"
    std::function<void(ZRWSCaptureSoap&)> call;
};

// The arguments exercise encoding: 4294967297 (2^32 + 1), 2147483648 and 3000000000 need 64 bits,
// -7 is negative, and &, <, > and accented letters must be written correctly.
const std::vector<WireCase> kCases = {
    {"ConnectivityTest", false, [](ZRWSCaptureSoap& s) { s.ConnectivityTest("Teste"); }},
    {"ValidateUser", false, [](ZRWSCaptureSoap& s) { s.ValidateUser("joão.silva", "p&ss<w>rd"); }},
    {"StationLogMessage", true, [](ZRWSCaptureSoap& s) { s.StationLogMessage(4294967297LL, 1, "12"); }},
    {"GetIndexByBatchArray", true,
     [](ZRWSCaptureSoap& s) {
         s.GetIndexByBatchArray(kUser, kPass, {"CONFPROT", "NUM&ERO"}, {2147483648LL, 17});
     }},
    {"GetLocationNameFromUser", false, [](ZRWSCaptureSoap& s) { s.GetLocationNameFromUser(kUser, kPass); }},
    {"RegisterStation", true,
     [](ZRWSCaptureSoap& s) { s.RegisterStation(kUser, kPass, "00:1A:2B:3C:4D:5E", "Estação Recepção", 1); }},
    {"CaptureVersionCheck", false, [](ZRWSCaptureSoap& s) { s.CaptureVersionCheck(12, "3.7.0.31"); }},
    {"CaptureDefinitionCheck", false, [](ZRWSCaptureSoap& s) { s.CaptureDefinitionCheck(12, -7); }},
    {"GetClass26Definition", false, [](ZRWSCaptureSoap& s) { s.GetClass26Definition(kUser, kPass, ""); }},
    {"GetClass27Definition", false, [](ZRWSCaptureSoap& s) { s.GetClass27Definition(kUser, kPass, ""); }},
    {"GetClass28Definition", false, [](ZRWSCaptureSoap& s) { s.GetClass28Definition(kUser, kPass, ""); }},
    {"GetSourceDefinition", false, [](ZRWSCaptureSoap& s) { s.GetSourceDefinition(kUser, kPass, ""); }},
    {"GetSourceClassTypeDefinition", false, [](ZRWSCaptureSoap& s) { s.GetSourceClassTypeDefinition(kUser, kPass); }},
    {"GetTypeDefinition", false, [](ZRWSCaptureSoap& s) { s.GetTypeDefinition(kUser, kPass, ""); }},
    {"GetIndexDefinition", false, [](ZRWSCaptureSoap& s) { s.GetIndexDefinition(kUser, kPass, ""); }},
    {"GetListBoxDefinition", false, [](ZRWSCaptureSoap& s) { s.GetListBoxDefinition(kUser, kPass, 0); }},
    {"GetCapLocationDefinition", false, [](ZRWSCaptureSoap& s) { s.GetCapLocationDefinition(kUser, kPass, false); }},
    {"GetDocTypeDefinition", false, [](ZRWSCaptureSoap& s) { s.GetDocTypeDefinition(kUser, kPass, ""); }},
    {"GetUsersDefinition", false, [](ZRWSCaptureSoap& s) { s.GetUsersDefinition(kUser, kPass, 12); }},
    {"QueueBatch", true, [](ZRWSCaptureSoap& s) { s.QueueBatch(kUser, kPass, 2147483648LL); }},
    {"CheckStatusArray", true,
     [](ZRWSCaptureSoap& s) {
         s.CheckStatusArray(kUser, kPass, {5001, 3000000000LL});
     }},
    {"GetLocationMessage", false, [](ZRWSCaptureSoap& s) { s.GetLocationMessage(12); }},
    {"NewDeliveryProtocol", true, [](ZRWSCaptureSoap& s) { s.NewDeliveryProtocol(kUser, kPass, 12, "5001,5002"); }},
    {"NewBatchAndObject", true,
     [](ZRWSCaptureSoap& s) {
         s.NewBatchAndObject(kUser, kPass, 12, 2,
                             ">|1|operador|2024-05-01 10:00:00|AG01|CNPJ=11222333000181|OBS=Café & <cia>");
     }},
};

class ZRWSCaptureWireTest : public CaptureServerTest {};

TEST_F(ZRWSCaptureWireTest, EachRequestMatchesTheContractEnvelopeAndHeaders) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.operation);
        server.ClearRequests();
        // A new client for each case, because the charset flag is a constructor argument.
        ZRWSCaptureSoap service(StationEndpoint(estacao.Config.URL, estacao.Config), c.utf8);
        // Only the request is checked, but the call must still accept the server's reply without
        // throwing.
        ASSERT_NO_THROW(c.call(service));
        // ClearRequests above leaves this case's request as the only one recorded.
        const RecordedRequest request = OnlyRequest(c.operation);
        EXPECT_EQ(request.Method, "POST");
        // Both sides pass through CanonicalXml, so the normalized forms are compared rather than
        // the raw bytes.
        EXPECT_EQ(CanonicalXml(request.Body),
                  CanonicalXml(SoapFixture(std::string("requests/") + c.operation + ".xml")));
        EXPECT_EQ(request.Header("SOAPAction"), std::string("\"urn:ZRWSCapture/") + c.operation + "\"");
        EXPECT_EQ(request.Header("Content-Type"), c.utf8 ? "text/xml; charset=\"utf-8\"" : "text/xml");
        // rfind with a start position of 0 only matches at the beginning, so this checks that the
        // body opens with the UTF-8 XML declaration.
        EXPECT_EQ(request.Body.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
        // Without an Expect header, the client sends the body at once instead of waiting for a
        // 100-continue answer.
        EXPECT_FALSE(request.HasHeader("Expect"));
    }
}

// Inherited fields first: ZRWSClass24 writes the fields of ZRWSClass, then those of ZRWSClassNew, then its own.
TEST(ZRWSCaptureLayout, RecordsSerializeTheirFieldsInContractOrder) {
    // Each case writes a default-constructed record as element "r" and lists the child element
    // names expected, in order.
    struct Case {
        std::function<void(pugi::xml_node)> write;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases = {
        {[](pugi::xml_node n) { soap::Write(n, "r", ZRWSClass24{}); },
         {"ClassID", "ClassCode", "ClassName", "ClassType", "IsCapture", "CheckItems", "DocTypes", "Indices",
          "HasImageCapture", "RequiresPhoto", "HasDeliveryProtocol"}},
        {[](pugi::xml_node n) { soap::Write(n, "r", ZRWSClass28{}); },
         {"ClassID", "ClassCode", "ClassName", "ClassType", "IsCapture", "HasImageCapture", "RequiresPhoto",
          "HasDeliveryProtocol", "DeliveryProtocolConfirmIndexCode", "SourceIndexCode", "TypeIndexCode", "CheckItems",
          "DocTypes", "Indices"}},
        {[](pugi::xml_node n) { soap::Write(n, "r", ZRWSIndex26{}); },
         {"IndexID", "IndexDataType", "IndexCode", "IndexOrder", "IndexName", "IndexSize", "IndexFormatMask",
          "IsRequired", "IsSticky", "IsHidden", "ListBoxID"}},
        {[](pugi::xml_node n) { soap::Write(n, "r", ZRWSCapLocationDefinition{}); },
         {"ErrorMessage", "numCapLocations", "DocTypes"}},
        {[](pugi::xml_node n) { soap::Write(n, "r", ZRWSCaptureStationRegister{}); },
         {"StationID", "LocationName", "LocationCode", "ScannerIP", "ErrorMessage"}},
    };
    for (const auto& c : cases) {
        pugi::xml_document doc;
        // Writing into the document makes doc.first_child() the "r" element.
        c.write(doc);
        std::vector<std::string> names;
        for (auto child : doc.first_child().children())
            names.emplace_back(child.name());
        // Comparing whole vectors catches a field that is missing, extra or out of order.
        EXPECT_EQ(names, c.fields);
    }
}

} // namespace
