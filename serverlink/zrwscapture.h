/*
 * Declares the capture service's wire records and its client. Each record names its SOAP type in
 * XmlType and lists its fields in Layout as soap::F entries of element name and member pointer.
 * Derived records place their base's Layout in front of their own fields with tuple_cat. One macro
 * stamps out every definition reply as error text, count and array. ZRWSCaptureSoap has one method
 * per operation, all funnelled through a private Invoke that sets the transport's resend rule.
 */
#pragma once
// The capture service ZRWSCaptureSoap: its record types and a document/literal client of its 31 operations.
#include "serverlink/USoapTransport.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

// The client binds to this namespace and to the same text followed by "/", which gives
// "urn:ZRWSCapture/".
inline constexpr const char* kZRWSCaptureNamespace = "urn:ZRWSCapture";

// Records: fields in serialization order, inherited fields first.

struct ZRBatchIndex {
    // XmlType holds the record's SOAP type name. Every record here that declares one uses the
    // struct's own name.
    static constexpr const char* XmlType = "ZRBatchIndex";
    // The whole 64-bit batch number, the same width as the batchIDs sent to GetIndexByBatchArray,
    // so an item matches its request entry without narrowing.
    std::int64_t BatchID = 0;
    // IndexCode and IndexValue form one code and text pair for the batch named by BatchID.
    std::string IndexCode;
    std::string IndexValue;
    // The element order is BatchID, IndexCode, IndexValue.
    static auto Layout() {
        using T = ZRBatchIndex;
        return std::make_tuple(soap::F("BatchID", &T::BatchID), soap::F("IndexCode", &T::IndexCode),
                               soap::F("IndexValue", &T::IndexValue));
    }
};

struct ZRWSCaptureStationRegister {
    static constexpr const char* XmlType = "ZRWSCaptureStationRegister";
    // StationID is 64-bit, like the stationID every other operation takes, so the number can be
    // passed on unchanged.
    std::int64_t StationID = 0;
    std::string LocationName;
    std::string LocationCode;
    std::string ScannerIP;
    // The service's failure text arrives in this field. The call itself still succeeds, so a
    // refused registration does not throw.
    std::string ErrorMessage;
    static auto Layout() {
        using T = ZRWSCaptureStationRegister;
        return std::make_tuple(soap::F("StationID", &T::StationID), soap::F("LocationName", &T::LocationName),
                               soap::F("LocationCode", &T::LocationCode), soap::F("ScannerIP", &T::ScannerIP),
                               soap::F("ErrorMessage", &T::ErrorMessage));
    }
};

// The fields a check item and a kind of document share; each is a SOAP type of its own.
struct ZRWSItemClasse {
    // The base declares no XmlType of its own; each of its two derived records supplies one.
    std::int32_t ID = 0;
    std::string Code;
    std::string Name;
    std::int32_t Order = 0;
    bool IsRequired = false;
    bool IsOverridable = false;
    // ZRWSCheckItem and ZRWSDocType declare no Layout, so both use this one with its six fields in
    // this order.
    static auto Layout() {
        using T = ZRWSItemClasse;
        return std::make_tuple(soap::F("ID", &T::ID), soap::F("Code", &T::Code), soap::F("Name", &T::Name),
                               soap::F("Order", &T::Order), soap::F("IsRequired", &T::IsRequired),
                               soap::F("IsOverridable", &T::IsOverridable));
    }
};

// Adds only a type name, so on the wire it differs from ZRWSDocType by XmlType alone.
struct ZRWSCheckItem : ZRWSItemClasse {
    static constexpr const char* XmlType = "ZRWSCheckItem";
};

struct ZRWSDocType : ZRWSItemClasse {
    static constexpr const char* XmlType = "ZRWSDocType";
};

// Every number in these records defaults to 0, every bool to false and every string to empty.
struct ZRWSIndex {
    static constexpr const char* XmlType = "ZRWSIndex";
    std::int32_t IndexID = 0;
    std::string IndexDataType;
    std::string IndexCode;
    std::int32_t IndexOrder = 0;
    std::string IndexName;
    std::int32_t IndexSize = 0;
    std::string IndexFormatMask;
    bool IsRequired = false;
    bool IsSticky = false;
    bool IsHidden = false;
    static auto Layout() {
        using T = ZRWSIndex;
        return std::make_tuple(soap::F("IndexID", &T::IndexID), soap::F("IndexDataType", &T::IndexDataType),
                               soap::F("IndexCode", &T::IndexCode), soap::F("IndexOrder", &T::IndexOrder),
                               soap::F("IndexName", &T::IndexName), soap::F("IndexSize", &T::IndexSize),
                               soap::F("IndexFormatMask", &T::IndexFormatMask), soap::F("IsRequired", &T::IsRequired),
                               soap::F("IsSticky", &T::IsSticky), soap::F("IsHidden", &T::IsHidden));
    }
};

