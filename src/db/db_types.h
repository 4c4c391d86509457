// What the database layer hands across its boundary: result codes with the engine's text,
// column values, column types and table definitions. Nothing here names SQLite.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"

namespace mox {

// Engine error codes. The log lines and the callers know them by these numbers (3022 and
// 3024 above all), so they keep the numbering of the engine the server was designed for.
inline constexpr int kDbOk = 0;
inline constexpr int kDbGeneralError = 3000;
inline constexpr int kDbNoCurrentRecord = 3021;
inline constexpr int kDbDuplicateKey = 3022;
inline constexpr int kDbFileNotFound = 3024;
inline constexpr int kDbDiskFull = 3026;
inline constexpr int kDbReadOnly = 3027;
inline constexpr int kDbResourceExceeded = 3035;
inline constexpr int kDbDiskError = 3043;
inline constexpr int kDbCorrupt = 3049;
inline constexpr int kDbCannotOpen = 3051;
inline constexpr int kDbUnknownName = 3061;       // a column in SQL text that the table lacks
inline constexpr int kDbSyntaxError = 3075;
inline constexpr int kDbTableNotFound = 3078;
inline constexpr int kDbFieldTooSmall = 3163;     // text longer than its column
inline constexpr int kDbAlreadyExists = 3204;
inline constexpr int kDbLocked = 3218;
inline constexpr int kDbNotSupported = 3251;      // operation not offered by this kind of cursor
inline constexpr int kDbItemNotFound = 3265;      // a field name or position the cursor lacks
inline constexpr int kDbFieldRequired = 3314;
inline constexpr int kDbZeroLength = 3315;
inline constexpr int kDbNotADatabase = 3343;
inline constexpr int kDbNumericOverflow = 3349;
inline constexpr int kDbNotOpen = 3420;           // object invalid or no longer set

// The result of every operation: code 0 for success, else an engine code and a description
// (SQLite's own text where SQLite reported the failure).
struct [[nodiscard]] DbStatus {
    int code = kDbOk;
    std::string description;

    bool ok() const { return code == kDbOk; }
    explicit operator bool() const { return ok(); }
    static DbStatus Ok() { return {}; }
    static DbStatus Error(int c, std::string text) { return DbStatus{c, std::move(text)}; }
};

// One column value. Values read from a file are Null, Int, Double or Text as stored (a date
// column reads as its stored text; FieldDate parses it). Date is only for values written.
struct DbValue {
    enum class Kind : uint8_t { Null, Int, Double, Text, Date };

    Kind kind = Kind::Null;
    int64_t i = 0;
    double d = 0.0;       // Double, or the day count of a Date
    std::string s;

    DbValue() = default;
    template <std::integral T>
    DbValue(T v) : kind(Kind::Int), i(static_cast<int64_t>(v)) {}
    DbValue(double v) : kind(Kind::Double), d(v) {}
    DbValue(std::string v) : kind(Kind::Text), s(std::move(v)) {}
    DbValue(std::string_view v) : kind(Kind::Text), s(v) {}
    DbValue(const char* v) : kind(Kind::Text), s(v) {}
    // A date that is not valid is written as null.
    DbValue(const DateTime& v) : kind(v.IsValid() ? Kind::Date : Kind::Null), d(v.days) {}

    bool IsNull() const { return kind == Kind::Null; }
    // Null reads as 0 and as empty text, as every caller expects; text is read as a decimal
    // number; a date as its text "YYYY-MM-DD HH:MM:SS".
    int64_t AsInt() const;
    double AsDouble() const;
    std::string AsText() const;
    // A stored text "YYYY-MM-DD[ HH:MM[:SS]]"; a number as a day count. Null gives
    // DateTime::NullValue(), unreadable text DateTime::Invalid().
    DateTime AsDate() const;
};

// The column types of the design. Declared in the file as DATETIME, BYTE, SHORT, LONG,
// DOUBLE, TEXT(n), LONGTEXT and YESNO (0 or 1), so that the schema shows each table as designed.
enum class DbType : uint8_t { DateTime, Byte, Int16, Int32, Double, Text, Memo, Boolean, Other };

struct DbField {
    std::string name;
    DbType type = DbType::Int32;
    int size = 0;                 // Text: maximum length in characters
    bool required = false;        // the column must hold a value
    bool allowZeroLength = true;  // Text and Memo: whether "" is accepted
};

// A table and its "PrimaryKey" index (primary, unique, required, ascending, in this order).
struct DbTableDef {
    std::string name;
    std::vector<DbField> fields;
    std::vector<std::string> primaryKey;
};

// "YYYY-MM-DD HH:MM:SS" of a local date-time, as date columns store it; "" when not valid.
std::string FormatDbDate(const DateTime& d);
// Parses the stored date text; Invalid when it is not of that form.
DateTime ParseDbDate(std::string_view text);

}  // namespace mox
