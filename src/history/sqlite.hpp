// A thin owner of SQLite's C handles: a database connection, prepared
// statements and transactions that close, finalise and roll back on every path.
// Values always go in through bound parameters; the only SQL text is the
// program's own.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace history::sql {

// A failure SQLite reported; the message names the file and SQLite's words.
class Error : public std::runtime_error {
public:
    Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    // SQLite's primary result code (SQLITE_NOTADB, SQLITE_BUSY, ...).
    [[nodiscard]] int code() const { return code_; }

private:
    int code_;
};

class Statement;

class Database {
public:
    // Opens `path` with sqlite3_open_v2's flags; Error when it cannot.
    Database(const std::string& path, int flags);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database(Database&&) = delete;
    Database& operator=(Database&&) = delete;
    ~Database();

    // Runs statements of the program's own that take no values.
    void execute(const char* sql);
    // Ends the open transaction without its changes; for unwinding, so it never throws.
    void rollback() noexcept;
    [[nodiscard]] Statement prepare(std::string_view sql);
    [[nodiscard]] const std::string& path() const { return path_; }
    // An Error for the result `code`, "PATH: what (SQLite's message)".
    [[nodiscard]] Error failure(int code, std::string_view what) const;

private:
    std::string path_;
    sqlite3* handle_ = nullptr;
};

class Statement {
public:
    Statement(Database& database, sqlite3_stmt* statement) : database_(&database), statement_(statement) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    // Binds the parameters from the first on, in order.
    template <class... Values>
    Statement& bind(const Values&... values) {
        int index = 0;
        (bindOne(++index, values), ...);
        return *this;
    }

    // The next row: true when there is one, false when the statement is done.
    bool step();
    // Steps to the end of a statement that yields no rows.
    void run();
    // Back to the start, to be bound and stepped again.
    void reset();

    [[nodiscard]] std::int64_t integer(int column) const;
    [[nodiscard]] double real(int column) const;
    // The column's bytes as stored, embedded NULs included.
    [[nodiscard]] std::string text(int column) const;
    [[nodiscard]] bool isNull(int column) const;

private:
    void bindOne(int index, std::int64_t value);
    void bindOne(int index, int value) { bindOne(index, std::int64_t{value}); }
    void bindOne(int index, std::uint32_t value) { bindOne(index, std::int64_t{value}); }
    void bindOne(int index, double value);
    void bindOne(int index, std::string_view value);
    void bindOne(int index, const std::string& value) { bindOne(index, std::string_view(value)); }
    void bindOne(int index, const std::optional<std::int64_t>& value);

    Database* database_;
    sqlite3_stmt* statement_;
};

// A write transaction (BEGIN IMMEDIATE, so that a second writer waits at the
// start rather than failing halfway); rolled back unless committed.
class Transaction {
public:
    explicit Transaction(Database& database);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    Transaction(Transaction&&) = delete;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    void commit();

private:
    Database& database_;
    bool open_ = true;
};

}  // namespace history::sql
