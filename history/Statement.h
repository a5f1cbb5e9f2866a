#pragma once

// What the store's parts share inside the history library: prepared
// statements and the value column lists. Not for use outside history/.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "telemetry/FrameTable.h"

namespace history::detail {

// The value columns ",v0,...,v13" in catalogue order; typed: ", v0 REAL...".
inline std::string ValueColumns(bool typed = false) {
  std::string columns;
  for (int i = 0; i < telemetry::kParameterCount; ++i)
    columns += (typed ? ", v" : ",v") + std::to_string(i) + (typed ? " REAL" : "");
  return columns;
}

// One prepared statement, reset after each use.
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, const std::string& sql) { sqlite3_prepare_v3(db, sql.c_str(), -1, 0, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  void bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void bind(int i, std::string_view v) {
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void bind(int i, const std::optional<double>& v) {
    if (v)
      sqlite3_bind_double(stmt_, i, *v);
    else
      sqlite3_bind_null(stmt_, i);
  }
  int step() { return sqlite3_step(stmt_); }
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::int64_t int64(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::optional<double> value(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_double(stmt_, column);
  }
  std::string text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement however the block is left.
struct Reset {
  Statement& s;
  ~Reset() { s.reset(); }
};

// Runs SQL without results; on failure sets *error and returns false.
bool Exec(sqlite3* db, const char* sql, std::string* error);

}  // namespace history::detail
