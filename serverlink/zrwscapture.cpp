/*
 * Implements the capture service client. Every public method wraps its arguments as named
 * parameters and hands them to one templated Invoke, which writes them in argument order into the
 * operation element, sends the request through the single SoapClient and reads the reply's result
 * into the declared type. Every operation except NewBatchAndObject lets the transport send the
 * request again. Record replies are checked for presence first, so an absent result throws
 * SoapError instead of reading as a default record.
 */
#include "serverlink/zrwscapture.h"

#include "foundation/UConfig.h"

namespace {

// Param keeps a reference, not a copy, so it must not outlive its argument. Each one here is built
// inside the Invoke call's own full expression, where the argument is still alive.
template <class T> struct Param {
    const char* name;
    const T& value;
};
// T is deduced from the argument, so each value keeps its own type on the way to soap::Write. For
// example, P("stationID", stationID) gives Param<std::int64_t> and P("classID", classID) gives
// Param<std::int32_t>.
template <class T> Param<T> P(const char* name, const T& value) {
    return {name, value};
}

// The binding pairs the namespace with the same text plus a slash, "urn:ZRWSCapture" and
// "urn:ZRWSCapture/". The upload binding passes its namespace unchanged in both places.
SoapBinding CaptureBinding() {
    return {kZRWSCaptureNamespace, std::string(kZRWSCaptureNamespace) + "/"};
}

} // namespace

// utf8ContentType goes unchanged to the SoapClient; the upload client always passes false there.
ZRWSCaptureSoap::ZRWSCaptureSoap(SoapEndpoint endpoint, bool utf8ContentType)
    : client_(std::move(endpoint), CaptureBinding(), utf8ContentType) {}

// The endpoint is made from config.URL with the rest of config, whereas the upload client uses
// config.SendFile.
ZRWSCaptureSoap GetZRWSCaptureSoap(const rFonteCaptura& config, bool utf8ContentType) {
    return ZRWSCaptureSoap(StationEndpoint(config.URL, config), utf8ContentType);
}

template <class R, class... P>
R ZRWSCaptureSoap::Invoke(SoapResend resend, const char* operation, const P&... parameters) {
    // The fold expression writes the parameters left to right, so the order of the P arguments in
    // each wrapper below is the order of the elements in the request. Reordering them changes the
    // message the server receives.
    SoapReply reply = client_.Call(
        operation, [&](pugi::xml_node op) { (soap::Write(op, parameters.name, parameters.value), ...); }, resend);
    // Value-initialised, so a number starts at 0, a string and a vector start empty, and a record
    // starts with its field defaults.
    R result{};
    // A missing record must not pass for an empty one: callers would take it for "no definitions".
    if constexpr (soap::Record<R>) {
        // The check runs only for types that satisfy soap::Record. Other result types are read as
        // reply.Result() gives them, without this test.
        if (!reply.Result()) {
            // The error text names the result element the operation should have sent, so a trace
            // shows which operation's reply lacked it.
            throw SoapError(SoapErrorKind::Xml, "Resposta sem " + soap::ResultName(operation));
        }
    }
    soap::Read(reply.Result(), result);
    return result;
}

// The reply text comes back unchecked; comparing it with the message sent is left to the caller.
std::string ZRWSCaptureSoap::ConnectivityTest(const std::string& message) {
    return Invoke<std::string>("ConnectivityTest", P("message", message));
}

// The reply text is returned as sent; the transport may send this request again on failure.
std::string ZRWSCaptureSoap::ValidateUser(const std::string& userName, const std::string& userPWD) {
    return Invoke<std::string>("ValidateUser", P("userName", userName), P("userPWD", userPWD));
}

// stationID is 64-bit, as in every operation that takes a station, while messageID is 32-bit.
std::string ZRWSCaptureSoap::StationLogMessage(std::int64_t stationID, std::int32_t messageID,
                                               const std::string& message) {
    return Invoke<std::string>("StationLogMessage", P("stationID", stationID), P("messageID", messageID),
                               P("message", message));
}

// Both arrays go in one request. Each reply item carries its own BatchID and IndexCode, so items
// can be matched to what was asked by those fields rather than by position.
std::vector<ZRBatchIndex> ZRWSCaptureSoap::GetIndexByBatchArray(const std::string& userName, const std::string& userPWD,
                                                                const std::vector<std::string>& indexCodes,
                                                                const std::vector<std::int64_t>& batchIDs) {
    return Invoke<std::vector<ZRBatchIndex>>("GetIndexByBatchArray", P("userName", userName), P("userPWD", userPWD),
                                             P("indexCodes", indexCodes), P("batchIDs", batchIDs));
}

std::string ZRWSCaptureSoap::GetLocationNameFromUser(const std::string& userName, const std::string& userPWD) {
    return Invoke<std::string>("GetLocationNameFromUser", P("userName", userName), P("userPWD", userPWD));
}

