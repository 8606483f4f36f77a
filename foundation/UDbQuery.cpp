/*
 * Runs one SQL statement for a Query. Add collects the text. Each Bind goes through Slot, which
 * prepares the statement (reusing one the connection kept for the same text) and stores the value
 * in values_ under its folded parameter name. Open and ExecSQL bind every position with BindAll,
 * step the statement and reset it through Release. Open copies the rows into rows_, or leaves a
 * unidirectional statement running for Next to step. reiniciado_ and stepping_ record whether the
 * statement is reset or mid-result.
 */
#include "foundation/UDbConexao.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace dbinterno;
using Value = Query::Value;

namespace {

Value ReadColumn(sqlite3_stmt* stmt, int i) {
    Value v;
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        v.kind = Value::Integer;
        v.i = sqlite3_column_int64(stmt, i);
        break;
    case SQLITE_FLOAT:
        v.kind = Value::Real;
        v.d = sqlite3_column_double(stmt, i);
        break;
    case SQLITE_NULL:
        break;
    default: {
        v.kind = Value::Text;
        const auto* text = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        // Text and blobs both become Text with the length sqlite3_column_bytes reports, so
        // embedded zero bytes are kept; a null pointer for an empty value reads as "".
        v.s.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
    }
    }
    return v;
}

// Text is bound in place: the value stays in the query until the statement is reset and bound anew.
void BindValue(sqlite3_stmt* stmt, int index, const Value& v) {
    switch (v.kind) {
    case Value::Null:
        sqlite3_bind_null(stmt, index);
        break;
    case Value::Integer:
        sqlite3_bind_int64(stmt, index, v.i);
        break;
    case Value::Real:
        sqlite3_bind_double(stmt, index, v.d);
        break;
    case Value::Text:
        sqlite3_bind_text(stmt, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
        break;
    }
}

// Parameter name without its ":", "@" or "$", folded.
std::string ParamKey(const char* raw) {
    // A nameless "?" parameter has a null name and gets an empty key, which BindAll later rejects.
    return Folded(raw && *raw ? std::string(raw + 1) : std::string());
}

} // namespace

Query::Query(Database& database) : banco_(database) {}

Query::~Query() {
    Finalize();
}

void Query::Finalize() {
    stepping_ = false;
    firstPending_ = false;
    // The prepared statement goes back to its connection's store under its text, for the next
    // Query with the same SQL. params_ and ordemBinds_ describe that statement and go with it,
    // while values_ stays and is linked to the next statement by name.
    if (stmt_ && conn_)
        conn_->KeepStatement(sql_, stmt_);
    else
        sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    params_.clear();
    ordemBinds_.clear();
    bindDaRodada_ = 0;
    conn_.reset();
}

void Query::Add(const std::string& line) {
    Finalize();
    if (!sql_.empty())
        sql_ += "\n";
    sql_ += line;
}

void Query::Clear() {
    Finalize();
    sql_.clear();
    values_.clear();
    columns_.clear();
    rows_.clear();
    current_ = -1;
}

void Query::Prepare() {
    if (stmt_)
        return;
    auto conn = banco_.Connection();
    stmt_ = conn->TakeStatement(sql_);
    if (!stmt_)
        stmt_ = NewStatement(*conn);
    // A statement fresh from prepare or from the store counts as reset, so the first BindAll does
    // not reset it again.
    reiniciado_ = true;
    conn_ = std::move(conn);
    // Each position's key is resolved once per statement, not on every bind and execute.
    const int n = sqlite3_bind_parameter_count(stmt_);
    params_.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Parametro& p = params_[static_cast<size_t>(i)];
        p.key = ParamKey(sqlite3_bind_parameter_name(stmt_, i + 1));
        // Values bound before the statement was prepared anew, for instance before an Add, carry
        // over to positions with the same folded name.
        const auto it = std::find_if(values_.begin(), values_.end(), [&](const auto& v) { return v.first == p.key; });
        p.valor = it == values_.end() ? -1 : static_cast<int>(it - values_.begin());
    }
}