// ZRWSIndex with one more field at the end.
struct ZRWSIndex26 : ZRWSIndex {
    // This XmlType hides the base's, so the record goes out as ZRWSIndex26.
    static constexpr const char* XmlType = "ZRWSIndex26";
    // ListBoxID has the same name and 32-bit width as ZRWSListBox::ListBoxID and the listBoxID
    // parameter of GetListBoxDefinition.
    std::int32_t ListBoxID = 0;
    static auto Layout() {
        // tuple_cat puts the base's ten fields first and ListBoxID last. A field added to
        // ZRWSIndex would therefore land before ListBoxID.
        return std::tuple_cat(ZRWSIndex::Layout(), std::make_tuple(soap::F("ListBoxID", &ZRWSIndex26::ListBoxID)));
    }
};

// The root of the class chain used by ZRWSClassNew and ZRWSClass24.
struct ZRWSClass {
    static constexpr const char* XmlType = "ZRWSClass";
    std::int32_t ClassID = 0;
    std::string ClassCode;
    std::string ClassName;
    std::string ClassType;
    bool IsCapture = false;
    // The three arrays follow the five scalar fields. Indices holds plain ZRWSIndex, without
    // ListBoxID, unlike the ZRWSIndex26 arrays of ZRWSClass26 to 28.
    std::vector<ZRWSCheckItem> CheckItems;
    std::vector<ZRWSDocType> DocTypes;
    std::vector<ZRWSIndex> Indices;
    static auto Layout() {
        using T = ZRWSClass;
        return std::make_tuple(soap::F("ClassID", &T::ClassID), soap::F("ClassCode", &T::ClassCode),
                               soap::F("ClassName", &T::ClassName), soap::F("ClassType", &T::ClassType),
                               soap::F("IsCapture", &T::IsCapture), soap::F("CheckItems", &T::CheckItems),
                               soap::F("DocTypes", &T::DocTypes), soap::F("Indices", &T::Indices));
    }
};

struct ZRWSClassNew : ZRWSClass {
    static constexpr const char* XmlType = "ZRWSClassNew";
    bool HasImageCapture = false;
    bool RequiresPhoto = false;
    static auto Layout() {
        using T = ZRWSClassNew;
        // The two flags are appended after the base's arrays, so on the wire they follow Indices.
        return std::tuple_cat(ZRWSClass::Layout(), std::make_tuple(soap::F("HasImageCapture", &T::HasImageCapture),
                                                                   soap::F("RequiresPhoto", &T::RequiresPhoto)));
    }
};

struct ZRWSClass24 : ZRWSClassNew {
    static constexpr const char* XmlType = "ZRWSClass24";
    bool HasDeliveryProtocol = false;
    static auto Layout() {
        using T = ZRWSClass24;
        // The element order is the eight fields of ZRWSClass, then HasImageCapture and
        // RequiresPhoto, then HasDeliveryProtocol.
        return std::tuple_cat(ZRWSClassNew::Layout(),
                              std::make_tuple(soap::F("HasDeliveryProtocol", &T::HasDeliveryProtocol)));
    }
};

// ZRWSClass26 to 28 derive from the remotable base alone: their flags come before their arrays.
struct ZRWSClass26 {
    // Each field is written out here instead of deriving from ZRWSClass24, whose tuple_cat chain
    // would put the arrays ahead of the flags.
    static constexpr const char* XmlType = "ZRWSClass26";
    std::int32_t ClassID = 0;
    std::string ClassCode;
    std::string ClassName;
    std::string ClassType;
    bool IsCapture = false;
    bool HasImageCapture = false;
    bool RequiresPhoto = false;
    bool HasDeliveryProtocol = false;
    std::vector<ZRWSCheckItem> CheckItems;
    std::vector<ZRWSDocType> DocTypes;
    // These indices are ZRWSIndex26, so each one also carries ListBoxID.
    std::vector<ZRWSIndex26> Indices;
    static auto Layout() {
        using T = ZRWSClass26;
        return std::make_tuple(
            soap::F("ClassID", &T::ClassID), soap::F("ClassCode", &T::ClassCode), soap::F("ClassName", &T::ClassName),
            soap::F("ClassType", &T::ClassType), soap::F("IsCapture", &T::IsCapture),
            soap::F("HasImageCapture", &T::HasImageCapture), soap::F("RequiresPhoto", &T::RequiresPhoto),
            soap::F("HasDeliveryProtocol", &T::HasDeliveryProtocol), soap::F("CheckItems", &T::CheckItems),
            soap::F("DocTypes", &T::DocTypes), soap::F("Indices", &T::Indices));
    }
};

