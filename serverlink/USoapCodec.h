#pragma once
// Document/literal values on the wire: scalars, arrays and records, read and written through pugixml so that
// every text is escaped by the library. Header-only: the loopback test server writes its replies with it.
#include <pugixml.hpp>

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// The kinds of failure a caller may need to tell apart.
enum class SoapErrorKind {
    Connection, // no connection, proxy refusal, time-out, connection dropped
    Http,       // an HTTP error status without a SOAP fault
    Fault,      // a SOAP fault: the message is its faultstring
    Xml         // a reply that is not well-formed XML or not the expected envelope
};

class SoapError : public std::runtime_error {
  public:
    SoapError(SoapErrorKind kind, const std::string& message, long httpStatus = 0)
        : std::runtime_error(message), kind_(kind), httpStatus_(httpStatus) {}
    SoapErrorKind Kind() const { return kind_; }
    long HttpStatus() const { return httpStatus_; }

  private:
    SoapErrorKind kind_;
    long httpStatus_;
};

namespace soap {

inline constexpr const char* kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* kInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// The element names that the contract leaves to the server's own description. A server that names them
// otherwise needs a change here and nowhere else.
struct WireNames {
    std::string_view responseSuffix;                              // <Operation><suffix> wraps the reply
    std::string_view resultSuffix;                                // <Operation><suffix> holds the result value
    std::pair<std::string_view, std::string_view> arrayItems[19]; // array type -> item element
};

inline constexpr WireNames kWireNames{"Response",
                                      "Result",
                                      {{"ArrayOfString", "string"},
                                       {"ArrayOfLong", "long"},
                                       {"ArrayOfZRBatchIndex", "ZRBatchIndex"},
                                       {"ArrayOfZRWSCheckItem", "ZRWSCheckItem"},
                                       {"ArrayOfZRWSDocType", "ZRWSDocType"},
                                       {"ArrayOfZRWSIndex", "ZRWSIndex"},
                                       {"ArrayOfZRWSIndex26", "ZRWSIndex26"},
                                       {"ArrayOfZRWSClass24", "ZRWSClass24"},
                                       {"ArrayOfZRWSClass26", "ZRWSClass26"},
                                       {"ArrayOfZRWSClass27", "ZRWSClass27"},
                                       {"ArrayOfZRWSClass28", "ZRWSClass28"},
                                       {"ArrayOfZRWSSource", "ZRWSSource"},
                                       {"ArrayOfZRWSSourceClassType", "ZRWSSourceClassType"},
                                       {"ArrayOfZRWSType", "ZRWSType"},
                                       {"ArrayOfZRWSListBoxItem", "ZRWSListBoxItem"},
                                       {"ArrayOfZRWSListBox", "ZRWSListBox"},
                                       {"ArrayOfZRWSCapLocation", "ZRWSCapLocation"},
                                       {"ArrayOfZRWSSourceUser", "ZRWSSourceUser"},
                                       {"ArrayOfZRWSBatchStatus", "ZRWSBatchStatus"}}};

inline std::string ResponseName(std::string_view operation) {
    return std::string(operation) + std::string(kWireNames.responseSuffix);
}
inline std::string ResultName(std::string_view operation) {
    return std::string(operation) + std::string(kWireNames.resultSuffix);
}
inline std::string ArrayItemName(std::string_view arrayType) {
    for (const auto& [type, item] : kWireNames.arrayItems) {
        if (type == arrayType)
            return std::string(item);
    }
    throw std::logic_error("Tipo de array sem nome de item: " + std::string(arrayType));
}

// One field of a record: its element name and the member that holds it.
template <class C, class M> struct Field {
    const char* name;
    M C::*member;
};

template <class C, class M> constexpr Field<C, M> F(const char* name, M C::*member) {
    return {name, member};
}

// A record lists its fields, in serialization order, in a static Layout() and names its XML type.
template <class T>
concept Record = requires {
    T::Layout();
    { T::XmlType } -> std::convertible_to<const char*>;
};

template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};

