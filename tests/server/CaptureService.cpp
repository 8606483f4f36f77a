// The capture service's answers over the data set, as a capture server gives them.
#include "server/CaptureTestServer.h"

#include <algorithm>

namespace {

// Unknown user and wrong password are kept apart so NewBatchAndObject can answer -1 or -2. Every
// other operation only checks for Ok.
enum class Login { Ok, UnknownUser, WrongPassword };

// An older server does not know the newer class operations.
void RequireClassLevel(const CaptureData& d, std::int32_t level, const SoapExchange& x) {
    // Only the 27 and 28 class operations call this; 24 and 26 are always answered. The fault
    // names the operation the request asked for.
    if (d.ClassDefinitionLevel < level) {
        throw SoapFaultReply("Server did not recognize the value of HTTP Header SOAPAction: urn:ZRWSCapture/" +
                             x.Operation + ".");
    }
}

// The first user with the name decides, and passwords are compared as plain text, exactly. A later
// user with the same name is never checked.
Login CheckLogin(const CaptureData& d, const std::string& user, const std::string& password) {
    for (const auto& u : d.Users) {
        if (u.UserName == user)
            return u.Password == password ? Login::Ok : Login::WrongPassword;
    }
    return Login::UnknownUser;
}

// Reads the request's userName and userPWD fields.
bool LoggedIn(const CaptureData& d, const SoapExchange& x) {
    return CheckLogin(d, x.Text("userName"), x.Text("userPWD")) == Login::Ok;
}

const char* kLoginRefused = "Usuário ou senha inválidos";

// Trims only spaces, not tabs. "  ab " gives "ab", and a text made only of spaces gives "".
std::string TrimBlanks(const std::string& text) {
    const auto b = text.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

// Every item whose code matches, or all of them for an empty code.
template <class T, class Code>
std::vector<T> Matching(const std::vector<T>& items, const std::string& code, Code codeOf) {
    // An empty code returns a copy of every item, in order.
    if (code.empty())
        return items;
    std::vector<T> found;
    std::copy_if(items.begin(), items.end(), std::back_inserter(found), [&](const T& i) { return codeOf(i) == code; });
    return found;
}

// A definition reply: the items, their count, or the login refusal.
template <class Definition, class Items>
Definition MakeDefinition(bool loggedIn, Items Definition::*array, std::int32_t Definition::*count, Items items) {
    // A refused login sets only ErrorMessage; the count and the array keep their defaults.
    Definition d;
    if (!loggedIn) {
        d.ErrorMessage = kLoginRefused;
        return d;
    }
    // The count is read before the items are moved into the reply.
    d.*count = static_cast<std::int32_t>(items.size());
    d.*array = std::move(items);
    return d;
}

ZRWSIndex AsIndex(const ZRWSIndex26& i) {
    // Keeps only the base ZRWSIndex part of the record, leaving out the fields of the 26 record,
    // such as order and sticky.
    return static_cast<const ZRWSIndex&>(i);
}

// The 26 record leaves out the confirmation, source and type index codes; the 27 record below adds
// only the confirmation code.
ZRWSClass26 AsClass26(const ZRWSClass28& c) {
    ZRWSClass26 r;
    r.ClassID = c.ClassID;
    r.ClassCode = c.ClassCode;
    r.ClassName = c.ClassName;
    r.ClassType = c.ClassType;
    r.IsCapture = c.IsCapture;
    r.HasImageCapture = c.HasImageCapture;
    r.RequiresPhoto = c.RequiresPhoto;
    r.HasDeliveryProtocol = c.HasDeliveryProtocol;
    r.CheckItems = c.CheckItems;
    r.DocTypes = c.DocTypes;
    r.Indices = c.Indices;
    return r;
}

ZRWSClass27 AsClass27(const ZRWSClass28& c) {
    ZRWSClass27 r;
    r.ClassID = c.ClassID;
    r.ClassCode = c.ClassCode;
    r.ClassName = c.ClassName;
    r.ClassType = c.ClassType;
    r.IsCapture = c.IsCapture;
    r.HasImageCapture = c.HasImageCapture;
    r.RequiresPhoto = c.RequiresPhoto;
    r.HasDeliveryProtocol = c.HasDeliveryProtocol;
    r.DeliveryProtocolConfirmIndexCode = c.DeliveryProtocolConfirmIndexCode;
    r.CheckItems = c.CheckItems;
    r.DocTypes = c.DocTypes;
    r.Indices = c.Indices;
    return r;
}

// The 24 record also turns each field into the base index record.
ZRWSClass24 AsClass24(const ZRWSClass28& c) {
    ZRWSClass24 r;
    r.ClassID = c.ClassID;
    r.ClassCode = c.ClassCode;
    r.ClassName = c.ClassName;
    r.ClassType = c.ClassType;
    r.IsCapture = c.IsCapture;
    r.CheckItems = c.CheckItems;
    r.DocTypes = c.DocTypes;
    std::transform(c.Indices.begin(), c.Indices.end(), std::back_inserter(r.Indices), AsIndex);
    r.HasImageCapture = c.HasImageCapture;
    r.RequiresPhoto = c.RequiresPhoto;
    r.HasDeliveryProtocol = c.HasDeliveryProtocol;
    return r;
}

// An empty code gives every class, otherwise the classes with that code, in d.Classes order, each
// converted.
template <class T, class Convert>
std::vector<T> ClassesAs(const CaptureData& d, const std::string& code, Convert convert) {
    std::vector<T> found;
    for (const auto& c : d.Classes) {
        if (code.empty() || c.ClassCode == code)
            found.push_back(convert(c));
    }
    return found;
}

// "CODE=value" items of the batch's index text, after its header fields.
std::map<std::string, std::string> IndexValuesOf(const std::string& indices) {
    // Splits on '|' and keeps the items that hold '='. Header fields without '=' are skipped, and
    // emplace keeps the first value of a repeated code. For example "H|CPF=1|NOME=A|" gives {CPF:
    // "1", NOME: "A"}; the empty item after the last '|' is skipped.
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start <= indices.size()) {
        size_t end = indices.find('|', start);
        if (end == std::string::npos)
            end = indices.size();
        const std::string item = indices.substr(start, end - start);
        const auto eq = item.find('=');
        if (eq != std::string::npos)
            values.emplace(item.substr(0, eq), item.substr(eq + 1));
        start = end + 1;
    }
    return values;
}

// The pointer goes into d.Batches and stops being valid when the vector grows. No handler holds it
// across a push_back.
DemoBatch* FindBatch(CaptureData& d, std::int64_t id) {
    auto found = std::find_if(d.Batches.begin(), d.Batches.end(), [&](const DemoBatch& b) { return b.BatchID == id; });
    return found == d.Batches.end() ? nullptr : &*found;
}

bool ClassHasImages(const CaptureData& d, std::int32_t classID) {
    return std::any_of(d.Classes.begin(), d.Classes.end(),
                       [&](const ZRWSClass28& c) { return c.ClassID == classID && c.HasImageCapture; });
}

// An unknown batch answers "BATCHNOTFOUND".
std::string StatusOf(CaptureData& d, std::int64_t id) {
    const DemoBatch* b = FindBatch(d, id);
    return b ? b->Status : "BATCHNOTFOUND";
}

} // namespace

