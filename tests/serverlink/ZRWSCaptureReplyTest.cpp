// Replies read from envelopes written by hand: nested records, empty and absent arrays, ErrorMessage,
// 64-bit numbers above 2^31, accented text and escaped characters.
#include "SoapTestSupport.h"
#include "serverlink/zrwscapture.h"

namespace {

// Fixture that scripts raw reply envelopes read from the "replies/" fixtures and builds a client
// for the station's configured URL.
class ZRWSCaptureReplyTest : public CaptureServerTest {
  protected:
    void Reply(const std::string& operation, const std::string& fixture) {
        // RawBody sends the file as it is, so the client parses hand-written XML rather than what
        // the server's own codec would produce.
        server.Script(operation, ScriptedReply::RawBody(SoapFixture("replies/" + fixture)));
    }
    // The false second argument is the flag that the wire test sets per operation for a
    // charset="utf-8" Content-Type; these requests declare no charset.
    ZRWSCaptureSoap Service() { return ZRWSCaptureSoap(StationEndpoint(estacao.Config.URL, estacao.Config), false); }
};

TEST_F(ZRWSCaptureReplyTest, Class28DefinitionWithNestedArraysAndEscapedText) {
    Reply("GetClass28Definition", "GetClass28Definition.xml");
    // The fixture escapes &, < and >; the expectations below show they come back decoded, for
    // example "CAD&CO" and "<Pessoa Jurídica>".
    const ZRWSClass28Definition d = Service().GetClass28Definition("operador", "senha123", "");
    EXPECT_EQ(d.ErrorMessage, "");
    EXPECT_EQ(d.numClasses, 2);
    // ASSERT rather than EXPECT because Classes[0] and Classes[1] are indexed below.
    ASSERT_EQ(d.Classes.size(), 2u);

    const ZRWSClass28& c = d.Classes[0];
    EXPECT_EQ(c.ClassID, 41);
    EXPECT_EQ(c.ClassCode, "CAD&CO");
    EXPECT_EQ(c.ClassName, "Cadastro de Ações <Pessoa Jurídica>");
    EXPECT_EQ(c.ClassType, "N<1>");
    EXPECT_TRUE(c.IsCapture);
    EXPECT_TRUE(c.HasImageCapture);
    EXPECT_FALSE(c.RequiresPhoto);
    EXPECT_TRUE(c.HasDeliveryProtocol);
    EXPECT_EQ(c.DeliveryProtocolConfirmIndexCode, "CONFPROT");
    EXPECT_EQ(c.SourceIndexCode, "");
    EXPECT_EQ(c.TypeIndexCode, "TIPO");
    ASSERT_EQ(c.CheckItems.size(), 1u);
    EXPECT_EQ(c.CheckItems[0].Name, "Assinatura conferida");
    EXPECT_TRUE(c.CheckItems[0].IsRequired);
    ASSERT_EQ(c.DocTypes.size(), 2u);
    EXPECT_EQ(c.DocTypes[0].Name, "Comprovante de Residência");
    EXPECT_EQ(c.DocTypes[1].Order, 1);
    EXPECT_TRUE(c.DocTypes[0].IsOverridable);
    ASSERT_EQ(c.Indices.size(), 1u);
    EXPECT_EQ(c.Indices[0].IndexFormatMask, "CPFCNPJ|DUPLDIG");
    EXPECT_EQ(c.Indices[0].ListBoxID, 12);
    EXPECT_EQ(c.Indices[0].IndexSize, 14);

    // The second class covers both shapes of an empty array: an empty element and a missing
    // element both yield an empty vector.
    const ZRWSClass28& empty = d.Classes[1];
    EXPECT_FALSE(empty.IsCapture);
    EXPECT_TRUE(empty.RequiresPhoto);
    EXPECT_TRUE(empty.CheckItems.empty()); // empty element
    EXPECT_TRUE(empty.DocTypes.empty());   // absent element
    EXPECT_TRUE(empty.Indices.empty());
}

// ZRWSClass24 gets fields from ZRWSClass and ZRWSClassNew before its own, so this checks values
// from each part of that chain.
TEST_F(ZRWSCaptureReplyTest, Class24ReadsInheritedAndOwnFields) {
    Reply("GetClass24Definition", "GetClass24Definition.xml");
    const auto d = Service().GetClass24Definition("operador", "senha123", "");
    ASSERT_EQ(d.Classes.size(), 1u);
    const ZRWSClass24& c = d.Classes[0];
    EXPECT_EQ(c.ClassName, "Classe Antiga");
    EXPECT_TRUE(c.HasImageCapture);
    EXPECT_TRUE(c.RequiresPhoto);
    EXPECT_TRUE(c.HasDeliveryProtocol);
    ASSERT_EQ(c.Indices.size(), 1u);
    EXPECT_TRUE(c.Indices[0].IsHidden);
    EXPECT_EQ(c.Indices[0].IndexDataType, "DT");
}

// Each value overflows a signed 32-bit integer: 2147483648 is 2^31, 3000000000 and 9000000000 are
// larger still, and 4294967296 is 2^32; reading into 32 bits would change every one of them.
TEST_F(ZRWSCaptureReplyTest, SixtyFourBitNumbersAboveTwoToTheThirtyOne) {
    Reply("CheckStatusArray", "CheckStatusArray.xml");
    Reply("NewBatchAndObject", "NewBatchAndObject.xml");
    Reply("RegisterStation", "RegisterStation.xml");
    // Each of the three operations has its own scripted reply, so a single client serves all the
    // calls below.
    ZRWSCaptureSoap service = Service();

    const auto statuses = service.CheckStatusArray("operador", "senha123", {1});
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].BatchID, 9000000000LL);
    EXPECT_EQ(statuses[0].Status, "IM");
    EXPECT_EQ(statuses[1].BatchID, 2147483648LL);
    // The status keeps all of its text after "ER - ", with the entities decoded.
    EXPECT_EQ(statuses[1].Status, "ER - Falha na importação: arquivo <5120.zip> & índice");

    EXPECT_EQ(service.NewBatchAndObject("operador", "senha123", 12, 1, ">|1"), 3000000000LL);

    const auto station = service.RegisterStation("operador", "senha123", "", "Estação", 0);
    EXPECT_EQ(station.StationID, 4294967296LL);
    EXPECT_EQ(station.LocationName, "Agência São João");
    EXPECT_EQ(station.ScannerIP, "10.0.0.5");
}