template <class T> std::string ArrayTypeOf() {
    if constexpr (std::is_same_v<T, std::string>)
        return "ArrayOfString";
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return "ArrayOfLong";
    else
        return std::string("ArrayOf") + T::XmlType;
}

// The part of a qualified name after its prefix.
inline std::string_view LocalName(pugi::xml_node node) {
    std::string_view name = node.name();
    auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace the element's prefix (or the default namespace) is bound to; "" when none is.
inline std::string NamespaceOf(pugi::xml_node node) {
    const std::string_view name = node.name();
    const auto colon = name.find(':');
    const std::string attribute =
        colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
    for (auto n = node; n; n = n.parent()) {
        if (auto a = n.attribute(attribute.c_str()))
            return a.value();
    }
    return {};
}

inline bool IsNil(pugi::xml_node node) {
    for (auto a = node.first_attribute(); a; a = a.next_attribute()) {
        std::string_view name = a.name();
        auto colon = name.find(':');
        if (colon != std::string_view::npos && name.substr(colon + 1) == "nil") {
            std::string_view v = a.value();
            return v == "true" || v == "1";
        }
    }
    return false;
}

// The first child element with that local name; a nil element counts as absent.
inline pugi::xml_node Child(pugi::xml_node parent, std::string_view localName) {
    for (auto c : parent.children()) {
        if (c.type() == pugi::node_element && LocalName(c) == localName)
            return IsNil(c) ? pugi::xml_node() : c;
    }
    return {};
}

inline pugi::xml_node FirstElement(pugi::xml_node parent) {
    for (auto c : parent.children()) {
        if (c.type() == pugi::node_element)
            return c;
    }
    return {};
}

inline bool IsCharacterData(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// All character data of the element, CDATA sections included. A document parsed with parse_embed_pcdata holds
// the element's first piece of character data as the element's own value.
inline std::string TextOf(pugi::xml_node node) {
    std::string text = node.value();
    for (auto c : node.children()) {
        if (IsCharacterData(c))
            text += c.value();
    }
    return text;
}

// The same without a copy when the element holds one piece of character data or none, as nearly every value
// does; otherwise the pieces are joined in storage.
inline std::string_view TextView(pugi::xml_node node, std::string& storage) {
    const auto first = node.first_child();
    if (!first)
        return node.value();
    if (!*node.value() && IsCharacterData(first) && !first.next_sibling())
        return first.value();
    storage = TextOf(node);
    return storage;
}

// Write: each value becomes one child element of parent named name.
inline void Write(pugi::xml_node parent, const char* name, const std::string& value) {
    parent.append_child(name).text().set(value.c_str());
}
inline void Write(pugi::xml_node parent, const char* name, std::int32_t value) {
    parent.append_child(name).text().set(std::to_string(value).c_str());
}
inline void Write(pugi::xml_node parent, const char* name, std::int64_t value) {
    parent.append_child(name).text().set(std::to_string(value).c_str());
}
inline void Write(pugi::xml_node parent, const char* name, bool value) {
    parent.append_child(name).text().set(value ? "true" : "false");
}
// A string literal would otherwise bind to the Boolean form.
void Write(pugi::xml_node parent, const char* name, const char* value) = delete;
template <Record T> void Write(pugi::xml_node parent, const char* name, const T& record);
template <class T> void Write(pugi::xml_node parent, const char* name, const std::vector<T>& items) {
    auto array = parent.append_child(name);
    const std::string item = ArrayItemName(ArrayTypeOf<T>());
    for (const auto& value : items)
        Write(array, item.c_str(), value);
}
template <Record T> void Write(pugi::xml_node parent, const char* name, const T& record) {
    auto node = parent.append_child(name);
    std::apply([&](const auto&... field) { (Write(node, field.name, record.*(field.member)), ...); }, T::Layout());
}

[[noreturn]] inline void BadValue(pugi::xml_node node, const std::string& text) {
    throw SoapError(SoapErrorKind::Xml, "Valor inválido em <" + std::string(LocalName(node)) + ">: \"" + text + "\"");
}

inline bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline std::string_view TrimXmlSpace(std::string_view s) {
    while (!s.empty() && IsXmlSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsXmlSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

template <class I> I ParseInteger(pugi::xml_node node) {
    std::string storage;
    const std::string_view text = TextView(node, storage);
    std::string_view t = TrimXmlSpace(text);
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    I value{};
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        BadValue(node, std::string(text));
    return value;
}

// Read: an absent element leaves the value as it was (the caller starts from the default).
inline void Read(pugi::xml_node node, std::string& value) {
    if (!node)
        return;
    std::string storage;
    const std::string_view text = TextView(node, storage);
    value.assign(text.data(), text.size());
}
inline void Read(pugi::xml_node node, std::int32_t& value) {
    if (node)
        value = ParseInteger<std::int32_t>(node);
}
inline void Read(pugi::xml_node node, std::int64_t& value) {
    if (node)
        value = ParseInteger<std::int64_t>(node);
}
inline void Read(pugi::xml_node node, bool& value) {
    if (!node)
        return;
    std::string storage;
    const std::string_view text = TextView(node, storage);
    std::string_view t = TrimXmlSpace(text);
    if (t == "true" || t == "1")
        value = true;
    else if (t == "false" || t == "0")
        value = false;
    else
        BadValue(node, std::string(text));
}
template <Record T> void Read(pugi::xml_node node, T& record);
// Items are the child elements of the array; one of another name means the names table does not match
// the server, which must not pass for an empty list.
template <class T> void Read(pugi::xml_node node, std::vector<T>& items) {
    items.clear();
    if (!node)
        return;
    const std::string item = ArrayItemName(ArrayTypeOf<T>());
    size_t elementos = 0;
    for (auto c : node.children())
        elementos += c.type() == pugi::node_element;
    items.reserve(elementos);
    for (auto c : node.children()) {
        if (c.type() != pugi::node_element)
            continue;
        if (LocalName(c) != item) {
            throw SoapError(SoapErrorKind::Xml, "Elemento inesperado <" + std::string(LocalName(c)) + "> em <" +
                                                    std::string(LocalName(node)) + ">");
        }
        T& value = items.emplace_back();
        if (!IsNil(c))
            Read(c, value);
    }
}
// Reads into the field at position index of the layout.
template <class T, class Layout, std::size_t... I>
void ReadField(pugi::xml_node node, T& record, const Layout& layout, std::size_t index, std::index_sequence<I...>) {
    ((index == I ? Read(node, record.*(std::get<I>(layout).member)) : void()), ...);
}

// One pass over the record's children, each field taking the first element of its name (a nil one counts as
// absent, as with Child). Fields usually come in layout order, so the search starts after the last match.
template <Record T> void Read(pugi::xml_node node, T& record) {
    if (!node)
        return;
    const auto layout = T::Layout();
    constexpr std::size_t n = std::tuple_size_v<decltype(layout)>;
    const std::array<std::string_view, n> names =
        std::apply([](const auto&... field) { return std::array<std::string_view, n>{field.name...}; }, layout);
    std::array<bool, n> lido{};
    std::size_t proximo = 0;
    for (auto c : node.children()) {
        if (c.type() != pugi::node_element)
            continue;
        const std::string_view nome = LocalName(c);
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = (proximo + k) % n;
            if (lido[i] || names[i] != nome)
                continue;
            lido[i] = true;
            proximo = i + 1;
            if (!IsNil(c))
                ReadField(c, record, layout, i, std::make_index_sequence<n>());
            break;
        }
    }
}

} // namespace soap
