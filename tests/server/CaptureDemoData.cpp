/*
 * Builds the data set the loopback capture service answers from, and the password digest it hands
 * out. Md5UpperHex hashes with OpenSSL's EVP MD5 and writes each byte as two upper-case hex
 * digits. Small builders fill the shared index, document, check-item and value-list records. The
 * InClass overloads copy one of those shared records and add the numbering and flags a single
 * class gives it. DemoCaptureData fills the shared vectors first, then builds the three classes by
 * picking records from those vectors by position.
 */
#include "server/CaptureDemoData.h"

#include <openssl/evp.h>

#include <cstdio>

std::string Md5UpperHex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // size receives the digest length, 16 bytes for MD5, so the result has 32 digits.
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < size; ++i) {
        // The buffer holds two digits plus the terminating NUL.
        std::snprintf(pair, sizeof pair, "%02X", digest[i]);
        hex += pair;
    }
    return hex;
}

namespace {

// A listBox of 0 leaves the field without a value list. The demo lists are numbered from 1, and
// fields 4 and 8 use lists 1 and 2.
ZRWSIndex26 Index(std::int32_t id, const char* type, const char* code, const char* name, std::int32_t size,
                  const char* mask, bool required, std::int32_t listBox = 0) {
    ZRWSIndex26 i;
    i.IndexID = id;
    i.IndexDataType = type;
    i.IndexCode = code;
    i.IndexName = name;
    i.IndexSize = size;
    i.IndexFormatMask = mask;
    i.IsRequired = required;
    i.ListBoxID = listBox;
    return i;
}

ZRWSDocType Document(std::int32_t id, const char* code, const char* name) {
    ZRWSDocType d;
    d.ID = id;
    d.Code = code;
    d.Name = name;
    return d;
}

ZRWSCheckItem CheckItem(std::int32_t id, const char* code, const char* name) {
    ZRWSCheckItem c;
    c.ID = id;
    c.Code = code;
    c.Name = name;
    return c;
}

ZRWSListBox List(std::int32_t id, const char* name, std::vector<const char*> items) {
    ZRWSListBox l;
    l.ListBoxID = id;
    l.ListBoxName = name;
    // List items are numbered from 1 in the order given.
    std::int32_t order = 0;
    for (const char* text : items)
        l.ListBoxItems.push_back({++order, text});
    return l;
}

// The class's own copy of a field, numbered in the class's order.
ZRWSIndex26 InClass(ZRWSIndex26 index, std::int32_t order, bool sticky = false) {
    // The record comes in by value, so the shared one in d.Indexes keeps no order or sticky flag.
    index.IndexOrder = order;
    index.IsSticky = sticky;
    return index;
}

// An item is overridable exactly when it is not required, here and for check items.
ZRWSDocType InClass(ZRWSDocType doc, std::int32_t order, bool required) {
    doc.Order = order;
    doc.IsRequired = required;
    doc.IsOverridable = !required;
    return doc;
}

ZRWSCheckItem InClass(ZRWSCheckItem item, std::int32_t order, bool required) {
    item.Order = order;
    item.IsRequired = required;
    item.IsOverridable = !required;
    return item;
}

} // namespace

