/*
 * Wraps SQLite's C API so that each handle is released by a destructor and each failing result
 * code becomes an Error carrying the file's path and SQLite's message. A Database opens the
 * connection and hands out Statements from prepare. Each Statement keeps a pointer back to its
 * Database and reports its failures through Database::failure. A Statement is bound with bind,
 * stepped with step or run, read by column while a row is current, and reset to be used again. A
 * Transaction begins on construction and rolls back in its destructor unless commit succeeded
 * first.
 */
#include "history/sqlite.hpp"

#include <sqlite3.h>

#include <utility>

namespace history::sql {

Database::Database(const std::string& path, int flags) : path_(path) {
    const int opened = sqlite3_open_v2(path.c_str(), &handle_, flags, nullptr);
    if (opened != SQLITE_OK) {
        // The message is taken before the handle is closed, while sqlite3_errmsg can still
        // describe this failure.
        const std::string why = failure(opened, "cannot open").what();
        sqlite3_close(handle_);  // a handle is made even when opening fails
        throw Error(opened, why);
    }
}

Database::~Database() { sqlite3_close(handle_); }

// With a connection, sqlite3_errmsg gives its latest failure's text; without one, sqlite3_errstr
// gives the generic text for the code. For example, path "fleet.db" with what "cannot open" yields
// "fleet.db: cannot open (" followed by SQLite's words and ")".
Error Database::failure(int code, std::string_view what) const {
    const char* why = handle_ != nullptr ? sqlite3_errmsg(handle_) : sqlite3_errstr(code);
    return {code, path_ + ": " + std::string(what) + " (" + why + ")"};
}

void Database::execute(const char* sql) {
    // No callback is passed, so any rows the text yields are dropped.
    const int done = sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr);
    if (done != SQLITE_OK) {
        throw failure(done, "cannot read or write the history");
    }
}

void Database::rollback() noexcept {
    // Fails only where SQLite has rolled the transaction back itself already.
    static_cast<void>(sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr));
}

Statement Database::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    // The length is passed, so the view need not be NUL-terminated; only its first statement is
    // prepared.
    const int prepared = sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (prepared != SQLITE_OK) {
        throw failure(prepared, "cannot read or write the history");
    }
    // The Statement now owns the handle and finalises it.
    return {*this, statement};
}

Statement::Statement(Statement&& other) noexcept
    : database_(other.database_), statement_(std::exchange(other.statement_, nullptr)) {}

Statement::~Statement() { sqlite3_finalize(statement_); }

bool Statement::step() {
    const int stepped = sqlite3_step(statement_);
    if (stepped == SQLITE_ROW) {
        return true;
    }
    if (stepped == SQLITE_DONE) {
        return false;
    }
    // Any other result, such as SQLITE_BUSY or a constraint failure, becomes an Error from the
    // owning Database.
    throw database_->failure(stepped, "cannot read or write the history");
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    // Its result is the last step's, which has been reported already.
    static_cast<void>(sqlite3_reset(statement_));
}

// Columns count from 0, whereas bind's parameters count from 1.
std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

double Statement::real(int column) const { return sqlite3_column_double(statement_, column); }

std::string Statement::text(int column) const {
    // The pointer first, then the size: the size is of the text the pointer points to.
    const auto* bytes = sqlite3_column_blob(statement_, column);
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
    // A NULL column gives a null pointer and reads as empty text; isNull tells the two apart.
    return bytes == nullptr ? std::string() : std::string(static_cast<const char*>(bytes), size);
}

bool Statement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

void Statement::bindOne(int index, std::int64_t value) {
    if (const int bound = sqlite3_bind_int64(statement_, index, value); bound != SQLITE_OK) {
        throw database_->failure(bound, "cannot bind a value");
    }
}

void Statement::bindOne(int index, double value) {
    if (const int bound = sqlite3_bind_double(statement_, index, value); bound != SQLITE_OK) {
        throw database_->failure(bound, "cannot bind a value");
    }
}

void Statement::bindOne(int index, std::string_view value) {
    // Bound as text of its length, so that a NUL inside stays; SQLite copies it.
    if (const int bound =
            sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        bound != SQLITE_OK) {
        throw database_->failure(bound, "cannot bind a value");
    }
}

void Statement::bindOne(int index, const std::optional<std::int64_t>& value) {
    if (value) {
        bindOne(index, *value);
    } else if (const int bound = sqlite3_bind_null(statement_, index); bound != SQLITE_OK) {
        throw database_->failure(bound, "cannot bind a value");
    }
}

// When BEGIN fails, execute throws before construction completes, so no destructor runs and
// nothing is rolled back.
Transaction::Transaction(Database& database) : database_(database) { database_.execute("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    // Reached without commit, as when an exception unwinds an event, and the event's changes are
    // undone.
    if (open_) {
        database_.rollback();
    }
}

void Transaction::commit() {
    database_.execute("COMMIT");
    // Cleared only after COMMIT succeeds; when it throws, the destructor still rolls back.
    open_ = false;
}

}  // namespace history::sql