// The reply is the station register record, so a reply without it throws instead of giving
// StationID 0.
ZRWSCaptureStationRegister ZRWSCaptureSoap::RegisterStation(const std::string& userName, const std::string& userPWD,
                                                            const std::string& macAddress,
                                                            const std::string& stationName, std::int32_t hasWebCam) {
    return Invoke<ZRWSCaptureStationRegister>("RegisterStation", P("userName", userName), P("userPWD", userPWD),
                                              P("macAddress", macAddress), P("stationName", stationName),
                                              P("hasWebCam", hasWebCam));
}

// Identical to RegisterStation except that versionCode is written last, after hasWebCam; the reply
// record is the same.
ZRWSCaptureStationRegister
ZRWSCaptureSoap::RegisterStationWithVersion(const std::string& userName, const std::string& userPWD,
                                            const std::string& macAddress, const std::string& stationName,
                                            std::int32_t hasWebCam, const std::string& versionCode) {
    return Invoke<ZRWSCaptureStationRegister>(
        "RegisterStationWithVersion", P("userName", userName), P("userPWD", userPWD), P("macAddress", macAddress),
        P("stationName", stationName), P("hasWebCam", hasWebCam), P("versionCode", versionCode));
}

// The version check answers text, while the definition and maintenance checks below answer a
// 32-bit number.
std::string ZRWSCaptureSoap::CaptureVersionCheck(std::int64_t stationID, const std::string& versionCode) {
    return Invoke<std::string>("CaptureVersionCheck", P("stationID", stationID), P("versionCode", versionCode));
}

std::int32_t ZRWSCaptureSoap::CaptureDefinitionCheck(std::int64_t stationID, std::int32_t definitionID) {
    return Invoke<std::int32_t>("CaptureDefinitionCheck", P("stationID", stationID), P("definitionID", definitionID));
}

// Takes the same two parameters as CaptureDefinitionCheck; only the operation name differs.
std::int32_t ZRWSCaptureSoap::CaptureMaintenanceCheck(std::int64_t stationID, std::int32_t definitionID) {
    return Invoke<std::int32_t>("CaptureMaintenanceCheck", P("stationID", stationID), P("definitionID", definitionID));
}

// The four class definition calls differ only in operation name and reply record. The record
// decides which class layout the reply is read with, so each call must be paired with its own
// type.
ZRWSClass24Definition ZRWSCaptureSoap::GetClass24Definition(const std::string& userName, const std::string& userPWD,
                                                            const std::string& classCode) {
    return Invoke<ZRWSClass24Definition>("GetClass24Definition", P("userName", userName), P("userPWD", userPWD),
                                         P("classCode", classCode));
}

ZRWSClass26Definition ZRWSCaptureSoap::GetClass26Definition(const std::string& userName, const std::string& userPWD,
                                                            const std::string& classCode) {
    return Invoke<ZRWSClass26Definition>("GetClass26Definition", P("userName", userName), P("userPWD", userPWD),
                                         P("classCode", classCode));
}

ZRWSClass27Definition ZRWSCaptureSoap::GetClass27Definition(const std::string& userName, const std::string& userPWD,
                                                            const std::string& classCode) {
    return Invoke<ZRWSClass27Definition>("GetClass27Definition", P("userName", userName), P("userPWD", userPWD),
                                         P("classCode", classCode));
}

ZRWSClass28Definition ZRWSCaptureSoap::GetClass28Definition(const std::string& userName, const std::string& userPWD,
                                                            const std::string& classCode) {
    return Invoke<ZRWSClass28Definition>("GetClass28Definition", P("userName", userName), P("userPWD", userPWD),
                                         P("classCode", classCode));
}

// Like every definition reply, this record carries ErrorMessage, so a failure the service reports
// arrives as data and does not throw.
ZRWSSourceDefinition ZRWSCaptureSoap::GetSourceDefinition(const std::string& userName, const std::string& userPWD,
                                                          const std::string& sourceCode) {
    return Invoke<ZRWSSourceDefinition>("GetSourceDefinition", P("userName", userName), P("userPWD", userPWD),
                                        P("sourceCode", sourceCode));
}

// The only definition call that takes nothing but the user and password.
ZRWSSourceClassTypeDefinition ZRWSCaptureSoap::GetSourceClassTypeDefinition(const std::string& userName,
                                                                            const std::string& userPWD) {
    return Invoke<ZRWSSourceClassTypeDefinition>("GetSourceClassTypeDefinition", P("userName", userName),
                                                 P("userPWD", userPWD));
}

ZRWSTypeDefinition ZRWSCaptureSoap::GetTypeDefinition(const std::string& userName, const std::string& userPWD,
                                                      const std::string& typeCode) {
    return Invoke<ZRWSTypeDefinition>("GetTypeDefinition", P("userName", userName), P("userPWD", userPWD),
                                      P("typeCode", typeCode));
}

ZRWSIndexDefinition ZRWSCaptureSoap::GetIndexDefinition(const std::string& userName, const std::string& userPWD,
                                                        const std::string& indexCode) {
    return Invoke<ZRWSIndexDefinition>("GetIndexDefinition", P("userName", userName), P("userPWD", userPWD),
                                       P("indexCode", indexCode));
}