sqlite3_stmt* Query::NewStatement(const DbConnection& conn) const {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(conn.handle, sql_.c_str(), static_cast<int>(sql_.size()), &stmt, &tail);
    if (rc != SQLITE_OK)
        conn.Fail(rc);
    // A text holding only blanks or comments prepares to no statement without an error.
    if (!stmt)
        throw DbError("comando SQL vazio");
    // One statement per query: what follows it may only be blanks, ";" and comments.
    sqlite3_stmt* extra = nullptr;
    rc = sqlite3_prepare_v2(conn.handle, tail, -1, &extra, nullptr);
    sqlite3_finalize(extra);
    // For example "select 1; select 2" yields a second statement and is refused, while "select 1;
    // -- end" is accepted.
    if (rc != SQLITE_OK || extra) {
        sqlite3_finalize(stmt);
        throw DbError("mais de um comando SQL em uma consulta: " + sql_);
    }
    return stmt;
}

Value& Query::Slot(std::string_view name) {
    // The running statement reads the values in place.
    if (stepping_)
        Close();
    Prepare();
    // chamada is the index of this Bind since the last run; BindAll sets the counter back to 0.
    const size_t chamada = bindDaRodada_++;
    if (chamada < ordemBinds_.size() && ordemBinds_[chamada].nome == name)
        return values_[static_cast<size_t>(params_[ordemBinds_[chamada].posicao].valor)].second;
    // Values are usually bound in the order of their positions: the search starts after the last one found.
    const size_t n = params_.size();
    size_t k = 0;
    // Example: with positions :A, :B, :A, binding A finds position 0 and B's search then starts at
    // 1; the third position shares A's value. With no parameters n is 0 and every Bind throws.
    while (k < n && !SameName(params_[(proximo_ + k) % n].key, name))
        ++k;
    if (k == n)
        throw DbError("parâmetro não encontrado: " + std::string(name));
    const size_t posicao = (proximo_ + k) % n;
    proximo_ = posicao + 1;
    if (chamada < ordemBinds_.size())
        ordemBinds_[chamada] = {posicao, std::string(name)};
    else if (chamada == ordemBinds_.size() && chamada < 2 * n)
        ordemBinds_.push_back({posicao, std::string(name)});
    const auto it = params_.begin() + static_cast<std::ptrdiff_t>(posicao);
    if (it->valor < 0) {
        // Positions whose names differ only in letter case share one value.
        const int novo = static_cast<int>(values_.size());
        values_.emplace_back(it->key, Value{});
        for (Parametro& p : params_)
            if (p.key == it->key)
                p.valor = novo;
    }
    // The reference lives until the next value is added to values_, which can move every element;
    // each Bind writes through it at once.
    return values_[static_cast<size_t>(it->valor)].second;
}

void Query::BindInteger(std::string_view name, int64_t value) {
    Value& v = Slot(name);
    v.kind = Value::Integer;
    v.i = value;
}

void Query::Bind(std::string_view name, double value) {
    Value& v = Slot(name);
    v.kind = Value::Real;
    v.d = value;
}

void Query::Bind(std::string_view name, const std::string& value) {
    Value& v = Slot(name);
    v.kind = Value::Text;
    v.s.assign(value);
}

void Query::Bind(std::string_view name, const char* value) {
    if (!value)
        return Bind(name, nullptr);
    Value& v = Slot(name);
    v.kind = Value::Text;
    v.s.assign(value);
}

void Query::Bind(std::string_view name, std::nullptr_t) {
    Slot(name).kind = Value::Null;
}

void Query::Bind(std::string_view name, DbDate value) {
    // Dates and times are bound as the same text that Date, Time and DateTime parse back.
    Bind(name, DbDateText(value));
}

void Query::Bind(std::string_view name, DbTime value) {
    Bind(name, DbTimeText(value));
}

void Query::Bind(std::string_view name, DbDateTime value) {
    Bind(name, DbDateTimeText(value));
}

void Query::BindAll() {
    bindDaRodada_ = 0;
    if (!reiniciado_)
        sqlite3_reset(stmt_);
    reiniciado_ = false;
    for (size_t i = 0; i < params_.size(); ++i) {
        const Parametro& p = params_[i];
        if (p.key.empty() || p.valor < 0) {
            // Bindings are cleared before throwing so that the statement, which may return to the
            // connection's store, keeps no pointer into values_.
            sqlite3_clear_bindings(stmt_);
            if (p.key.empty())
                throw DbError("parâmetro sem nome em: " + sql_);
            throw DbError(std::string("parâmetro sem valor: ") +
                          (sqlite3_bind_parameter_name(stmt_, static_cast<int>(i) + 1) + 1));
        }
        BindValue(stmt_, static_cast<int>(i) + 1, values_[static_cast<size_t>(p.valor)].second);
    }
}