// Each handler captures d by reference, so d must outlive the table. Every call reads and changes
// that one data set.
OperationTable CaptureOperations(CaptureData& d) {
    OperationTable ops;
    // Echoes the message, with no login.
    ops["ConnectivityTest"] = [](SoapExchange& x) { x.Reply(x.Text("message")); };
    ops["ValidateUser"] = [&d](SoapExchange& x) {
        x.Reply(std::string(LoggedIn(d, x) ? "OK" : "ER - Usuário ou senha inválidos"));
    };
    // Logs with no login check, in "<stationID>|<messageID>|<message>" form.
    ops["StationLogMessage"] = [&d](SoapExchange& x) {
        d.StationLog.push_back(std::to_string(x.Get<std::int64_t>("stationID")) + "|" +
                               std::to_string(x.Get<std::int32_t>("messageID")) + "|" + x.Text("message"));
        x.Reply(std::string("OK"));
    };
    // Without a login the reply is an empty array. Unknown batches are skipped, and a code the
    // batch lacks gives an empty value.
    ops["GetIndexByBatchArray"] = [&d](SoapExchange& x) {
        std::vector<ZRBatchIndex> found;
        if (LoggedIn(d, x)) {
            const auto codes = x.Get<std::vector<std::string>>("indexCodes");
            const auto ids = x.Get<std::vector<std::int64_t>>("batchIDs");
            // Arrays of equal length pair each batch with the code at its position; otherwise every code is
            // asked of every batch.
            const bool paired = codes.size() == ids.size();
            for (size_t i = 0; i < ids.size(); ++i) {
                const DemoBatch* b = FindBatch(d, ids[i]);
                if (!b)
                    continue;
                // Paired: codes {A,B} with ids {1,2} give (1,A) and (2,B). Not paired: codes {A}
                // with ids {1,2} give (1,A) and (2,A).
                for (size_t c = paired ? i : 0; c < (paired ? i + 1 : codes.size()); ++c) {
                    auto value = b->IndexValues.find(codes[c]);
                    found.push_back({ids[i], codes[c], value == b->IndexValues.end() ? std::string() : value->second});
                }
            }
        }
        x.Reply(found);
    };
    ops["GetLocationNameFromUser"] = [&d](SoapExchange& x) {
        x.Reply(LoggedIn(d, x) ? d.Location.Name : std::string("ER - Usuário ou senha inválidos"));
    };
    // Shared by both register operations; any version in the request is not read. The ID is taken
    // and then advanced, and the station is recorded under it.
    auto registerStation = [&d](SoapExchange& x) {
        ZRWSCaptureStationRegister r;
        if (LoggedIn(d, x)) {
            r.StationID = d.NextStationId++;
            r.LocationName = d.Location.Name;
            r.LocationCode = d.Location.Code;
            r.ScannerIP = d.ScannerIP;
            d.Stations.push_back(
                {r.StationID, x.Text("macAddress"), x.Text("stationName"), x.Get<std::int32_t>("hasWebCam")});
        } else {
            r.ErrorMessage = std::string("ER - ") + kLoginRefused;
        }
        x.Reply(r);
    };
    ops["RegisterStation"] = registerStation;
    ops["RegisterStationWithVersion"] = registerStation;
    // These three answer without a login.
    ops["CaptureVersionCheck"] = [&d](SoapExchange& x) { x.Reply(d.VersionReply); };
    ops["CaptureDefinitionCheck"] = [&d](SoapExchange& x) { x.Reply(d.DefinitionId); };
    ops["CaptureMaintenanceCheck"] = [](SoapExchange& x) { x.Reply(std::int32_t{0}); };
    ops["GetClass24Definition"] = [&d](SoapExchange& x) {
        x.Reply(MakeDefinition(LoggedIn(d, x), &ZRWSClass24Definition::Classes, &ZRWSClass24Definition::numClasses,
                               ClassesAs<ZRWSClass24>(d, x.Text("classCode"), AsClass24)));
    };
    ops["GetClass26Definition"] = [&d](SoapExchange& x) {
        x.Reply(MakeDefinition(LoggedIn(d, x), &ZRWSClass26Definition::Classes, &ZRWSClass26Definition::numClasses,
                               ClassesAs<ZRWSClass26>(d, x.Text("classCode"), AsClass26)));
    };
    ops["GetClass27Definition"] = [&d](SoapExchange& x) {
        RequireClassLevel(d, 27, x);
        x.Reply(MakeDefinition(LoggedIn(d, x), &ZRWSClass27Definition::Classes, &ZRWSClass27Definition::numClasses,
                               ClassesAs<ZRWSClass27>(d, x.Text("classCode"), AsClass27)));
    };
    // Class 28 records are handed out as they are, with no conversion.
    ops["GetClass28Definition"] = [&d](SoapExchange& x) {
        RequireClassLevel(d, 28, x);
        x.Reply(MakeDefinition(LoggedIn(d, x), &ZRWSClass28Definition::Classes, &ZRWSClass28Definition::numClasses,
                               ClassesAs<ZRWSClass28>(d, x.Text("classCode"), [](const ZRWSClass28& c) { return c; })));
    };
    ops["GetSourceDefinition"] = [&d](SoapExchange& x) {
        x.Reply(MakeDefinition(
            LoggedIn(d, x), &ZRWSSourceDefinition::Sources, &ZRWSSourceDefinition::numSources,
            Matching(d.Sources, x.Text("sourceCode"), [](const ZRWSSource& s) { return s.SourceCode; })));
    };
    // The links are not filtered by any code.
    ops["GetSourceClassTypeDefinition"] = [&d](SoapExchange& x) {
        x.Reply(MakeDefinition(LoggedIn(d, x), &ZRWSSourceClassTypeDefinition::SourceClassType,
                               &ZRWSSourceClassTypeDefinition::numSourceClassTypes, d.SourceClassTypes));
    };
    ops["GetTypeDefinition"] = [&d](SoapExchange& x) {
        x.Reply(MakeDefinition(LoggedIn(d, x), &ZRWSTypeDefinition::Types, &ZRWSTypeDefinition::numTypes,
                               Matching(d.Types, x.Text("typeCode"), [](const ZRWSType& t) { return t.TypeCode; })));
    };
    ops["GetIndexDefinition"] = [&d](SoapExchange& x) {
        // The list is filtered and converted before the login is known; a refusal just discards
        // it.
        std::vector<ZRWSIndex> indexes;
        for (const auto& i : Matching(d.Indexes, x.Text("indexCode"), [](const ZRWSIndex26& i) { return i.IndexCode; }))
            indexes.push_back(AsIndex(i));
        x.Reply(
            MakeDefinition(LoggedIn(d, x), &ZRWSIndexDefinition::Indices, &ZRWSIndexDefinition::numIndices, indexes));
    };
    ops["GetIndex26Definition"] = [&d](SoapExchange& x) {
        x.Reply(
            MakeDefinition(LoggedIn(d, x), &ZRWSIndex26Definition::Indices, &ZRWSIndex26Definition::numIndices,
                           Matching(d.Indexes, x.Text("indexCode"), [](const ZRWSIndex26& i) { return i.IndexCode; })));
    };
    ops["GetListBoxDefinition"] = [&d](SoapExchange& x) {
        // A listBoxID of 0 asks for every list.
        const auto id = x.Get<std::int32_t>("listBoxID");
        std::vector<ZRWSListBox> lists;
        std::copy_if(d.Lists.begin(), d.Lists.end(), std::back_inserter(lists),
                     [&](const ZRWSListBox& l) { return id == 0 || l.ListBoxID == id; });
        x.Reply(MakeDefinition(LoggedIn(d, x), &ZRWSListBoxDefinition::ListBoxes, &ZRWSListBoxDefinition::numListBoxes,
                               lists));
    };
    ops["GetCheckItemDefinition"] = [&d](SoapExchange& x) {
        x.Reply(MakeDefinition(
            LoggedIn(d, x), &ZRWSCheckItemDefinition::CheckItems, &ZRWSCheckItemDefinition::numCheckItems,
            Matching(d.CheckItems, x.Text("checkItemCode"), [](const ZRWSCheckItem& c) { return c.Code; })));
    };
    ops["GetCapLocationDefinition"] = [&d](SoapExchange& x) {
        x.Reply(MakeDefinition(LoggedIn(d, x), &ZRWSCapLocationDefinition::DocTypes,
                               &ZRWSCapLocationDefinition::numCapLocations, d.Locations));
    };
    ops["GetDocTypeDefinition"] = [&d](SoapExchange& x) {
        x.Reply(
            MakeDefinition(LoggedIn(d, x), &ZRWSDocTypeDefinition::DocTypes, &ZRWSDocTypeDefinition::numDocTypes,
                           Matching(d.Documents, x.Text("docTypeCode"), [](const ZRWSDocType& t) { return t.Code; })));
    };
    // Digests come from the trimmed plain password, so " senha123 " gives the same digest as
    // "senha123".
    ops["GetUsersDefinition"] = [&d](SoapExchange& x) {
        std::vector<ZRWSSourceUser> users;
        for (const auto& u : d.Users)
            users.push_back({u.UserID, u.UserName, Md5UpperHex(TrimBlanks(u.Password))});
        x.Reply(MakeDefinition(LoggedIn(d, x), &ZRWSSourceUserDefinition::SourceUsers,
                               &ZRWSSourceUserDefinition::numUsers, users));
    };
    // Only an ID is handed out; no batch is recorded, so CheckStatus on it answers
    // "BATCHNOTFOUND".
    ops["NewBatch"] = [&d](SoapExchange& x) { x.Reply(LoggedIn(d, x) ? d.NextBatchId++ : std::int64_t{-1}); };
    // The refusal codes the stations know: -1 user, -2 password, -3 class, -4 no index data.
    ops["NewBatchAndObject"] = [&d](SoapExchange& x) {
        // The checks run in order: user, password, class, then index text. The first that fails
        // gives the code.
        const Login login = CheckLogin(d, x.Text("userName"), x.Text("userPWD"));
        const auto classID = x.Get<std::int32_t>("classID");
        const std::string indices = x.Text("indices");
        const bool knownClass =
            std::any_of(d.Classes.begin(), d.Classes.end(), [&](const ZRWSClass28& c) { return c.ClassID == classID; });
        std::int64_t result;
        if (login == Login::UnknownUser)
            result = -1;
        else if (login == Login::WrongPassword)
            result = -2;
        else if (!knownClass)
            result = -3;
        else if (indices.empty())
            result = -4;
        else {
            // A new batch starts at status "OB" with QueueCalls 0, and its index values are parsed
            // once here.
            result = d.NextBatchId++;
            d.Batches.push_back(
                {result, x.Get<std::int64_t>("stationID"), classID, indices, "OB", IndexValuesOf(indices)});
        }
        x.Reply(result);
    };
    // Without a login, or with an unknown batch, the reply is "ER - Lote não encontrado".
    ops["QueueBatch"] = [&d](SoapExchange& x) {
        DemoBatch* b = LoggedIn(d, x) ? FindBatch(d, x.Get<std::int64_t>("batchID")) : nullptr;
        std::string reply = "ER - Lote não encontrado";
        // A batch already "OK" answers "BK" before the package check, and its count does not
        // change.
        if (b && b->Status == "OK")
            reply = "BK";
        else if (b && d.QueueRequiresPackage && ClassHasImages(d, b->ClassID) &&
                 !d.UploadedFiles.count(std::to_string(b->BatchID) + ".zip"))
            reply = "ER - Arquivo do lote não recebido";
        else if (b) {
            // Only this branch counts a queue call; with StatusAfterQueue not "OK", the batch can
            // be queued again.
            b->Status = d.StatusAfterQueue;
            ++b->QueueCalls;
            reply = "OK";
        }
        x.Reply(reply);
    };
    // CheckStatus needs no login, but the array form below does and answers an empty array without
    // one.
    ops["CheckStatus"] = [&d](SoapExchange& x) { x.Reply(StatusOf(d, x.Get<std::int64_t>("batchID"))); };
    ops["CheckStatusArray"] = [&d](SoapExchange& x) {
        std::vector<ZRWSBatchStatus> statuses;
        if (LoggedIn(d, x)) {
            for (std::int64_t id : x.Get<std::vector<std::int64_t>>("batchIDs"))
                statuses.push_back({id, StatusOf(d, id)});
        }
        x.Reply(statuses);
    };
    // Answers without a login; the third field is always empty.
    ops["GetLocationMessage"] = [&d](SoapExchange& x) {
        x.Reply(ZRWSCaptureMessage{d.LocationMessage, d.LocationMessageURL, ""});
    };
    // Receipts are numbered from NextReceipt; -1 is the login refusal.
    ops["NewDeliveryProtocol"] = [&d](SoapExchange& x) {
        x.Reply(LoggedIn(d, x) ? d.NextReceipt++ : std::int64_t{-1});
    };
    return ops;
}