CaptureData DemoCaptureData() {
    CaptureData d;
    d.Lists = {List(1, "Estado Civil", {"Solteiro(a)", "Casado(a)", "Divorciado(a)", "Viúvo(a)"}),
               List(2, "Tipo de Contrato", {"Prestação de Serviços", "Compra & Venda", "Locação"})};
    d.Indexes = {Index(1, "TX", "CPFCNPJ", "CPF/CNPJ do Cliente", 14, "CPFCNPJ|DUPLDIG", true),
                 Index(2, "TX", "NOME", "Nome do Cliente", 60, "", true),
                 Index(3, "DT", "DATANASC", "Data de Nascimento", 10, "", false),
                 Index(4, "TX", "ESTCIVIL", "Estado Civil", 20, "", false, 1),
                 Index(5, "TX", "TIPODOC", "Tipo de Documento", 3, "DOCTYPE", true),
                 Index(6, "TX", "CNPJ", "CNPJ da Empresa", 14, "CNPJ", true),
                 Index(7, "DT", "DATAASS", "Data da Assinatura", 10, "", true),
                 Index(8, "TX", "TIPOCONTR", "Tipo de Contrato", 30, "", true, 2),
                 Index(9, "NU", "NUMCONTR", "Número do Contrato", 10, "INT", false),
                 Index(10, "TX", "CPF", "CPF do Titular", 11, "CPF", true),
                 Index(11, "TX", "OBS", "Observação", 100, "", false)};
    d.Documents = {Document(1, "RG", "Carteira de Identidade"), Document(2, "CPFD", "Cartão do CPF"),
                   Document(3, "COMPR", "Comprovante de Residência"), Document(4, "CONTR", "Contrato Assinado"),
                   Document(5, "ANEXO", "Anexo")};
    d.CheckItems = {CheckItem(1, "ASSIN", "Assinatura conferida"),
                    CheckItem(2, "ORIG", "Documento original apresentado"), CheckItem(3, "FIRMA", "Firma reconhecida")};

    ZRWSClass28 cadastro;
    cadastro.ClassID = 1;
    cadastro.ClassCode = "CAD";
    cadastro.ClassName = "Cadastro de Cliente";
    cadastro.ClassType = "DC";
    cadastro.IsCapture = true;
    cadastro.HasImageCapture = true;
    cadastro.RequiresPhoto = false;
    cadastro.HasDeliveryProtocol = true;
    cadastro.TypeIndexCode = "";
    // Classes take records by position in d's vectors, so reordering those vectors changes what
    // each class holds. Cadastro gets check items 1–2, documents 1–3 and fields 1–5, with ESTCIVIL
    // sticky.
    cadastro.CheckItems = {InClass(d.CheckItems[0], 1, true), InClass(d.CheckItems[1], 2, false)};
    cadastro.DocTypes = {InClass(d.Documents[0], 1, true), InClass(d.Documents[1], 2, false),
                         InClass(d.Documents[2], 3, true)};
    cadastro.Indices = {InClass(d.Indexes[0], 1), InClass(d.Indexes[1], 2), InClass(d.Indexes[2], 3),
                        InClass(d.Indexes[3], 4, true), InClass(d.Indexes[4], 5)};

    ZRWSClass28 contrato;
    contrato.ClassID = 2;
    contrato.ClassCode = "CONTR";
    contrato.ClassName = "Contrato Empresarial";
    contrato.ClassType = "DC";
    contrato.IsCapture = true;
    contrato.HasImageCapture = true;
    contrato.RequiresPhoto = true;
    contrato.HasDeliveryProtocol = true;
    // The confirmation field NUMCONTR is also one of this class's own fields (d.Indexes[8]).
    contrato.DeliveryProtocolConfirmIndexCode = "NUMCONTR";
    contrato.SourceIndexCode = "ORIGEM";
    contrato.TypeIndexCode = "TIPO";
    contrato.CheckItems = {InClass(d.CheckItems[2], 1, true)};
    contrato.DocTypes = {InClass(d.Documents[3], 1, true)};
    contrato.Indices = {InClass(d.Indexes[5], 1, true), InClass(d.Indexes[6], 2), InClass(d.Indexes[7], 3),
                        InClass(d.Indexes[8], 4)};

    // The class without images: type "ANEXO", one document that is not required, and the two CPF
    // and note fields.
    ZRWSClass28 anexo;
    anexo.ClassID = 3;
    anexo.ClassCode = "DIV";
    anexo.ClassName = "Documentos Diversos";
    anexo.ClassType = "ANEXO";
    anexo.IsCapture = true;
    anexo.HasImageCapture = false;
    anexo.DocTypes = {InClass(d.Documents[4], 1, false)};
    anexo.Indices = {InClass(d.Indexes[9], 1), InClass(d.Indexes[10], 2)};

    d.Classes = {cadastro, contrato, anexo};
    d.Users = {{1, "operador", "senha123"}, {2, "supervisor", "Sup@2024"}};
    d.Sources = {{1, "AG01", "Agência Centro"}, {2, "MALOTE", "Malote Interno"}};
    d.Types = {{1, "NOVO", "Novo Cadastro"}, {2, "ATUAL", "Atualização Cadastral"}};
    d.SourceClassTypes = {{1, 1, 1}, {1, 1, 2}, {1, 2, 1}, {2, 2, 1}, {2, 3, 1}};
    d.Location = {"LOC01", "Agência Centro - São Paulo"};
    // The users' location is also the first entry of the full list, so the wizard's list includes
    // it.
    d.Locations = {d.Location, {"LOC02", "Agência Norte - Recife"}};
    d.LocationMessage = "Bem-vindo à captura da Agência Centro";
    d.LocationMessageURL = "";
    return d;
}