// The bound texts point into values_, which a later Bind may move: they are never read after a run, as every
// run binds every position anew, and a kept statement is cleared of them.
void Query::Release() {
    sqlite3_reset(stmt_);
    reiniciado_ = true;
}

void Query::SetUniDirectional(bool uniDirectional) {
    Close();
    uniDirectional_ = uniDirectional;
}

bool Query::StepRow() {
    const int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // The message and the primary code (the low byte of the extended code) are taken before
        // the reset. Close discards the rows already read, so a failed run leaves no partial
        // result.
        const DbError error(sqlite3_errmsg(conn_->handle), rc & 0xff);
        Close();
        Release();
        throw error;
    }
    if (rc == SQLITE_DONE)
        return false;
    const int n = sqlite3_column_count(stmt_);
    std::vector<Value> row;
    row.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        row.push_back(ReadColumn(stmt_, i));
    if (uniDirectional_)
        rows_.clear();
    rows_.push_back(std::move(row));
    return true;
}

void Query::Open() {
    Close();
    Prepare();
    BindAll();
    columns_.clear();
    bool row = StepRow();
    // Read after the first step: a statement kept from before a change of the schema is prepared anew there.
    const int n = sqlite3_column_count(stmt_);
    for (int i = 0; i < n; ++i)
        columns_.push_back(sqlite3_column_name(stmt_, i));
    // A unidirectional result with rows is left mid-run, its first row held for Next; an empty one
    // is reset at once like any other.
    if (uniDirectional_ && row) {
        stepping_ = true;
        firstPending_ = true;
        return;
    }
    while (row)
        row = StepRow();
    Release();
}

bool Query::Next() {
    if (uniDirectional_) {
        if (firstPending_) {
            firstPending_ = false;
            current_ = 0;
            return true;
        }
        if (stepping_ && StepRow())
            return true;
        // After the last row the statement is reset and the row dropped; later calls keep
        // returning false.
        Close();
        return false;
    }
    if (current_ + 1 < static_cast<std::ptrdiff_t>(rows_.size())) {
        ++current_;
        return true;
    }
    // current_ stays past the last row, so Field throws until the query is opened again.
    current_ = static_cast<std::ptrdiff_t>(rows_.size());
    return false;
}

void Query::Close() {
    // Only a statement left mid-result needs a reset, since Open and ExecSQL leave theirs reset.
    // The statement stays prepared for a rerun.
    if (stepping_)
        Release();
    stepping_ = false;
    firstPending_ = false;
    rows_.clear();
    current_ = -1;
}

int Query::RecordCount() const {
    if (uniDirectional_)
        throw DbError("consulta unidirecional sem contagem de registros: " + sql_);
    return static_cast<int>(rows_.size());
}

int Query::ExecSQL() {
    if (stepping_)
        Close();
    Prepare();
    BindAll();
    sqlite3* h = conn_->handle;
    const auto before = sqlite3_total_changes64(h);
    int rc;
    // Rows are stepped through and discarded, so a statement that returns rows still runs to its
    // end.
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        const DbError error(sqlite3_errmsg(h), rc & 0xff);
        Release();
        throw error;
    }
    Release();
    // sqlite3_changes reports the last INSERT, UPDATE or DELETE on the connection even when this
    // statement changed nothing. Comparing total changes before and after makes, say, a CREATE
    // TABLE after a 5-row UPDATE return 0 instead of 5.
    return sqlite3_total_changes64(h) == before ? 0 : sqlite3_changes(h);
}

const Value& Query::Field(const std::string& field) const {
    if (current_ < 0 || current_ >= static_cast<std::ptrdiff_t>(rows_.size()))
        throw DbError("nenhum registro corrente ao ler o campo " + field);
    for (size_t i = 0; i < columns_.size(); ++i)
        if (SameName(columns_[i], field))
            return rows_[static_cast<size_t>(current_)][i];
    throw DbError("campo não encontrado: " + field);
}