TEST_F(ZRWSCaptureReplyTest, EmptyAndAbsentArrayResultsAreEmpty) {
    Reply("GetIndexByBatchArray", "GetIndexByBatchArray_empty.xml");
    EXPECT_TRUE(Service().GetIndexByBatchArray("operador", "senha123", {"X"}, {1}).empty());
    // Drops the first fixture's script before the second fixture is set for the same operation.
    server.ClearScripts();
    Reply("GetIndexByBatchArray", "GetIndexByBatchArray_absent.xml");
    EXPECT_TRUE(Service().GetIndexByBatchArray("operador", "senha123", {"X"}, {1}).empty());
}

TEST_F(ZRWSCaptureReplyTest, ErrorMessageAndTextAsSent) {
    Reply("GetSourceDefinition", "GetSourceDefinition_error.xml");
    Reply("GetLocationMessage", "GetLocationMessage.xml");
    Reply("GetUsersDefinition", "GetUsersDefinition.xml");
    ZRWSCaptureSoap service = Service();

    // An error reply: ErrorMessage is filled, the count is 0 and the list is empty, and none of
    // this throws.
    const auto sources = service.GetSourceDefinition("operador", "senha123", "");
    EXPECT_EQ(sources.ErrorMessage, "Usuário sem permissão: <admin> & cia");
    EXPECT_EQ(sources.numSources, 0);
    EXPECT_TRUE(sources.Sources.empty());

    const auto message = service.GetLocationMessage(12);
    EXPECT_EQ(message.Message, "Atenção: expediente até às 15h & sábados fechado");
    EXPECT_EQ(message.URL, "http://intranet/boas-vindas?loc=1&x=2");
    // ErrorMessage is read alongside Message and URL; its presence does not turn the reply into a
    // failure.
    EXPECT_EQ(message.ErrorMessage, "aviso");

    const auto users = service.GetUsersDefinition("operador", "senha123", 12);
    ASSERT_EQ(users.SourceUsers.size(), 3u);
    EXPECT_EQ(users.SourceUsers[0].UserName, "joão");
    EXPECT_EQ(users.SourceUsers[1].UserName, " maria "); // blanks kept
    // The digest is compared exactly as written in the fixture.
    EXPECT_EQ(users.SourceUsers[1].UserPWDHash, "25D55AD283AA400AF464C76D713C07AD");
    // Text in pieces: character data around CDATA sections, after a comment.
    EXPECT_EQ(users.SourceUsers[2].UserID, 3);
    EXPECT_EQ(users.SourceUsers[2].UserName, "ana & <b> e cia");
    EXPECT_EQ(users.SourceUsers[2].UserPWDHash, "FF00");
}