struct ZRWSClass27 {
    static constexpr const char* XmlType = "ZRWSClass27";
    std::int32_t ClassID = 0;
    std::string ClassCode;
    std::string ClassName;
    std::string ClassType;
    bool IsCapture = false;
    bool HasImageCapture = false;
    bool RequiresPhoto = false;
    bool HasDeliveryProtocol = false;
    // Placed after HasDeliveryProtocol and before the arrays; ZRWSClass28 keeps it in the same
    // place.
    std::string DeliveryProtocolConfirmIndexCode;
    std::vector<ZRWSCheckItem> CheckItems;
    std::vector<ZRWSDocType> DocTypes;
    std::vector<ZRWSIndex26> Indices;
    static auto Layout() {
        using T = ZRWSClass27;
        return std::make_tuple(
            soap::F("ClassID", &T::ClassID), soap::F("ClassCode", &T::ClassCode), soap::F("ClassName", &T::ClassName),
            soap::F("ClassType", &T::ClassType), soap::F("IsCapture", &T::IsCapture),
            soap::F("HasImageCapture", &T::HasImageCapture), soap::F("RequiresPhoto", &T::RequiresPhoto),
            soap::F("HasDeliveryProtocol", &T::HasDeliveryProtocol),
            soap::F("DeliveryProtocolConfirmIndexCode", &T::DeliveryProtocolConfirmIndexCode),
            soap::F("CheckItems", &T::CheckItems), soap::F("DocTypes", &T::DocTypes), soap::F("Indices", &T::Indices));
    }
};

struct ZRWSClass28 {
    static constexpr const char* XmlType = "ZRWSClass28";
    std::int32_t ClassID = 0;
    std::string ClassCode;
    std::string ClassName;
    std::string ClassType;
    bool IsCapture = false;
    bool HasImageCapture = false;
    bool RequiresPhoto = false;
    bool HasDeliveryProtocol = false;
    std::string DeliveryProtocolConfirmIndexCode;
    // SourceIndexCode and TypeIndexCode follow DeliveryProtocolConfirmIndexCode, still ahead of
    // the three arrays.
    std::string SourceIndexCode;
    std::string TypeIndexCode;
    std::vector<ZRWSCheckItem> CheckItems;
    std::vector<ZRWSDocType> DocTypes;
    std::vector<ZRWSIndex26> Indices;
    static auto Layout() {
        using T = ZRWSClass28;
        return std::make_tuple(
            soap::F("ClassID", &T::ClassID), soap::F("ClassCode", &T::ClassCode), soap::F("ClassName", &T::ClassName),
            soap::F("ClassType", &T::ClassType), soap::F("IsCapture", &T::IsCapture),
            soap::F("HasImageCapture", &T::HasImageCapture), soap::F("RequiresPhoto", &T::RequiresPhoto),
            soap::F("HasDeliveryProtocol", &T::HasDeliveryProtocol),
            soap::F("DeliveryProtocolConfirmIndexCode", &T::DeliveryProtocolConfirmIndexCode),
            soap::F("SourceIndexCode", &T::SourceIndexCode), soap::F("TypeIndexCode", &T::TypeIndexCode),
            soap::F("CheckItems", &T::CheckItems), soap::F("DocTypes", &T::DocTypes), soap::F("Indices", &T::Indices));
    }
};

// An item of ZRWSSourceDefinition.
struct ZRWSSource {
    static constexpr const char* XmlType = "ZRWSSource";
    std::int32_t SourceID = 0;
    std::string SourceCode;
    std::string SourceName;
    static auto Layout() {
        using T = ZRWSSource;
        return std::make_tuple(soap::F("SourceID", &T::SourceID), soap::F("SourceCode", &T::SourceCode),
                               soap::F("SourceName", &T::SourceName));
    }
};