bool Query::IsNull(const std::string& field) const {
    return Field(field).kind == Value::Null;
}

int64_t Query::Int64(const std::string& field) const {
    const Value& v = Field(field);
    switch (v.kind) {
    case Value::Null:
        return 0;
    case Value::Integer:
        return v.i;
    case Value::Real:
        // A real is rounded half away from zero: 2.5 reads as 3.
        return std::llround(v.d);
    case Value::Text:
        break;
    }
    const std::string text = Trimmed(v.s);
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    // The trimmed text must be a whole integer within long long: " 42 " reads 42, while "4.2" or
    // "12abc" throw.
    if (text.empty() || *end != '\0' || errno != 0)
        throw DbError("o campo " + field + " não contém um número inteiro: '" + v.s + "'");
    return n;
}

int Query::Int(const std::string& field) const {
    const int64_t n = Int64(field);
    if (n < INT_MIN || n > INT_MAX)
        throw DbError("o valor do campo " + field + " excede um inteiro de 32 bits");
    return static_cast<int>(n);
}

double Query::Double(const std::string& field) const {
    const Value& v = Field(field);
    switch (v.kind) {
    case Value::Null:
        return 0;
    case Value::Integer:
        return static_cast<double>(v.i);
    case Value::Real:
        return v.d;
    case Value::Text:
        break;
    }
    const std::string text = Trimmed(v.s);
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0')
        throw DbError("o campo " + field + " não contém um número: '" + v.s + "'");
    return d;
}

std::string Query::Text(const std::string& field) const {
    const Value& v = Field(field);
    switch (v.kind) {
    case Value::Null:
        return "";
    case Value::Integer:
        return std::to_string(v.i);
    case Value::Real: {
        char buf[40];
        // %.15g prints up to 15 significant digits, so 0.1 reads "0.1" instead of its full binary
        // expansion.
        std::snprintf(buf, sizeof buf, "%.15g", v.d);
        return buf;
    }
    case Value::Text:
        break;
    }
    return v.s;
}

DbDate Query::Date(const std::string& field) const {
    const Value& v = Field(field);
    if (v.kind == Value::Null)
        return DbDate{};
    DbDate date;
    // Only text holds a date, and only its first ten characters are read, so "2024-05-01 10:00:00"
    // reads as 2024-05-01.
    if (v.kind != Value::Text || !ParseDbDate(v.s, date))
        throw DbError("o campo " + field + " não contém uma data: '" + Text(field) + "'");
    return date;
}

DbTime Query::Time(const std::string& field) const {
    const Value& v = Field(field);
    if (v.kind == Value::Null)
        return DbTime{};
    DbDate date;
    // A value that begins with a valid date has its time read after position 11, and a bare date
    // reads as midnight. Otherwise the whole text must be a time: "2024-05-01 08:15:00" and
    // "08:15" both give 08:15:00.
    const bool withDate = v.kind == Value::Text && ParseDbDate(v.s, date);
    const std::string text = withDate ? DbTimePart(v.s) : v.s;
    DbTime time;
    if (withDate && text.empty())
        return DbTime{};
    if (v.kind != Value::Text || !ParseDbTime(text, time))
        throw DbError("o campo " + field + " não contém uma hora: '" + Text(field) + "'");
    return time;
}

DbDateTime Query::DateTime(const std::string& field) const {
    const Value& v = Field(field);
    if (v.kind == Value::Null)
        return DbDateTime{};
    DbDate date;
    DbTime time;
    const std::string rest = v.kind == Value::Text ? DbTimePart(v.s) : std::string();
    // v.s[10] is read only when rest is non-empty, which means the text is longer than eleven
    // characters; "2024-05-01T08:15:00.5" gives 08:15:00 on that day.
    const bool ok = v.kind == Value::Text && ParseDbDate(v.s, date) &&
                    (rest.empty() || ((v.s[10] == ' ' || v.s[10] == 'T') && ParseDbTime(rest, time)));
    if (!ok)
        throw DbError("o campo " + field + " não contém data e hora: '" + Text(field) + "'");
    return std::chrono::local_days{date} + time.to_duration();
}