// Replies that must not pass for data: each is a malformed-reply failure.
TEST_F(ZRWSCaptureReplyTest, UnreadableRepliesFailAsMalformed) {
    // Each case names the operation whose reply is scripted, the fixture to send, and the call
    // that must throw.
    struct Case {
        const char* operation;
        const char* fixture;
        std::function<void(ZRWSCaptureSoap&)> call;
    };
    const std::vector<Case> cases = {
        {"GetLocationMessage", "GetLocationMessage_absent.xml", [](ZRWSCaptureSoap& s) { s.GetLocationMessage(1); }},
        {"GetClass28Definition", "GetClass28Definition_otheritems.xml",
         [](ZRWSCaptureSoap& s) { s.GetClass28Definition("operador", "senha123", ""); }},
        {"CaptureDefinitionCheck", "CaptureDefinitionCheck_badnumber.xml",
         [](ZRWSCaptureSoap& s) { s.CaptureDefinitionCheck(1, 1); }},
        // Another operation's reply.
        {"CaptureVersionCheck", "NewBatchAndObject.xml", [](ZRWSCaptureSoap& s) { s.CaptureVersionCheck(1, "1"); }},
        // The expected answer, but in a SOAP 1.2 envelope, another service's namespace or another Body.
        {"NewBatchAndObject", "NewBatchAndObject_soap12.xml",
         [](ZRWSCaptureSoap& s) { s.NewBatchAndObject("operador", "senha123", 1, 1, ">|1"); }},
        {"NewBatchAndObject", "NewBatchAndObject_othernamespace.xml",
         [](ZRWSCaptureSoap& s) { s.NewBatchAndObject("operador", "senha123", 1, 1, ">|1"); }},
        {"NewBatchAndObject", "NewBatchAndObject_otherbody.xml",
         [](ZRWSCaptureSoap& s) { s.NewBatchAndObject("operador", "senha123", 1, 1, ">|1"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        server.ClearScripts();
        Reply(c.operation, c.fixture);
        ZRWSCaptureSoap service = Service();
        try {
            c.call(service);
            // Reached only when the call returned, which means the reply was accepted as data.
            ADD_FAILURE() << "no failure";
        } catch (const SoapError& e) {
            // Any SoapError kind other than Xml also fails the case; e.what() is printed to show
            // which error occurred.
            EXPECT_EQ(e.Kind(), SoapErrorKind::Xml) << e.what();
        }
    }
}

// The demo data set answers through the same codec: what the server writes, the client reads back.
TEST_F(ZRWSCaptureReplyTest, DemoServerAnswersReadBack) {
    // No reply is scripted, so every answer below comes from the server's demo data set.
    ZRWSCaptureSoap service = Service();
    const auto classes = service.GetClass28Definition("operador", "senha123", "");
    EXPECT_EQ(classes.ErrorMessage, "");
    // ASSERT because Classes[1] and Classes[0].Indices[3] are indexed below.
    ASSERT_EQ(classes.numClasses, 3);
    EXPECT_EQ(classes.Classes[1].DeliveryProtocolConfirmIndexCode, "NUMCONTR");
    EXPECT_EQ(classes.Classes[0].Indices[3].ListBoxID, 1);

    const auto users = service.GetUsersDefinition("operador", "senha123", 12);
    ASSERT_EQ(users.numUsers, 2);
    // The demo server stores Md5UpperHex of the password; the next line pins Md5UpperHex to a
    // fixed digest, so this comparison cannot pass with a broken function on both sides.
    EXPECT_EQ(users.SourceUsers[0].UserPWDHash, Md5UpperHex("senha123"));
    EXPECT_EQ(Md5UpperHex("123456"), "E10ADC3949BA59ABBE56E057F20F883E");

    const auto lists = service.GetListBoxDefinition("operador", "senha123", 0);
    ASSERT_EQ(lists.ListBoxes.size(), 2u);
    EXPECT_EQ(lists.ListBoxes[1].ListBoxItems[1].ItemText, "Compra & Venda");

    // A wrong password is not a SOAP failure; it comes back as an ErrorMessage in the reply.
    EXPECT_EQ(service.GetClass26Definition("operador", "errada", "").ErrorMessage, "Usuário ou senha inválidos");
    // A round trip through server state: the batch created with NUMCONTR=77 is queued and then
    // read back by index code.
    const std::int64_t batch =
        service.NewBatchAndObject("operador", "senha123", 12, 2, ">|1|operador|x|AG01|NUMCONTR=77");
    EXPECT_GT(batch, 0);
    EXPECT_EQ(service.QueueBatch("operador", "senha123", batch), "OK");
    const auto permission = service.GetIndexByBatchArray("operador", "senha123", {"NUMCONTR"}, {batch});
    ASSERT_EQ(permission.size(), 1u);
    EXPECT_EQ(permission[0].IndexValue, "77");
}

} // namespace
