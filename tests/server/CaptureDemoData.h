#pragma once
// The data set behind the loopback capture service. Tests fill their own or change the demo one.
#include "serverlink/zrwscapture.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct DemoUser {
    std::int32_t UserID = 0;
    std::string UserName;
    std::string Password; // plain; the service hands out Md5UpperHex of it, trimmed
};

struct DemoBatch {
    std::int64_t BatchID = 0;
    std::int64_t StationID = 0;
    std::int32_t ClassID = 0;
    std::string Indices;                            // as the station sent it
    std::string Status;                             // what CheckStatus answers: "OB", "IM", "OK", "ER..."
    std::map<std::string, std::string> IndexValues; // what GetIndexByBatchArray answers, by index code
    int QueueCalls = 0;                             // QueueBatch calls that queued it
};

// A station as RegisterStation recorded it.
struct DemoStation {
    std::int64_t StationID = 0;
    std::string MacAddress;
    std::string StationName;
    std::int32_t HasWebCam = 0;
};

struct CaptureData {
    // The classes with their check items, documents and index fields; the older class records are cut
    // from these.
    std::vector<ZRWSClass28> Classes;
    std::vector<ZRWSIndex26> Indexes;
    std::vector<ZRWSDocType> Documents;
    std::vector<ZRWSCheckItem> CheckItems;
    std::vector<ZRWSListBox> Lists;
    std::vector<DemoUser> Users;
    std::vector<ZRWSSource> Sources;
    std::vector<ZRWSType> Types;
    std::vector<ZRWSSourceClassType> SourceClassTypes;
    ZRWSCapLocation Location;               // the users' and the stations' location
    std::vector<ZRWSCapLocation> Locations; // every location, for the set-up wizard
    std::string LocationMessage;
    std::string LocationMessageURL;
    std::int32_t DefinitionId = 1;
    // The newest class operation the server knows (26, 27 or 28): an older server answers the newer ones with
    // the SOAP fault of an unknown operation.
    std::int32_t ClassDefinitionLevel = 28;
    std::string VersionReply = "OK";
    std::int64_t NextStationId = 1;
    // What RegisterStation gives a new station as its capture type ("TWAIN", "DIR=JPG", an address, "").
    std::string ScannerIP;
    std::vector<DemoStation> Stations;
    std::int64_t NextBatchId = 5001;
    std::int64_t NextReceipt = 1;
    std::vector<DemoBatch> Batches;
    std::vector<std::string> StationLog; // "<stationID>|<messageID>|<message>" per StationLogMessage
    // The upload service: parts by file name until Merge joins them into a package under its final name.
    std::map<std::string, std::string> UploadParts;
    std::map<std::string, std::string> UploadedFiles;
    // QueueBatch refuses a batch of a class with images whose package "<BatchID>.zip" was not merged.
    bool QueueRequiresPackage = false;
    // What CheckStatus answers for a batch once queued ("OK": imported at once).
    std::string StatusAfterQueue = "OK";
};

// Two capture classes (CPF/CNPJ, date, list, confirmation and document-type fields, check items) and a
// class without images; two value lists; two sources, two types and their links; two users; one location.
CaptureData DemoCaptureData();

// The password digest the stations keep: MD5 of the text, 32 upper-case hexadecimal digits.
std::string Md5UpperHex(const std::string& text);