// Unlike the other definition calls, which take a code string, this one takes the 32-bit
// listBoxID.
ZRWSListBoxDefinition ZRWSCaptureSoap::GetListBoxDefinition(const std::string& userName, const std::string& userPWD,
                                                            std::int32_t listBoxID) {
    return Invoke<ZRWSListBoxDefinition>("GetListBoxDefinition", P("userName", userName), P("userPWD", userPWD),
                                         P("listBoxID", listBoxID));
}

ZRWSIndex26Definition ZRWSCaptureSoap::GetIndex26Definition(const std::string& userName, const std::string& userPWD,
                                                            const std::string& indexCode) {
    return Invoke<ZRWSIndex26Definition>("GetIndex26Definition", P("userName", userName), P("userPWD", userPWD),
                                         P("indexCode", indexCode));
}

ZRWSCheckItemDefinition ZRWSCaptureSoap::GetCheckItemDefinition(const std::string& userName, const std::string& userPWD,
                                                                const std::string& checkItemCode) {
    return Invoke<ZRWSCheckItemDefinition>("GetCheckItemDefinition", P("userName", userName), P("userPWD", userPWD),
                                           P("checkItemCode", checkItemCode));
}

// includeCaptureWeb is the only bool parameter sent by this client.
ZRWSCapLocationDefinition ZRWSCaptureSoap::GetCapLocationDefinition(const std::string& userName,
                                                                    const std::string& userPWD,
                                                                    bool includeCaptureWeb) {
    return Invoke<ZRWSCapLocationDefinition>("GetCapLocationDefinition", P("userName", userName), P("userPWD", userPWD),
                                             P("includeCaptureWeb", includeCaptureWeb));
}

ZRWSDocTypeDefinition ZRWSCaptureSoap::GetDocTypeDefinition(const std::string& userName, const std::string& userPWD,
                                                            const std::string& docTypeCode) {
    return Invoke<ZRWSDocTypeDefinition>("GetDocTypeDefinition", P("userName", userName), P("userPWD", userPWD),
                                         P("docTypeCode", docTypeCode));
}

// Pairs the user's credentials with the 64-bit stationID.
ZRWSSourceUserDefinition ZRWSCaptureSoap::GetUsersDefinition(const std::string& userName, const std::string& userPWD,
                                                             std::int64_t stationID) {
    return Invoke<ZRWSSourceUserDefinition>("GetUsersDefinition", P("userName", userName), P("userPWD", userPWD),
                                            P("stationID", stationID));
}

// Both this call and NewBatchAndObject answer a 64-bit batch number, but this one keeps the
// default resend rule.
std::int64_t ZRWSCaptureSoap::NewBatch(const std::string& userName, const std::string& userPWD, std::int64_t stationID,
                                       std::int32_t classID) {
    return Invoke<std::int64_t>("NewBatch", P("userName", userName), P("userPWD", userPWD), P("stationID", stationID),
                                P("classID", classID));
}

std::string ZRWSCaptureSoap::QueueBatch(const std::string& userName, const std::string& userPWD, std::int64_t batchID) {
    return Invoke<std::string>("QueueBatch", P("userName", userName), P("userPWD", userPWD), P("batchID", batchID));
}

// Asks about one batch and answers its status text; CheckStatusArray below does the same for many
// batches in one request.
std::string ZRWSCaptureSoap::CheckStatus(const std::string& userName, const std::string& userPWD,
                                         std::int64_t batchID) {
    return Invoke<std::string>("CheckStatus", P("userName", userName), P("userPWD", userPWD), P("batchID", batchID));
}

std::vector<ZRWSBatchStatus> ZRWSCaptureSoap::CheckStatusArray(const std::string& userName, const std::string& userPWD,
                                                               const std::vector<std::int64_t>& batchIDs) {
    return Invoke<std::vector<ZRWSBatchStatus>>("CheckStatusArray", P("userName", userName), P("userPWD", userPWD),
                                                P("batchIDs", batchIDs));
}

// Sends only the station, without user credentials.
ZRWSCaptureMessage ZRWSCaptureSoap::GetLocationMessage(std::int64_t stationID) {
    return Invoke<ZRWSCaptureMessage>("GetLocationMessage", P("stationID", stationID));
}

// batchIDs is a single string here, not the array CheckStatusArray takes.
std::int64_t ZRWSCaptureSoap::NewDeliveryProtocol(const std::string& userName, const std::string& userPWD,
                                                  std::int64_t stationID, const std::string& batchIDs) {
    return Invoke<std::int64_t>("NewDeliveryProtocol", P("userName", userName), P("userPWD", userPWD),
                                P("stationID", stationID), P("batchIDs", batchIDs));
}

std::int64_t ZRWSCaptureSoap::NewBatchAndObject(const std::string& userName, const std::string& userPWD,
                                                std::int64_t stationID, std::int32_t classID,
                                                const std::string& indices) {
    // Takes the overload with an explicit rule and passes SoapResend::Never. This is the only
    // operation in this file that does so; the others go through the overload that supplies
    // Allowed.
    return Invoke<std::int64_t>(SoapResend::Never, "NewBatchAndObject", P("userName", userName), P("userPWD", userPWD),
                                P("stationID", stationID), P("classID", classID), P("indices", indices));
}
