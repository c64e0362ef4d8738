// SQL on SQLite: the catalog of databases (one SQLite schema each, in memory or in a file) and
// each session's own SQLite connection, with the current database as its main schema and the
// others attached under their names.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "replies.h"
#include "server_errors.h"
#include "type_mapping.h"

namespace testd {

class Session;

class Catalog {
 public:
  explicit Catalog(const std::string& test_db_file);
  ~Catalog();
  bool has_database(const std::string& name);
  bool create_database(const std::string& name);  // false when it exists
  bool drop_database(const std::string& name);    // false when it does not exist
  std::vector<std::string> databases();
  std::string uri(const std::string& name);

 private:
  struct Entry {
    std::string uri;
    sqlite3* keeper = nullptr;  // keeps an in-memory database alive while no session uses it
  };
  std::mutex mu_;
  std::map<std::string, Entry> dbs_;
  unsigned serial_ = 0;
};

using TextRow = std::vector<std::optional<std::string>>;

struct Outcome {
  enum Kind { done, result_set, failed } kind = done;
  OkInfo ok_info;
  ServerError error{0, "", ""};
  std::vector<ColumnDef> columns;
  std::vector<TextRow> rows;
  static Outcome failure(ServerError e) {
    Outcome o;
    o.kind = failed;
    o.error = std::move(e);
    return o;
  }
};

// What the binary protocol needs of a result column.
struct ColumnShape {
  ColumnDef def;
  TypeInfo type;
};

class SqlSession {
 public:
  SqlSession(Catalog& catalog, Session& session);
  ~SqlSession();
  SqlSession(const SqlSession&) = delete;
  SqlSession& operator=(const SqlSession&) = delete;

  // Reopens the connection with `name` as the main schema ("" for a private scratch schema).
  bool use_database(const std::string& name);
  void attach(const std::string& name);
  bool in_transaction() const;
  sqlite3* handle() { return db_; }

  // Runs one statement (already split and rewritten) and collects its reply.
  Outcome execute(const std::string& sql);
  // Runs a statement for its side effects; returns an error outcome or an OK one.
  Outcome exec_simple(const std::string& sql);

  // The columns of a table of the current database, with defaults, for field listings.
  std::optional<std::vector<ColumnDef>> table_columns(const std::string& table,
                                                      const std::string& pattern);
  std::vector<std::string> tables();

  // Metadata of the columns of a prepared SQLite statement (values of the first row may refine it).
  std::vector<ColumnShape> column_shapes(sqlite3_stmt* stmt,
                                         const std::vector<std::vector<StoredValue>>* rows);
  ServerError map_error(const std::string& sql, int offset_hint = -1);
  // Sets affected rows, insert id and info after a statement that changed rows.
  void fill_ok(OkInfo& ok, int64_t changes, const std::string& verb);
  void before_statement(const std::string& first_word);

  std::map<std::string, std::optional<std::string>> user_vars;
  int64_t last_insert_id = 0;
  int64_t last_changes = 0;
  std::string last_insert_table;
  std::string last_insert_schema;

 private:
  bool table_has_rowid_alias(const std::string& schema, const std::string& table);
  void register_functions();

  Catalog& catalog_;
  Session& session_;
  sqlite3* db_ = nullptr;
  std::vector<std::string> attached_;
};

StoredValue read_value(sqlite3_stmt* stmt, int col);

}  // namespace testd
