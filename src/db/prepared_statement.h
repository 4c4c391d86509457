// A statement prepared once and run many times with new parameters: the report writers run
// the same few statements for every call record, so preparing them each time would cost more
// than the writes themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "db/database.h"

namespace mox {

struct PreparedImpl;

struct PreparedStatement {
    PreparedStatement();
    ~PreparedStatement();
    PreparedStatement(PreparedStatement&&) noexcept;
    PreparedStatement& operator=(PreparedStatement&&) noexcept;
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;

    std::unique_ptr<PreparedImpl> impl;
};

// Prepares SQL text that returns no rows, with "?" or "?N" parameters. The statement must be
// finalized (destroyed or reset with FinalizeStatement) before its database is closed.
DbStatus PrepareStatement(Database& db, std::string_view sql, PreparedStatement& out);
void FinalizeStatement(PreparedStatement& statement);
bool IsPrepared(const PreparedStatement& statement);

// Parameters are numbered from 1. A text is copied by SQLite.
void BindNull(PreparedStatement& statement, int index);
void BindInt(PreparedStatement& statement, int index, int64_t value);
void BindDouble(PreparedStatement& statement, int index, double value);
void BindText(PreparedStatement& statement, int index, std::string_view value);
// The text is not copied: it must stay as it is until RunStatement has returned.
void BindTextInPlace(PreparedStatement& statement, int index, std::string_view value);
// Binds values[0..count) to the parameters from `first` on; with `zeroAsNull` a value of 0 is
// bound as null. One call for the many figures of a report row.
void BindInts(PreparedStatement& statement, int first, const int32_t* values, size_t count, bool zeroAsNull = false);

// Runs the statement with the parameters bound since the last run, then clears them. `changes`
// receives the rows changed.
DbStatus RunStatement(PreparedStatement& statement, int64_t* changes = nullptr);

}  // namespace mox