// Holds only three 32-bit ids, the same width as the ids of ZRWSSource, ZRWSClass and ZRWSType.
struct ZRWSSourceClassType {
    static constexpr const char* XmlType = "ZRWSSourceClassType";
    std::int32_t SourceID = 0;
    std::int32_t ClassID = 0;
    std::int32_t TypeID = 0;
    static auto Layout() {
        using T = ZRWSSourceClassType;
        return std::make_tuple(soap::F("SourceID", &T::SourceID), soap::F("ClassID", &T::ClassID),
                               soap::F("TypeID", &T::TypeID));
    }
};

// An item of ZRWSTypeDefinition.
struct ZRWSType {
    static constexpr const char* XmlType = "ZRWSType";
    std::int32_t TypeID = 0;
    std::string TypeCode;
    std::string TypeName;
    static auto Layout() {
        using T = ZRWSType;
        return std::make_tuple(soap::F("TypeID", &T::TypeID), soap::F("TypeCode", &T::TypeCode),
                               soap::F("TypeName", &T::TypeName));
    }
};

// An item nested in ZRWSListBox.
struct ZRWSListBoxItem {
    static constexpr const char* XmlType = "ZRWSListBoxItem";
    std::int32_t ItemOrder = 0;
    std::string ItemText;
    static auto Layout() {
        using T = ZRWSListBoxItem;
        return std::make_tuple(soap::F("ItemOrder", &T::ItemOrder), soap::F("ItemText", &T::ItemText));
    }
};

struct ZRWSListBox {
    static constexpr const char* XmlType = "ZRWSListBox";
    std::int32_t ListBoxID = 0;
    std::string ListBoxName;
    // A nested array, so one ZRWSListBoxDefinition reply carries each list together with its
    // items.
    std::vector<ZRWSListBoxItem> ListBoxItems;
    static auto Layout() {
        using T = ZRWSListBox;
        return std::make_tuple(soap::F("ListBoxID", &T::ListBoxID), soap::F("ListBoxName", &T::ListBoxName),
                               soap::F("ListBoxItems", &T::ListBoxItems));
    }
};

// The only record here with no numeric id: it has just a code and a name.
struct ZRWSCapLocation {
    static constexpr const char* XmlType = "ZRWSCapLocation";
    std::string Code;
    std::string Name;
    static auto Layout() {
        using T = ZRWSCapLocation;
        return std::make_tuple(soap::F("Code", &T::Code), soap::F("Name", &T::Name));
    }
};

// An item of ZRWSSourceUserDefinition.
struct ZRWSSourceUser {
    static constexpr const char* XmlType = "ZRWSSourceUser";
    std::int32_t UserID = 0;
    std::string UserName;
    // UserPWDHash is a plain string, read as the server sends it.
    std::string UserPWDHash;
    static auto Layout() {
        using T = ZRWSSourceUser;
        return std::make_tuple(soap::F("UserID", &T::UserID), soap::F("UserName", &T::UserName),
                               soap::F("UserPWDHash", &T::UserPWDHash));
    }
};

// The item type CheckStatusArray answers with: one 64-bit batch number and its status text.
struct ZRWSBatchStatus {
    static constexpr const char* XmlType = "ZRWSBatchStatus";
    std::int64_t BatchID = 0;
    std::string Status;
    static auto Layout() {
        using T = ZRWSBatchStatus;
        return std::make_tuple(soap::F("BatchID", &T::BatchID), soap::F("Status", &T::Status));
    }
};

// The reply of GetLocationMessage; all three fields are strings, and ErrorMessage carries the
// service's failure text.
struct ZRWSCaptureMessage {
    static constexpr const char* XmlType = "ZRWSCaptureMessage";
    std::string Message;
    std::string URL;
    std::string ErrorMessage;
    static auto Layout() {
        using T = ZRWSCaptureMessage;
        return std::make_tuple(soap::F("Message", &T::Message), soap::F("URL", &T::URL),
                               soap::F("ErrorMessage", &T::ErrorMessage));
    }
};

// The definition results: the server's failure text, a count and the array.
#define ZRWS_DEFINITION(Type, CountField, ArrayField, Item)                                                            \
    struct Type {                                                                                                      \
        static constexpr const char* XmlType = #Type;                                                                  \
        std::string ErrorMessage;                                                                                      \
        std::int32_t CountField = 0;                                                                                   \
        std::vector<Item> ArrayField;                                                                                  \
        static auto Layout() {                                                                                         \
            return std::make_tuple(soap::F("ErrorMessage", &Type::ErrorMessage),                                       \
                                   soap::F(#CountField, &Type::CountField), soap::F(#ArrayField, &Type::ArrayField));  \
        }                                                                                                              \
    }

// Each line makes one struct. Its XmlType is the stringized struct name, here
// "ZRWSClass24Definition", and its count and array elements take the names given, here numClasses
// and Classes. Nothing in the type ties the count to the array's length.
ZRWS_DEFINITION(ZRWSClass24Definition, numClasses, Classes, ZRWSClass24);
// The four class definitions share numClasses and Classes; only the item type differs.
ZRWS_DEFINITION(ZRWSClass26Definition, numClasses, Classes, ZRWSClass26);
ZRWS_DEFINITION(ZRWSClass27Definition, numClasses, Classes, ZRWSClass27);
ZRWS_DEFINITION(ZRWSClass28Definition, numClasses, Classes, ZRWSClass28);
ZRWS_DEFINITION(ZRWSSourceDefinition, numSources, Sources, ZRWSSource);
// The array element is named SourceClassType, in the singular.
ZRWS_DEFINITION(ZRWSSourceClassTypeDefinition, numSourceClassTypes, SourceClassType, ZRWSSourceClassType);
ZRWS_DEFINITION(ZRWSTypeDefinition, numTypes, Types, ZRWSType);
// ZRWSIndexDefinition and ZRWSIndex26Definition share numIndices and Indices; the item type
// decides whether ListBoxID is read.
ZRWS_DEFINITION(ZRWSIndexDefinition, numIndices, Indices, ZRWSIndex);
ZRWS_DEFINITION(ZRWSIndex26Definition, numIndices, Indices, ZRWSIndex26);
ZRWS_DEFINITION(ZRWSListBoxDefinition, numListBoxes, ListBoxes, ZRWSListBox);
// CheckItems here has the same element name as the array inside the class records.
ZRWS_DEFINITION(ZRWSCheckItemDefinition, numCheckItems, CheckItems, ZRWSCheckItem);
// The location array bears the name DocTypes on the wire.
ZRWS_DEFINITION(ZRWSCapLocationDefinition, numCapLocations, DocTypes, ZRWSCapLocation);
// Uses DocTypes as its array name, the same name the location definition above uses.
ZRWS_DEFINITION(ZRWSDocTypeDefinition, numDocTypes, DocTypes, ZRWSDocType);
// The array is named SourceUsers while the count is numUsers.
ZRWS_DEFINITION(ZRWSSourceUserDefinition, numUsers, SourceUsers, ZRWSSourceUser);

#undef ZRWS_DEFINITION

// Client of the capture service. Every operation throws SoapError on a transport failure, an HTTP error,
// a SOAP fault or a reply that cannot be read; failures the service reports as data come back as data.
class ZRWSCaptureSoap {
  public:
    // utf8ContentType is passed on to the SoapClient unchanged.
    ZRWSCaptureSoap(SoapEndpoint endpoint, bool utf8ContentType);

    std::string ConnectivityTest(const std::string& message);
    std::string ValidateUser(const std::string& userName, const std::string& userPWD);
    // The only operation that takes both a 64-bit station and a 32-bit message number.
    std::string StationLogMessage(std::int64_t stationID, std::int32_t messageID, const std::string& message);
    // The reply is a plain vector of ZRBatchIndex; each item names its own batch.
    std::vector<ZRBatchIndex> GetIndexByBatchArray(const std::string& userName, const std::string& userPWD,
                                                   const std::vector<std::string>& indexCodes,
                                                   const std::vector<std::int64_t>& batchIDs);
    std::string GetLocationNameFromUser(const std::string& userName, const std::string& userPWD);
    ZRWSCaptureStationRegister RegisterStation(const std::string& userName, const std::string& userPWD,
                                               const std::string& macAddress, const std::string& stationName,
                                               std::int32_t hasWebCam);
    ZRWSCaptureStationRegister RegisterStationWithVersion(const std::string& userName, const std::string& userPWD,
                                                          const std::string& macAddress, const std::string& stationName,
                                                          std::int32_t hasWebCam, const std::string& versionCode);
    std::string CaptureVersionCheck(std::int64_t stationID, const std::string& versionCode);
    // CaptureDefinitionCheck and CaptureMaintenanceCheck take the same parameters and both answer
    // a 32-bit number.
    std::int32_t CaptureDefinitionCheck(std::int64_t stationID, std::int32_t definitionID);
    std::int32_t CaptureMaintenanceCheck(std::int64_t stationID, std::int32_t definitionID);
    ZRWSClass24Definition GetClass24Definition(const std::string& userName, const std::string& userPWD,
                                               const std::string& classCode);
    ZRWSClass26Definition GetClass26Definition(const std::string& userName, const std::string& userPWD,
                                               const std::string& classCode);
    ZRWSClass27Definition GetClass27Definition(const std::string& userName, const std::string& userPWD,
                                               const std::string& classCode);
    ZRWSClass28Definition GetClass28Definition(const std::string& userName, const std::string& userPWD,
                                               const std::string& classCode);
    ZRWSSourceDefinition GetSourceDefinition(const std::string& userName, const std::string& userPWD,
                                             const std::string& sourceCode);
    ZRWSSourceClassTypeDefinition GetSourceClassTypeDefinition(const std::string& userName, const std::string& userPWD);
    ZRWSTypeDefinition GetTypeDefinition(const std::string& userName, const std::string& userPWD,
                                         const std::string& typeCode);
    ZRWSIndexDefinition GetIndexDefinition(const std::string& userName, const std::string& userPWD,
                                           const std::string& indexCode);
    ZRWSListBoxDefinition GetListBoxDefinition(const std::string& userName, const std::string& userPWD,
                                               std::int32_t listBoxID);
    ZRWSIndex26Definition GetIndex26Definition(const std::string& userName, const std::string& userPWD,
                                               const std::string& indexCode);
    ZRWSCheckItemDefinition GetCheckItemDefinition(const std::string& userName, const std::string& userPWD,
                                                   const std::string& checkItemCode);
    ZRWSCapLocationDefinition GetCapLocationDefinition(const std::string& userName, const std::string& userPWD,
                                                       bool includeCaptureWeb);
    ZRWSDocTypeDefinition GetDocTypeDefinition(const std::string& userName, const std::string& userPWD,
                                               const std::string& docTypeCode);
    ZRWSSourceUserDefinition GetUsersDefinition(const std::string& userName, const std::string& userPWD,
                                                std::int64_t stationID);
    // Unlike NewBatchAndObject, this call may be sent again by the transport.
    std::int64_t NewBatch(const std::string& userName, const std::string& userPWD, std::int64_t stationID,
                          std::int32_t classID);
    std::string QueueBatch(const std::string& userName, const std::string& userPWD, std::int64_t batchID);
    std::string CheckStatus(const std::string& userName, const std::string& userPWD, std::int64_t batchID);
    // The array form of CheckStatus; each reply item carries the batch number it is about.
    std::vector<ZRWSBatchStatus> CheckStatusArray(const std::string& userName, const std::string& userPWD,
                                                  const std::vector<std::int64_t>& batchIDs);
    ZRWSCaptureMessage GetLocationMessage(std::int64_t stationID);
    // batchIDs goes as one string, not an array.
    std::int64_t NewDeliveryProtocol(const std::string& userName, const std::string& userPWD, std::int64_t stationID,
                                     const std::string& batchIDs);
    // Never sent twice by the transport: a second request would be a second batch.
    std::int64_t NewBatchAndObject(const std::string& userName, const std::string& userPWD, std::int64_t stationID,
                                   std::int32_t classID, const std::string& indices);

    // A reference into client_, valid only as long as this client lives.
    const SoapEndpoint& Endpoint() const { return client_.Endpoint(); }
    // See SoapClient::OnReceived.
    void OnReceived(std::function<void()> received) { client_.OnReceived(std::move(received)); }

  private:
    // Operations without an explicit rule use SoapResend::Allowed.
    template <class R, class... P> R Invoke(const char* operation, const P&... parameters) {
        return Invoke<R>(SoapResend::Allowed, operation, parameters...);
    }
    // Defined in zrwscapture.cpp. Because it is private and only the methods defined there call
    // it, every instantiation happens in that file.
    template <class R, class... P> R Invoke(SoapResend resend, const char* operation, const P&... parameters);

    // The one transport used by every operation of this client.
    SoapClient client_;
};

// A new client of the station's capture service: [WebService] URL, the proxy of [Proxy] when ProxyNeed is 1,
// the time-outs of [WebService]. utf8ContentType for the call sites that declare charset="utf-8".
ZRWSCaptureSoap GetZRWSCaptureSoap(const rFonteCaptura& config, bool utf8ContentType = false);
